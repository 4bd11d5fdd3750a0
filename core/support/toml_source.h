#pragma once
// Reading typed values from a parsed TOML document, with the position of the
// offending key or value kept for the diagnostic frame.
//
// Tables are offered in bytewise order of their keys, so that of several
// problems the one under the lowest name is met first; a record may also be
// given as an array (its members by position). TOML has no null, so an
// optional member is either absent or read as its type. A date-time where a
// record stands is reported as an unknown key of that record, and is named
// "map" where another type was wanted.

#include <string_view>

#include "core/support/record_reader.h"
#include "core/support/toml_diagnostic.h"
#include "core/support/toml_parser.h"
#include "core/support/value.h"
#include "core/support/value_reader.h"

namespace brackwell {

// The span that the last reading step looked at: where an error points.
struct TomlTrail {
  Mark start;
  Mark end;

  void at(const Value& v) {
    if (v.start.line != 0) {
      start = v.start;
      end = v.end;
    }
  }
};

class TomlValueReader final : public ValueReader {
 public:
  TomlValueReader(const Value& node, TomlTrail& trail) : node_(node), trail_(trail) {}

  ReadStatus read_text(std::string& out) override;
  ReadStatus read_bool(bool& out) override;
  ReadStatus read_u64(uint64_t& out) override;
  ReadStatus read_i64(int64_t& out) override;
  ReadStatus read_f64(double& out) override;
  ReadStatus read_null(bool& was_null) override;
  ReadStatus read_list(ListVisitor& visitor) override;
  ReadStatus read_map(MapVisitor& visitor) override;
  ReadStatus read_record(const RecordShape& shape, RecordVisitor& visitor) override;
  ReadStatus read_enumeration(const WordList& words, size_t& value) override;
  ReadStatus read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) override;
  ReadStatus read_held(HeldVisitor& visitor) override;
  ReadStatus read_json(nlohmann::json& out) override;
  ReadStatus skip() override { return {}; }

 private:
  ReadStatus wrong_type(std::string_view expected) const;

  const Value& node_;
  TomlTrail& trail_;
};

// A TOML text read as T; a failure's text is the whole diagnostic frame.
template <class T, class R = DefaultReader>
ReadResult<T> read_toml_text(std::string_view text, R reader = {}) {
  TomlDocument document = parse_toml(text);
  if (!document.ok()) {
    const TomlError& e = *document.error;
    return ReadResult<T>::failure(render_toml_diagnostic(text, e.start, e.end, e.message));
  }
  TomlTrail trail;
  TomlValueReader source(document.root, trail);
  T value{};
  if (ReadStatus s = reader(source, value); !s) {
    return ReadResult<T>::failure(
        render_toml_diagnostic(text, trail.start, trail.end, s.message()));
  }
  return ReadResult<T>(std::move(value));
}

}  // namespace brackwell
