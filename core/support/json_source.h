#pragma once
// Reading typed values straight from JSON text, in one pass.
//
// An error raised at a token carries that token's position. An error raised
// by a typed reader (a missing field, a wrong kind, an untagged value that
// fits no form) is placed where the reader stands when the innermost JSON
// value around it has been closed; nothing is ever placed twice.

#include "core/support/json_reader.h"
#include "core/support/value_reader.h"

namespace brackwell {

class JsonTextReader final : public ValueReader {
 public:
  explicit JsonTextReader(JsonParser& parser) : parser_(parser) {}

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
  ReadStatus skip() override { return parser_.skip_value(); }

 private:
  // The next value is of the wrong kind: describe it (consuming a scalar).
  ReadStatus invalid_type_here(std::string_view expected);
  ReadStatus read_number(JsonNumber& number, std::string_view expected, bool& is_number);
  // A tag's word: a JSON string only.
  ReadStatus read_word(const WordList& words, size_t& value);

  JsonParser& parser_;
  std::string scratch_;
};

}  // namespace brackwell
