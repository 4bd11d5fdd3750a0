/*
 * Runs the field pass that records share, over the keys of a map or the positions of a list, and
 * reads a whole JSON document. Both passes work out a field's index from the shape and hand it
 * with a reader to the FieldSink, which knows the record's type and stores the value. The first
 * failing status ends the pass and is returned as it is.
 */
#include "core/support/record_reader.h"

#include <fmt/format.h>

#include "core/support/json_source.h"

namespace brackwell {

ReadStatus read_value(ValueReader& r, std::string& out) {
  return r.read_text(out);
}
ReadStatus read_value(ValueReader& r, bool& out) {
  return r.read_bool(out);
}
ReadStatus read_value(ValueReader& r, uint64_t& out) {
  return r.read_u64(out);
}
ReadStatus read_value(ValueReader& r, int64_t& out) {
  return r.read_i64(out);
}
ReadStatus read_value(ValueReader& r, double& out) {
  return r.read_f64(out);
}
ReadStatus read_value(ValueReader& r, nlohmann::json& out) {
  return r.read_json(out);
}

namespace detail {

ReadStatus read_record_entries(const RecordShape& shape, MapAccess& map, FieldSink& sink) {
  const size_t count = shape.fields.size();
  // One bit per field, which is why Record refuses a 65th member: a shift by 64 would be
  // undefined.
  uint64_t seen = 0;
  size_t expected = 0;  // the field after the last one named
  for (;;) {
    bool has = false;
    MapKey key;
    if (auto s = map.next_key(has, key); !s) return s;
    if (!has) break;
    long field = -1;
    // A key can come as a position: index 5 in a record of 3 fields is an error, or is skipped
    // where unknown keys are ignored.
    if (key.is_index) {
      if (key.index < count) {
        field = static_cast<long>(key.index);
      } else if (shape.refuse_unknown) {
        return invalid_value(describe_unsigned(key.index),
                             fmt::format("field index 0 <= i < {}", count));
      }
    } else {
      field = shape.find(key.text, expected);
      if (field < 0 && shape.refuse_unknown) return unknown_field(key.text, shape.key_list);
    }
    if (field < 0) {
      // An ignored key: its value is skipped unread (but checked in JSON).
      if (auto s = map.skip_value(); !s) return s;
      continue;
    }
    expected = static_cast<size_t>(field) + 1;
    // An alias shares its member's bit, so giving both keys is a duplicate, reported under the
    // main key.
    const uint64_t bit = uint64_t{1} << field;
    // Decided on the second key, before its value is looked at.
    if (seen & bit) return duplicate_field(shape.fields[static_cast<size_t>(field)].key);
    seen |= bit;
    ValueReader* reader = nullptr;
    if (auto s = map.value(reader); !s) return s;
    if (auto s = sink.read_field(static_cast<size_t>(field), *reader); !s) return s;
  }
  // Runs after the last key and in declared order, so of two absent required fields the first
  // declared is named.
  for (size_t i = 0; i < count; ++i)
    if (!(seen & (uint64_t{1} << i)) && shape.fields[i].required)
      return missing_field(shape.fields[i].key);
  return {};
}

ReadStatus read_record_elements(const RecordShape& shape, SeqAccess& seq, FieldSink& sink) {
  bool ended = false;
  for (size_t i = 0; i < shape.fields.size(); ++i) {
    ValueReader* reader = nullptr;
    bool has = false;
    // After the end is seen, next is not called again; the remaining fields are only checked for
    // whether they may be absent.
    if (!ended) {
      if (auto s = seq.next(has, reader); !s) return s;
      ended = !has;
    }
    if (ended) {
      if (shape.fields[i].required) return invalid_length(i, shape.list_expecting);
      // Take required a, optional b, required c and a list of one element: at b, i is 1 and c is
      // still to come, so the length reported is 1. Were b defaulted, it would be passed over and
      // c would report 2.
      if (!shape.fields[i].defaulted) {
        // An optional member left off is fine at the end, but not before a
        // required one: the count is then its position.
        for (size_t j = i + 1; j < shape.fields.size(); ++j)
          if (shape.fields[j].required) return invalid_length(i, shape.list_expecting);
      }
      continue;
    }
    if (auto s = sink.read_field(i, *reader); !s) return s;
  }
  return {};
}

ReadStatus read_json_document(std::string_view text, DocumentRead& read) {
  JsonParser parser(text);
  JsonTextReader source(parser);
  ReadStatus status = read.read(source);
  // Checked only after a good read, so that what follows the value cannot replace an earlier
  // error.
  if (status.ok()) status = parser.finish();
  parser.place(status);
  return status;
}

}  // namespace detail
}  // namespace brackwell
