/*
 * Lets typed records be read straight from JSON text, without building a tree first. A read_
 * method looks at the next byte, then either converts a scalar or gives the visitor a JsonMap or
 * JsonSeq that pulls members from the same parser. Nested values come back through the same
 * JsonTextReader, so everything shares one cursor and a visitor must deal with each value before
 * asking for the next. Tagged and held values are the exception: they are first built as Values
 * and then replayed through a HeldReader. Errors made without a position get one from the parser,
 * usually once the enclosing bracket has been looked for.
 */
#include "core/support/json_source.h"

#include <vector>

#include "core/support/describe_value.h"
#include "core/support/held_source.h"

namespace brackwell {
namespace {

// Each key must be followed by value() or skip_value(), since both consume the colon that
// next_key() leaves unread. After value() the caller must also read the member's value through the
// reader it was given.
class JsonMap final : public MapAccess {
 public:
  JsonMap(JsonParser& parser, ValueReader& reader) : parser_(parser), reader_(reader) {}

  ReadStatus next_key(bool& has, MapKey& key) override {
    if (auto s = parser_.next_key(first_, has); !s || !has) return s;
    parser_.eat();
    // key_ is reused, so the text of one key is gone from it after the next call.
    if (auto s = parser_.parse_string(key_); !s) return s;
    key.text = key_;
    key.is_index = false;
    return {};
  }
  ReadStatus value(ValueReader*& reader) override {
    // Hands back the enclosing reader itself: with the colon consumed, its cursor stands before
    // the member's value.
    reader = &reader_;
    return parser_.parse_colon();
  }
  ReadStatus skip_value() override {
    if (auto s = parser_.parse_colon(); !s) return s;
    return parser_.skip_value();
  }

 private:
  JsonParser& parser_;
  ValueReader& reader_;
  bool first_ = true;
  std::string key_;
};

// The list counterpart of JsonMap: next() stops before an element, and the caller reads that
// element through the shared reader before calling next() again.
class JsonSeq final : public SeqAccess {
 public:
  JsonSeq(JsonParser& parser, ValueReader& reader) : parser_(parser), reader_(reader) {}

  ReadStatus next(bool& has, ValueReader*& element) override {
    element = &reader_;
    return parser_.next_element(first_, has);
  }

 private:
  JsonParser& parser_;
  ValueReader& reader_;
  bool first_ = true;
};

// The first error wins; the closing bracket is still looked for, since that
// moves the place where an unplaced error is reported.
ReadStatus close_with(JsonParser& parser, ReadStatus inner, ReadStatus closing) {
  // The closing status was computed before the call, so the cursor has already moved. A parser
  // error keeps its own place; a missing field found in {"a":1} gets none until here, and is
  // placed after the '}', at column 7.
  if (inner.ok()) inner = std::move(closing);
  parser.place(inner);
  return inner;
}

}  // namespace

// Builds the "wrong type" error for the value at the cursor. A scalar is read in full, both to
// describe it and to place the error after it: "true" at the start of the text gives column 4. A
// list or map is left unread, so the error stands before its bracket. If the scalar is itself
// malformed, that syntax error is returned instead.
ReadStatus JsonTextReader::invalid_type_here(std::string_view expected) {
  std::string found;
  int c = parser_.peek_ws();
  switch (c) {
    case -1:
      return parser_.peek_error(kJsonEofValue);
    case 'n':
      parser_.eat();
      if (auto s = parser_.parse_ident("ull"); !s) return s;
      found = describe_null(Flavour::Json);
      break;
    case 't':
      parser_.eat();
      if (auto s = parser_.parse_ident("rue"); !s) return s;
      found = describe_bool(true);
      break;
    case 'f':
      parser_.eat();
      if (auto s = parser_.parse_ident("alse"); !s) return s;
      found = describe_bool(false);
      break;
    case '"':
      parser_.eat();
      // Overwrites scratch_, so a caller must be done with a word kept there.
      if (auto s = parser_.parse_string(scratch_); !s) return s;
      found = describe_string(scratch_);
      break;
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      if (c != '-' && (c < '0' || c > '9')) return parser_.peek_error(kJsonExpectedValue);
      JsonNumber number;
      if (auto s = parser_.parse_number(number); !s) return s;
      if (number.kind == JsonNumber::Kind::Unsigned)
        found = describe_unsigned(number.u);
      else if (number.kind == JsonNumber::Kind::Signed)
        found = describe_signed(number.i);
      else
        found = describe_float(number.f);
      break;
    }
  }
  ReadStatus status = invalid_type(found, expected);
  parser_.place(status);
  return status;
}

ReadStatus JsonTextReader::read_text(std::string& out) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c != '"') return invalid_type_here("a string");
  parser_.eat();
  return parser_.parse_string(out);
}

// out is set as soon as the first letter is known, so it means something only when the status is
// ok.
ReadStatus JsonTextReader::read_bool(bool& out) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c == 't') {
    parser_.eat();
    out = true;
    return parser_.parse_ident("rue");
  }
  if (c == 'f') {
    parser_.eat();
    out = false;
    return parser_.parse_ident("alse");
  }
  return invalid_type_here("a boolean");
}

// Shared first half of the numeric readers: it refuses other types in terms of the caller's
// expected type and leaves the range check to the caller.
ReadStatus JsonTextReader::read_number(JsonNumber& number, std::string_view expected,
                                       bool& is_number) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  is_number = c == '-' || (c >= '0' && c <= '9');
  if (!is_number) return invalid_type_here(expected);
  return parser_.parse_number(number);
}

// Takes non-negative integer literals. A negative one is the right type with a wrong value; 1.0 is
// a float and so the wrong type, as is 18446744073709551616, which the parser already turned into
// a float.
ReadStatus JsonTextReader::read_u64(uint64_t& out) {
  JsonNumber number;
  bool is_number = false;
  if (auto s = read_number(number, "u64", is_number); !s) return s;
  ReadStatus status;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      out = number.u;
      return {};
    case JsonNumber::Kind::Signed:
      status = invalid_value(describe_signed(number.i), "u64");
      break;
    case JsonNumber::Kind::Float:
      status = invalid_type(describe_float(number.f), "u64");
      break;
  }
  // The literal has been consumed, so the error is placed just after it.
  parser_.place(status);
  return status;
}

ReadStatus JsonTextReader::read_i64(int64_t& out) {
  JsonNumber number;
  bool is_number = false;
  if (auto s = read_number(number, "i64", is_number); !s) return s;
  ReadStatus status;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // The parser reports non-negative integers as Unsigned, so the upper bound is checked here:
      // 9223372036854775807 passes and 9223372036854775808 is an invalid value. Signed numbers
      // already fit.
      if (number.u <= static_cast<uint64_t>(INT64_MAX)) {
        out = static_cast<int64_t>(number.u);
        return {};
      }
      status = invalid_value(describe_unsigned(number.u), "i64");
      break;
    case JsonNumber::Kind::Signed:
      out = number.i;
      return {};
    case JsonNumber::Kind::Float:
      status = invalid_type(describe_float(number.f), "i64");
      break;
  }
  parser_.place(status);
  return status;
}

// Accepts integers too. Those beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.
ReadStatus JsonTextReader::read_f64(double& out) {
  JsonNumber number;
  bool is_number = false;
  if (auto s = read_number(number, "f64", is_number); !s) return s;
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      out = static_cast<double>(number.u);
      break;
    case JsonNumber::Kind::Signed:
      out = static_cast<double>(number.i);
      break;
    case JsonNumber::Kind::Float:
      out = number.f;
      break;
  }
  return {};
}

// A probe: when the next byte is not 'n' it succeeds and consumes no more than white space, even
// at the end of the text, so the caller can go on to read the value. Check the status before
// was_null, which is set before the rest of the word is checked.
ReadStatus JsonTextReader::read_null(bool& was_null) {
  was_null = false;
  if (parser_.peek_ws() != 'n') return {};
  parser_.eat();
  was_null = true;
  return parser_.parse_ident("ull");
}

// The depth is taken before the bracket is eaten, so a nesting error points at the bracket. The
// visitor should read until next() reports the end; elements it leaves are refused by end_seq().
ReadStatus JsonTextReader::read_list(ListVisitor& visitor) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c != '[') return invalid_type_here("a sequence");
  if (auto s = parser_.enter(); !s) return s;
  parser_.eat();
  JsonSeq seq(parser_, *this);
  ReadStatus inner = visitor.visit_seq(seq);
  parser_.leave();
  return close_with(parser_, std::move(inner), parser_.end_seq());
}

// Works as read_list() does, with keys. A visitor that stops early makes end_map() fail at the
// comma before the next member.
ReadStatus JsonTextReader::read_map(MapVisitor& visitor) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c != '{') return invalid_type_here("a map");
  if (auto s = parser_.enter(); !s) return s;
  parser_.eat();
  JsonMap map(parser_, *this);
  ReadStatus inner = visitor.visit_map(map);
  parser_.leave();
  return close_with(parser_, std::move(inner), parser_.end_map());
}

// A record can be written as an object, or as a list of its fields when the shape permits it.
// Without list_form a '[' is reported as a wrong type, using the shape's own description.
ReadStatus JsonTextReader::read_record(const RecordShape& shape, RecordVisitor& visitor) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c == '{') {
    if (auto s = parser_.enter(); !s) return s;
    parser_.eat();
    JsonMap map(parser_, *this);
    ReadStatus inner = visitor.visit_map(map);
    parser_.leave();
    return close_with(parser_, std::move(inner), parser_.end_map());
  }
  if (c == '[' && shape.list_form) {
    if (auto s = parser_.enter(); !s) return s;
    parser_.eat();
    JsonSeq seq(parser_, *this);
    ReadStatus inner = visitor.visit_seq(seq);
    parser_.leave();
    // Elements left over are refused here, as "trailing characters".
    return close_with(parser_, std::move(inner), parser_.end_seq());
  }
  return invalid_type_here(shape.expecting);
}

// Accepts a word as a plain string or as an object with that word as its one key and null as its
// value. Another type is refused as "expected value", without the type description the other
// readers give.
ReadStatus JsonTextReader::read_enumeration(const WordList& words, size_t& value) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  auto match = [&]() -> ReadStatus {
    // Looks up the word last parsed into scratch_ and leaves value untouched if it is unknown.
    // Both forms call this right after the closing quote, so in the object form an unknown word is
    // reported before its colon or value is looked at.
    long found = words.find(scratch_);
    if (found < 0) {
      ReadStatus status = unknown_variant(scratch_, words.spellings);
      parser_.place(status);
      return status;
    }
    value = static_cast<size_t>(found);
    return {};
  };
  if (c == '"') {
    parser_.eat();
    if (auto s = parser_.parse_string(scratch_); !s) return s;
    return match();
  }
  if (c != '{') return parser_.peek_error(kJsonExpectedValue);
  // The single-member form {"word": null}.
  if (auto s = parser_.enter(); !s) return s;
  parser_.eat();
  c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofObject);
  if (c == '}') return parser_.peek_error(kJsonExpectedValue);
  if (c != '"') return parser_.peek_error(kJsonKeyMustBeString);
  parser_.eat();
  if (auto s = parser_.parse_string(scratch_); !s) return s;
  if (auto s = match(); !s) return s;
  if (auto s = parser_.parse_colon(); !s) return s;
  c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c != 'n') return invalid_type_here("unit");
  parser_.eat();
  if (auto s = parser_.parse_ident("ull"); !s) return s;
  c = parser_.peek_ws();
  if (c < 0) return parser_.error(kJsonEofObject);
  // Uses error(), which counts the bytes before the unexpected one: with "a" as a known word,
  // {"a":null,"b":1} fails at column 9, not at the comma's own column 10.
  if (c != '}') return parser_.error(kJsonExpectedValue);
  parser_.eat();
  parser_.leave();
  return {};
}

// The stricter sibling of read_enumeration(), used for tags: a string is required, and the
// {"word": null} form is refused as a wrong type.
ReadStatus JsonTextReader::read_word(const WordList& words, size_t& value) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c != '"') return invalid_type_here("variant identifier");
  parser_.eat();
  if (auto s = parser_.parse_string(scratch_); !s) return s;
  long found = words.find(scratch_);
  if (found < 0) {
    ReadStatus status = unknown_variant(scratch_, words.spellings);
    parser_.place(status);
    return status;
  }
  value = static_cast<size_t>(found);
  return {};
}

// The variant must be known before the fields can be read, but in an object the tag may come after
// them. The first pass finds the tag and stores the rest; once the closing bracket is consumed,
// the visitor gets the variant and a reader over what was stored. In a list the tag must be the
// first element.
ReadStatus JsonTextReader::read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) {
  int c = parser_.peek_ws();
  if (c < 0) return parser_.peek_error(kJsonEofValue);
  if (c == '{') {
    if (auto s = parser_.enter(); !s) return s;
    parser_.eat();
    // Tag pass: the tag is read where it stands, everything else is held.
    std::vector<MapEntry> held;
    size_t variant = 0;
    JsonMap map(parser_, *this);
    // Wrapped in a lambda so that an early return still reaches leave() and close_with() below.
    ReadStatus inner = [&]() -> ReadStatus {
      bool tagged = false;
      for (;;) {
        bool has = false;
        MapKey key;
        if (auto s = map.next_key(has, key); !s) return s;
        if (!has) break;
        if (key.text == shape.tag_key) {
          // Returned without a position; close_with() places it.
          if (tagged) return duplicate_field(shape.tag_key);
          tagged = true;
          if (auto s = parser_.parse_colon(); !s) return s;
          if (auto s = read_word(shape.words, variant); !s) return s;
        } else {
          // Other members are kept in order, repeated keys included, and passed on to the field
          // pass as they are.
          MapEntry& entry = held.emplace_back();
          entry.key = Value::string_value(std::string(key.text));
          if (auto s = parser_.parse_colon(); !s) return s;
          if (auto s = parser_.parse_value(entry.value); !s) return s;
        }
      }
      if (!tagged) return missing_field(shape.tag_key);
      return {};
    }();
    parser_.leave();
    // The object is finished here, before the visitor runs, so a syntax error in a later member is
    // reported ahead of a problem with the fields.
    if (auto s = close_with(parser_, std::move(inner), parser_.end_map()); !s) return s;
    // Field pass over the held entries; its errors are placed by the caller's
    // enclosing value.
    std::vector<const MapEntry*> members;
    members.reserve(held.size());
    // Pointers are gathered after the first pass has ended, since growth of held would have moved
    // the entries. held must stay unchanged until the visitor returns.
    for (const MapEntry& e : held) members.push_back(&e);
    HeldReader rest(members, Flavour::Json);
    return visitor.visit_variant(variant, rest);
  }
  if (c == '[') {
    if (auto s = parser_.enter(); !s) return s;
    parser_.eat();
    std::vector<Value> held;
    size_t variant = 0;
    ReadStatus inner = [&]() -> ReadStatus {
      bool first = true;
      bool has = false;
      if (auto s = parser_.next_element(first, has); !s) return s;
      // An empty list has no place for a tag, so it is reported as the tag missing.
      if (!has) return missing_field(shape.tag_key);
      if (auto s = read_word(shape.words, variant); !s) return s;
      for (;;) {
        // first became false with the tag, so a comma is now required: ["a",1,2] gives the tag "a"
        // and the held values 1 and 2.
        if (auto s = parser_.next_element(first, has); !s) return s;
        if (!has) break;
        if (auto s = parser_.parse_value(held.emplace_back()); !s) return s;
      }
      return {};
    }();
    parser_.leave();
    if (auto s = close_with(parser_, std::move(inner), parser_.end_seq()); !s) return s;
    HeldReader rest(std::span<const Value>(held), Flavour::Json);
    return visitor.visit_variant(variant, rest);
  }
  return invalid_type_here(shape.expecting);
}

// Parses the whole value before the visitor sees it, so the cursor is already past it and the
// visitor reads from the built copy, which lives until the visit returns. An error from the
// visitor is passed on without being placed here.
ReadStatus JsonTextReader::read_held(HeldVisitor& visitor) {
  Value held;
  if (auto s = parser_.parse_value(held); !s) return s;
  HeldReader reader(held, Flavour::Json);
  return visitor.visit_held(reader);
}

// Refuses repeated keys at every depth of the value, unlike parse_json_document(), which keeps the
// last one.
ReadStatus JsonTextReader::read_json(nlohmann::json& out) {
  return parser_.parse_value(out, JsonParser::Keys::Unique);
}

}  // namespace brackwell
