#pragma once
// Reading typed values directly from a loaded YAML value (a frontmatter
// block, a compaction plan). Messages carry no position.
//
// YAML tags: looked through on records, keys, texts, booleans, numbers and
// lists; on an enumeration the tag (less one "!") is the word over a null; a
// tagged value where a value must be held is refused.

#include "core/support/value.h"
#include "core/support/value_reader.h"

namespace brackwell {

class YamlValueReader final : public ValueReader {
 public:
  explicit YamlValueReader(const Value& node) : node_(node) {}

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
};

// Refuses a YAML tag anywhere in the value, as taking a held copy does.
ReadStatus check_holdable(const Value& node);

}  // namespace brackwell
