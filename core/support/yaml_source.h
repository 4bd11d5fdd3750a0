#pragma once
// Reading typed values directly from loaded YAML (a frontmatter block, a
// compaction plan): from a loaded value, or from a node of a flat document,
// which spares building the value at all. Both give the same reads and the
// same messages. Messages carry no position; a reader given a YamlPlace
// records where a failure stopped, for the caller to say.
//
// YAML tags: looked through on records, keys, texts, booleans, numbers and
// lists; on an enumeration the tag (less one "!") is the word over a null; a
// tagged value where a value must be held is refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/value.h"
#include "core/support/value_reader.h"
#include "core/support/yaml_document.h"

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

// The two kinds of node the reader takes, seen alike.
class LoadedYamlNode {
 public:
  // Implicit, so that a value is read where a node is asked for.
  LoadedYamlNode(const Value& value) : value_(&value) {}

  const Value& value() const { return *value_; }
  ValueKind kind() const { return value_->kind; }
  bool boolean() const { return value_->boolean; }
  int64_t integer() const { return value_->integer; }
  uint64_t unsigned_integer() const { return value_->unsigned_integer; }
  double number() const { return value_->number; }
  std::string_view text() const { return value_->text; }
  std::optional<std::string_view> tag() const {
    if (!value_->tag) return std::nullopt;
    return std::string_view(*value_->tag);
  }
  Mark start() const { return value_->start; }
  size_t size() const {
    return kind() == ValueKind::Mapping ? value_->entries.size() : value_->items.size();
  }
  LoadedYamlNode item(size_t i) const { return value_->items[i]; }
  LoadedYamlNode key(size_t i) const { return value_->entries[i].key; }
  LoadedYamlNode entry_value(size_t i) const { return value_->entries[i].value; }

 private:
  const Value* value_;
};

class FlatYamlNode {
 public:
  FlatYamlNode(const YamlDocument& document, YamlDocument::Index index)
      : document_(&document), node_(&document.node(index)), index_(index) {}

  const YamlDocument& document() const { return *document_; }
  YamlDocument::Index index() const { return index_; }
  ValueKind kind() const { return node_->kind; }
  bool boolean() const { return node_->boolean; }
  int64_t integer() const { return node_->integer; }
  uint64_t unsigned_integer() const { return node_->unsigned_integer; }
  double number() const { return node_->number; }
  std::string_view text() const { return document_->text(*node_); }
  std::optional<std::string_view> tag() const { return document_->tag(*node_); }
  Mark start() const { return node_->start; }
  size_t size() const { return kind() == ValueKind::Mapping ? node_->count / 2 : node_->count; }
  FlatYamlNode item(size_t i) const { return child(i); }
  FlatYamlNode key(size_t i) const { return child(2 * i); }
  FlatYamlNode entry_value(size_t i) const { return child(2 * i + 1); }

 private:
  FlatYamlNode child(size_t i) const {
    return FlatYamlNode(*document_, document_->children[node_->first + i]);
  }

  const YamlDocument* document_;
  const YamlDocument::Node* node_;
  YamlDocument::Index index_;
};

template <class Node>
class YamlReader final : public ValueReader {
 public:
  explicit YamlReader(Node node) : node_(node) {}
  YamlReader(Node node, YamlReading reading, YamlPlace* place)
      : node_(node), reading_(reading), place_(place) {}
  // The reader of an entry's value or of an element, in the parent's mode.
  YamlReader(Node node, const YamlReader& parent, std::string_view key)
      : node_(node),
        reading_(parent.reading_),
        place_(parent.place_),
        parent_(&parent),
        key_(key) {}
  YamlReader(Node node, const YamlReader& parent, size_t index)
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
  ReadStatus settle(ReadStatus status, std::optional<Node> pending_key = std::nullopt) const;
  std::string path_text() const;

  Node node_;
  YamlReading reading_;
  YamlPlace* place_ = nullptr;
  const YamlReader* parent_ = nullptr;
  std::string_view key_;  // under a mapping
  size_t index_ = 0;      // under a sequence, when key_ is unset
  bool in_sequence_ = false;
};

extern template class YamlReader<LoadedYamlNode>;
extern template class YamlReader<FlatYamlNode>;

// Reads a loaded value; YamlReader<FlatYamlNode> reads a flat document.
using YamlValueReader = YamlReader<LoadedYamlNode>;

// Refuses a YAML tag anywhere in the value, as taking a held copy does.
ReadStatus check_holdable(const Value& node);

}  // namespace brackwell
