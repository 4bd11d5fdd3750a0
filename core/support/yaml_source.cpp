#include "core/support/yaml_source.h"

#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "core/support/describe_value.h"
#include "core/support/held_source.h"

namespace brackwell {
namespace {

enum class KeyRole : uint8_t { Field, Text };

bool is_yaml_scalar(const Value& v) {
  return v.kind != ValueKind::Sequence && v.kind != ValueKind::Mapping;
}

class YamlMap final : public MapAccess {
 public:
  YamlMap(const YamlValueReader& owner, std::span<const MapEntry> entries, KeyRole role)
      : owner_(owner), entries_(entries), role_(role) {}

  ReadStatus next_key(bool& has, MapKey& key) override {
    pending_ = nullptr;
    has = next_ < entries_.size();
    if (!has) return {};
    current_ = next_++;
    const Value& k = entries_[current_].key;
    pending_ = &k;
    const bool text = k.kind == ValueKind::String || (owner_.written_text() && is_yaml_scalar(k));
    if (!text)
      return invalid_type(describe_value(k, Flavour::Yaml, true),
                          role_ == KeyRole::Field ? "field identifier" : "a string");
    key.text = k.text;
    key.is_index = false;
    return {};
  }
  ReadStatus value(ValueReader*& reader) override {
    pending_ = nullptr;
    const MapEntry& entry = entries_[current_];
    reader = &value_.emplace(entry.value, owner_, entry.key.text);
    return {};
  }
  ReadStatus skip_value() override {
    pending_ = nullptr;
    return {};
  }
  // The key just handed out whose value has not been asked for: a failure
  // now is the key's.
  const Value* pending_key() const { return pending_; }

 private:
  const YamlValueReader& owner_;
  std::span<const MapEntry> entries_;
  KeyRole role_;
  size_t next_ = 0;
  size_t current_ = 0;
  const Value* pending_ = nullptr;
  std::optional<YamlValueReader> value_;
};

class YamlSeq final : public SeqAccess {
 public:
  YamlSeq(const YamlValueReader& owner, std::span<const Value> items)
      : owner_(owner), items_(items) {}

  ReadStatus next(bool& has, ValueReader*& element) override {
    has = next_ < items_.size();
    if (has) {
      element = &element_.emplace(items_[next_], owner_, next_);
      ++next_;
    }
    return {};
  }

 private:
  const YamlValueReader& owner_;
  std::span<const Value> items_;
  size_t next_ = 0;
  std::optional<YamlValueReader> element_;
};

// A tag's word read directly: a text once its own tag is looked through.
ReadStatus read_word(const Value& node, const WordList& words, size_t& value) {
  if (node.kind != ValueKind::String)
    return invalid_type(describe_value(node, Flavour::Yaml, true), "variant identifier");
  long found = words.find(node.text);
  if (found < 0) return unknown_variant(node.text, words.spellings);
  value = static_cast<size_t>(found);
  return {};
}

}  // namespace

ReadStatus check_holdable(const Value& node) {
  if (node.tag) return tagged_input_refused();
  for (const Value& item : node.items)
    if (auto s = check_holdable(item); !s) return s;
  for (const MapEntry& e : node.entries) {
    if (auto s = check_holdable(e.key); !s) return s;
    if (auto s = check_holdable(e.value); !s) return s;
  }
  return {};
}

std::string placed_message(const YamlPlace& place, std::string_view message) {
  std::string out;
  if (!place.path.empty()) out = place.path + ": ";
  out += message;
  if (place.mark.line > 0)
    out += fmt::format(" at line {} column {}", place.mark.line, place.mark.column);
  return out;
}

ReadStatus YamlValueReader::wrong_type(std::string_view expected) const {
  return invalid_type(describe_value(node_, Flavour::Yaml, true), expected);
}

std::string YamlValueReader::path_text() const {
  std::vector<const YamlValueReader*> chain;
  for (const YamlValueReader* r = this; r->parent_; r = r->parent_) chain.push_back(r);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const YamlValueReader& r = **it;
    if (r.in_sequence_) {
      out += fmt::format("[{}]", r.index_);
    } else {
      if (!out.empty()) out += '.';
      out += r.key_;
    }
  }
  return out;
}

ReadStatus YamlValueReader::settle(ReadStatus status, const Value* pending_key) const {
  if (status || !place_ || place_->found) return status;
  place_->found = true;
  place_->mark = pending_key ? pending_key->start : node_.start;
  place_->path = path_text();
  return status;
}

ReadStatus YamlValueReader::text_of(std::string& out) const {
  if (node_.kind == ValueKind::String || (reading_.written_text && is_yaml_scalar(node_))) {
    out = node_.text;
    return {};
  }
  return wrong_type("a string");
}

ReadStatus YamlValueReader::read_text(std::string& out) {
  return settle(text_of(out));
}

ReadStatus YamlValueReader::read_bool(bool& out) {
  if (node_.kind != ValueKind::Bool) return settle(wrong_type("a boolean"));
  out = node_.boolean;
  return {};
}

ReadStatus YamlValueReader::read_u64(uint64_t& out) {
  if (node_.is_unsigned_integer()) {
    out = node_.as_unsigned();
    return {};
  }
  if (node_.kind == ValueKind::Int)
    return settle(invalid_value(describe_value(node_, Flavour::Yaml, true), "u64"));
  return settle(wrong_type("u64"));
}

ReadStatus YamlValueReader::read_i64(int64_t& out) {
  if (node_.kind == ValueKind::Int) {
    out = node_.integer;
    return {};
  }
  if (node_.kind == ValueKind::UInt)
    return settle(invalid_value(describe_value(node_, Flavour::Yaml, true), "i64"));
  return settle(wrong_type("i64"));
}

ReadStatus YamlValueReader::read_f64(double& out) {
  switch (node_.kind) {
    case ValueKind::Float:
      out = node_.number;
      return {};
    case ValueKind::Int:
      out = static_cast<double>(node_.integer);
      return {};
    case ValueKind::UInt:
      out = static_cast<double>(node_.unsigned_integer);
      return {};
    default:
      return settle(wrong_type("f64"));
  }
}

ReadStatus YamlValueReader::read_null(bool& was_null) {
  // A tagged null is given: its type then refuses it.
  was_null = node_.kind == ValueKind::Null && !node_.tag;
  return {};
}

ReadStatus YamlValueReader::read_list(ListVisitor& visitor) {
  if (node_.kind == ValueKind::Null) {
    YamlSeq empty(*this, {});
    return settle(visitor.visit_seq(empty));
  }
  if (node_.kind != ValueKind::Sequence) return settle(wrong_type("a sequence"));
  YamlSeq seq(*this, node_.items);
  return settle(visitor.visit_seq(seq));
}

ReadStatus YamlValueReader::read_map(MapVisitor& visitor) {
  if (node_.kind == ValueKind::Null) {
    YamlMap empty(*this, {}, KeyRole::Text);
    return settle(visitor.visit_map(empty));
  }
  if (node_.kind != ValueKind::Mapping) return settle(wrong_type("a map"));
  YamlMap map(*this, node_.entries, KeyRole::Text);
  ReadStatus status = visitor.visit_map(map);
  return settle(std::move(status), map.pending_key());
}

ReadStatus YamlValueReader::read_record(const RecordShape& shape, RecordVisitor& visitor) {
  // Null reads as an empty map; the list form is not offered here.
  if (node_.kind == ValueKind::Null) {
    YamlMap empty(*this, {}, KeyRole::Field);
    return settle(visitor.visit_map(empty));
  }
  if (node_.kind != ValueKind::Mapping) return settle(wrong_type(shape.expecting));
  YamlMap map(*this, node_.entries, KeyRole::Field);
  ReadStatus status = visitor.visit_map(map);
  return settle(std::move(status), map.pending_key());
}

ReadStatus YamlValueReader::word_of(const WordList& words, size_t& value) const {
  if (node_.tag) {
    std::string_view word = *node_.tag;
    if (word.starts_with('!')) word.remove_prefix(1);
    long found = words.find(word);
    if (found < 0) return unknown_variant(word, words.spellings);
    if (node_.kind != ValueKind::Null) return wrong_type("unit");
    value = static_cast<size_t>(found);
    return {};
  }
  const bool text =
      node_.kind == ValueKind::String || (reading_.written_text && is_yaml_scalar(node_));
  if (!text) return wrong_type("a Value::Tagged enum");
  long found = words.find(node_.text);
  if (found < 0) return unknown_variant(node_.text, words.spellings);
  value = static_cast<size_t>(found);
  return {};
}

ReadStatus YamlValueReader::read_enumeration(const WordList& words, size_t& value) {
  return settle(word_of(words, value));
}

ReadStatus YamlValueReader::read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) {
  if (node_.tag) return settle(invalid_type("enum", shape.expecting));
  if (node_.kind == ValueKind::Mapping) {
    std::vector<const MapEntry*> members;
    members.reserve(node_.entries.size());
    bool tagged = false;
    size_t variant = 0;
    for (const MapEntry& e : node_.entries) {
      if (!e.key.tag && e.key.kind == ValueKind::String && e.key.text == shape.tag_key) {
        if (tagged) return settle(duplicate_field(shape.tag_key));
        tagged = true;
        if (auto s = read_word(e.value, shape.words, variant); !s) return settle(std::move(s));
      } else {
        if (auto s = check_holdable(e.key); !s) return settle(std::move(s));
        if (auto s = check_holdable(e.value); !s) return settle(std::move(s));
        members.push_back(&e);
      }
    }
    if (!tagged) return settle(missing_field(shape.tag_key));
    HeldReader rest(members, Flavour::Yaml);
    return settle(visitor.visit_variant(variant, rest));
  }
  if (node_.kind == ValueKind::Sequence) {
    if (node_.items.empty()) return settle(missing_field(shape.tag_key));
    size_t variant = 0;
    if (auto s = read_word(node_.items[0], shape.words, variant); !s) return settle(std::move(s));
    std::span<const Value> rest_items = std::span<const Value>(node_.items).subspan(1);
    for (const Value& item : rest_items)
      if (auto s = check_holdable(item); !s) return settle(std::move(s));
    HeldReader rest(rest_items, Flavour::Yaml);
    return settle(visitor.visit_variant(variant, rest));
  }
  return settle(wrong_type(shape.expecting));
}

ReadStatus YamlValueReader::read_held(HeldVisitor& visitor) {
  if (auto s = check_holdable(node_); !s) return settle(std::move(s));
  HeldReader held(node_, Flavour::Yaml);
  return settle(visitor.visit_held(held));
}

ReadStatus YamlValueReader::read_json(nlohmann::json& out) {
  // JSON has no tags; one anywhere in the value is refused.
  if (auto s = check_holdable(node_); !s)
    return settle(invalid_type("enum", "any valid JSON value"));
  return settle(held_to_json(node_, Flavour::Yaml, out));
}

}  // namespace brackwell
