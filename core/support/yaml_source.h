#pragma once
// Reading typed values directly from a loaded YAML value (a frontmatter
// block, a compaction plan). Messages carry no position; a reader given a
// YamlPlace records where a failure stopped, for the caller to say.
//
// YAML tags: looked through on records, keys, texts, booleans, numbers and
// lists; on an enumeration the tag (less one "!") is the word over a null; a
// tagged value where a value must be held is refused.

#include "core/support/value.h"
#include "core/support/value_reader.h"

namespace brackwell {

struct YamlReading {
  // A scalar read as a text, a key or an enumeration word gives its text as
  // written (`042`, `true`, `~`), whatever it resolved to. Needs the text
  // the loader keeps under YamlKeep::scalar_text.
  bool written_text = false;
};

// Where the first failure of a read stopped.
struct YamlPlace {
  std::string path;  // "remove[0].spec"; empty at the top
  Mark mark;         // of the value, or of the key for a fault of the key
  bool found = false;
};

// "{path}: {message} at line {} column {}", each part where it is known.
std::string placed_message(const YamlPlace& place, std::string_view message);

class YamlValueReader final : public ValueReader {
 public:
  explicit YamlValueReader(const Value& node) : node_(node) {}
  YamlValueReader(const Value& node, YamlReading reading, YamlPlace* place)
      : node_(node), reading_(reading), place_(place) {}
  // The reader of an entry's value or of an element, in the parent's mode.
  YamlValueReader(const Value& node, const YamlValueReader& parent, std::string_view key)
      : node_(node),
        reading_(parent.reading_),
        place_(parent.place_),
        parent_(&parent),
        key_(key) {}
  YamlValueReader(const Value& node, const YamlValueReader& parent, size_t index)
      : node_(node),
        reading_(parent.reading_),
        place_(parent.place_),
        parent_(&parent),
        index_(index),
        in_sequence_(true) {}
  bool written_text() const { return reading_.written_text; }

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
  ReadStatus text_of(std::string& out) const;
  ReadStatus word_of(const WordList& words, size_t& value) const;
  // Records the place of a failure that no value inside this one claimed.
  ReadStatus settle(ReadStatus status, const Value* pending_key = nullptr) const;
  std::string path_text() const;

  const Value& node_;
  YamlReading reading_;
  YamlPlace* place_ = nullptr;
  const YamlValueReader* parent_ = nullptr;
  std::string_view key_;  // under a mapping
  size_t index_ = 0;      // under a sequence, when key_ is unset
  bool in_sequence_ = false;
};

// Refuses a YAML tag anywhere in the value, as taking a held copy does.
ReadStatus check_holdable(const Value& node);

}  // namespace brackwell
