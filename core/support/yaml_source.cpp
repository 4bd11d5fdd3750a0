/*
 * Reads typed values out of a YAML node: a read checks the node's kind, then either fills the
 * output or hands a cursor to the caller's visitor, and the cursor makes a child reader for the
 * value it gives out. One set of templates serves loaded values and flat documents; the two part
 * only where a held reader or a description needs a real Value. Child readers point back at their
 * parent and share its YamlPlace. A failure passes outward through settle, and the innermost
 * reader that sees it records the place.
 */
#include "core/support/yaml_source.h"

#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "core/support/describe_value.h"
#include "core/support/few_list.h"
#include "core/support/held_source.h"

namespace brackwell {
namespace {

// What a tagged value holds besides its tag, mostly: kept in place.
constexpr size_t kFewMembers = 8;

// Chooses only the wording when a key is not a text: "field identifier" for a record, "a string"
// for a map.
enum class KeyRole : uint8_t { Field, Text };

// The held reader works on loaded values: a loaded node is handed over as it
// is, a flat one is built into a value for the time of the visit.
template <class F>
ReadStatus with_value(LoadedYamlNode node, F&& visit) {
  return visit(node.value());
}
template <class F>
ReadStatus with_value(FlatYamlNode node, F&& visit) {
  // The built value dies when the visit returns, so the visitor must not keep pointers into it.
  const Value value = yaml_node_value(node.document(), node.index());
  return visit(value);
}

// The entries at `positions` of a mapping, as the held reader's member list.
template <class F>
ReadStatus with_entries(LoadedYamlNode node, std::span<const size_t> positions, F&& visit) {
  FewList<const MapEntry*, kFewMembers> members;
  for (size_t i : positions) members.push_back(&node.value().entries[i]);
  return visit(members.items());
}
template <class F>
ReadStatus with_entries(FlatYamlNode node, std::span<const size_t> positions, F&& visit) {
  // Owns the built entries until the visit is over; the member list only points at them.
  std::vector<MapEntry> entries;
  entries.reserve(positions.size());
  for (size_t i : positions)
    entries.push_back(MapEntry{yaml_node_value(node.document(), node.key(i).index()),
                               yaml_node_value(node.document(), node.entry_value(i).index())});
  // Addresses are taken in a second pass, once the vector has stopped growing, so none can be left
  // dangling.
  FewList<const MapEntry*, kFewMembers> members;
  for (const MapEntry& entry : entries) members.push_back(&entry);
  return visit(members.items());
}

// The items of a sequence from `first` on, as held elements.
template <class F>
ReadStatus with_items_from(LoadedYamlNode node, size_t first, F&& visit) {
  // `first` must not exceed the item count. The one caller passes 1 after refusing an empty
  // sequence.
  return visit(std::span<const Value>(node.value().items).subspan(first));
}
template <class F>
ReadStatus with_items_from(FlatYamlNode node, size_t first, F&& visit) {
  std::vector<Value> items;
  // The subtraction is unsigned and would wrap to a huge reserve if `first` were past the end.
  items.reserve(node.size() - first);
  for (size_t i = first; i < node.size(); ++i)
    items.push_back(yaml_node_value(node.document(), node.item(i).index()));
  return visit(std::span<const Value>(items));
}

// describe_value for a node; only its kind, scalar and whether it carries a
// tag count, so a collection is never copied to be named.
std::string describe_node(LoadedYamlNode node, bool look_through_tag) {
  return describe_value(node.value(), Flavour::Yaml, look_through_tag);
}
std::string describe_node(FlatYamlNode node, bool look_through_tag) {
  Value shallow;
  shallow.kind = node.kind();
  shallow.boolean = node.boolean();
  shallow.integer = node.integer();
  shallow.unsigned_integer = node.unsigned_integer();
  shallow.number = node.number();
  if (node.kind() == ValueKind::String) shallow.text = node.text();
  if (node.tag()) shallow.tag.emplace();
  return describe_value(shallow, Flavour::Yaml, look_through_tag);
}

// Int 5 and UInt 5 both pass, Int -5 does not.
template <class Node>
bool is_unsigned_integer(Node node) {
  return node.kind() == ValueKind::UInt || (node.kind() == ValueKind::Int && node.integer() >= 0);
}

// Call only after is_unsigned_integer has said yes: an Int of -1 would come out as
// 18446744073709551615.
template <class Node>
uint64_t as_unsigned(Node node) {
  return node.kind() == ValueKind::UInt ? node.unsigned_integer()
                                        : static_cast<uint64_t>(node.integer());
}

// Null counts as a scalar, so in written mode `~` can be read as a text.
template <class Node>
bool is_scalar_node(Node node) {
  return node.kind() != ValueKind::Sequence && node.kind() != ValueKind::Mapping;
}

// Cursor over a mapping's entries. next_key comes first, then value or skip_value for that entry;
// both work on the entry next_key last stopped at. With no map it ends at once.
template <class Node>
class YamlMap final : public MapAccess {
 public:
  YamlMap(const YamlReader<Node>& owner, std::optional<Node> map, KeyRole role)
      : owner_(owner), map_(map), role_(role) {}

  ReadStatus next_key(bool& has, MapKey& key) override {
    // Cleared even at the end of the map, so a failure raised after the last entry, such as a
    // missing field, is placed at the mapping and not at the last key.
    pending_.reset();
    has = map_ && next_ < map_->size();
    if (!has) return {};
    current_ = next_++;
    const Node k = map_->key(current_);
    // Set before the key is checked, so that a refused key is reported at its own position.
    pending_ = k;
    const bool text = k.kind() == ValueKind::String || (owner_.written_text() && is_scalar_node(k));
    if (!text)
      return invalid_type(describe_node(k, true),
                          role_ == KeyRole::Field ? "field identifier" : "a string");
    key.text = k.text();
    key.is_index = false;
    return {};
  }
  ReadStatus value(ValueReader*& reader) override {
    pending_.reset();
    // Overwrites the reader given for the previous entry, whose pointer then no longer serves. The
    // key's text goes along as a view, for the path in an error.
    reader = &value_.emplace(map_->entry_value(current_), owner_, map_->key(current_).text());
    return {};
  }
  // Nothing has to be advanced here, since next_key has already moved on; only the blame shifts
  // from the key to the mapping.
  ReadStatus skip_value() override {
    pending_.reset();
    return {};
  }
  // The key just handed out whose value has not been asked for: a failure
  // now is the key's.
  std::optional<Node> pending_key() const { return pending_; }

 private:
  // Becomes the parent of the value readers, so it must outlive this cursor and them.
  const YamlReader<Node>& owner_;
  std::optional<Node> map_;  // none: an empty map
  KeyRole role_;
  size_t next_ = 0;
  size_t current_ = 0;
  std::optional<Node> pending_;
  std::optional<YamlReader<Node>> value_;
};

// Cursor over a sequence's items. It holds one element reader at a time, so an element must be
// finished with before the next is asked for.
template <class Node>
class YamlSeq final : public SeqAccess {
 public:
  YamlSeq(const YamlReader<Node>& owner, std::optional<Node> seq) : owner_(owner), seq_(seq) {}

  ReadStatus next(bool& has, ValueReader*& element) override {
    has = seq_ && next_ < seq_->size();
    if (has) {
      // The reader takes the index before it is raised, so the first item is named [0] in a path.
      element = &element_.emplace(seq_->item(next_), owner_, next_);
      ++next_;
    }
    return {};
  }
  size_t remaining_hint() const override { return seq_ ? seq_->size() - next_ : 0; }

 private:
  const YamlReader<Node>& owner_;
  std::optional<Node> seq_;  // none: an empty sequence
  size_t next_ = 0;
  std::optional<YamlReader<Node>> element_;
};

// A tag's word read directly: a text once its own tag is looked through.
template <class Node>
ReadStatus read_word(Node node, const WordList& words, size_t& value) {
  if (node.kind() != ValueKind::String)
    return invalid_type(describe_node(node, true), "variant identifier");
  // A negative position means the word is not in the list, so the sign is tested before the cast
  // to size_t.
  long found = words.find(node.text());
  if (found < 0) return unknown_variant(node.text(), words.spellings);
  value = static_cast<size_t>(found);
  return {};
}

// Walks depth first, keys as well as values, and stops at the first tag met. The recursion goes as
// deep as the value is nested.
template <class Node>
ReadStatus check_holdable_node(Node node) {
  if (node.tag()) return tagged_input_refused();
  if (node.kind() == ValueKind::Sequence) {
    for (size_t i = 0; i < node.size(); ++i)
      if (auto s = check_holdable_node(node.item(i)); !s) return s;
  } else if (node.kind() == ValueKind::Mapping) {
    for (size_t i = 0; i < node.size(); ++i) {
      if (auto s = check_holdable_node(node.key(i)); !s) return s;
      if (auto s = check_holdable_node(node.entry_value(i)); !s) return s;
    }
  }
  return {};
}

}  // namespace

ReadStatus check_holdable(const Value& node) {
  return check_holdable_node(LoadedYamlNode(node));
}

std::string placed_message(const YamlPlace& place, std::string_view message) {
  std::string out;
  if (!place.path.empty()) out = place.path + ": ";
  out += message;
  if (place.mark.line > 0)
    out += fmt::format(" at line {} column {}", place.mark.line, place.mark.column);
  return out;
}

template <class Node>
ReadStatus YamlReader<Node>::wrong_type(std::string_view expected) const {
  return invalid_type(describe_node(node_, true), expected);
}

template <class Node>
std::string YamlReader<Node>::path_text() const {
  std::vector<const YamlReader*> chain;
  // The top reader has no parent and adds no step, so a failure there gives an empty path.
  for (const YamlReader* r = this; r->parent_; r = r->parent_) chain.push_back(r);
  std::string out;
  // The chain was gathered from the inside out and is written from the outside in: spec, 0, remove
  // becomes "remove[0].spec".
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const YamlReader& r = **it;
    if (r.in_sequence_) {
      out += fmt::format("[{}]", r.index_);
    } else {
      // The dot goes only between steps, never in front of the first. Keys are written as they
      // are, with no quoting of dots or brackets inside them.
      if (!out.empty()) out += '.';
      out += r.key_;
    }
  }
  return out;
}

// Passes the status through unchanged. For a fault of a key the mark is the key's, but the path
// stays that of the mapping around it.
template <class Node>
ReadStatus YamlReader<Node>::settle(ReadStatus status, std::optional<Node> pending_key) const {
  // Inner readers settle before outer ones, so the first record is the most exact; without the
  // `found` test each outer level would replace it with a shorter path.
  if (status || !place_ || place_->found) return status;
  place_->found = true;
  place_->mark = pending_key ? pending_key->start() : node_.start();
  place_->path = path_text();
  return status;
}

// Leaves settling to its caller, and leaves `out` alone on failure.
template <class Node>
ReadStatus YamlReader<Node>::text_of(std::string& out) const {
  if (node_.kind() == ValueKind::String || (reading_.written_text && is_scalar_node(node_))) {
    out = node_.text();
    return {};
  }
  return wrong_type("a string");
}

template <class Node>
ReadStatus YamlReader<Node>::read_text(std::string& out) {
  return settle(text_of(out));
}

template <class Node>
ReadStatus YamlReader<Node>::read_bool(bool& out) {
  if (node_.kind() != ValueKind::Bool) return settle(wrong_type("a boolean"));
  out = node_.boolean();
  return {};
}

template <class Node>
ReadStatus YamlReader<Node>::read_u64(uint64_t& out) {
  if (is_unsigned_integer(node_)) {
    out = as_unsigned(node_);
    return {};
  }
  // A negative integer has the right type but the wrong range, so -5 is an invalid value where "5"
  // in quotes is a wrong type.
  if (node_.kind() == ValueKind::Int)
    return settle(invalid_value(describe_node(node_, true), "u64"));
  return settle(wrong_type("u64"));
}

template <class Node>
ReadStatus YamlReader<Node>::read_i64(int64_t& out) {
  if (node_.kind() == ValueKind::Int) {
    out = node_.integer();
    return {};
  }
  if (node_.kind() == ValueKind::UInt)
    return settle(invalid_value(describe_node(node_, true), "i64"));
  return settle(wrong_type("i64"));
}

// Integers are widened, and beyond 2^53 that can round: 9007199254740993 reads as
// 9007199254740992.
template <class Node>
ReadStatus YamlReader<Node>::read_f64(double& out) {
  switch (node_.kind()) {
    case ValueKind::Float:
      out = node_.number();
      return {};
    case ValueKind::Int:
      out = static_cast<double>(node_.integer());
      return {};
    case ValueKind::UInt:
      out = static_cast<double>(node_.unsigned_integer());
      return {};
    default:
      return settle(wrong_type("f64"));
  }
}

template <class Node>
ReadStatus YamlReader<Node>::read_null(bool& was_null) {
  // A tagged null is given: its type then refuses it.
  was_null = node_.kind() == ValueKind::Null && !node_.tag();
  return {};
}

template <class Node>
ReadStatus YamlReader<Node>::read_list(ListVisitor& visitor) {
  if (node_.kind() == ValueKind::Null) {
    // The visitor runs for null as well, with a cursor that ends at once, so null and [] take the
    // same way through it.
    YamlSeq<Node> empty(*this, std::nullopt);
    return settle(visitor.visit_seq(empty));
  }
  if (node_.kind() != ValueKind::Sequence) return settle(wrong_type("a sequence"));
  YamlSeq<Node> seq(*this, node_);
  return settle(visitor.visit_seq(seq));
}

template <class Node>
ReadStatus YamlReader<Node>::read_map(MapVisitor& visitor) {
  if (node_.kind() == ValueKind::Null) {
    YamlMap<Node> empty(*this, std::nullopt, KeyRole::Text);
    return settle(visitor.visit_map(empty));
  }
  if (node_.kind() != ValueKind::Mapping) return settle(wrong_type("a map"));
  YamlMap<Node> map(*this, node_, KeyRole::Text);
  // The visit is a statement of its own because pending_key must be asked after it, and the
  // arguments of one call have no fixed order.
  ReadStatus status = visitor.visit_map(map);
  return settle(std::move(status), map.pending_key());
}

template <class Node>
ReadStatus YamlReader<Node>::read_record(const RecordShape& shape, RecordVisitor& visitor) {
  // Null reads as an empty map; the list form is not offered here.
  if (node_.kind() == ValueKind::Null) {
    YamlMap<Node> empty(*this, std::nullopt, KeyRole::Field);
    return settle(visitor.visit_map(empty));
  }
  // A wrong kind is described in the record's own words, not as "a map".
  if (node_.kind() != ValueKind::Mapping) return settle(wrong_type(shape.expecting));
  YamlMap<Node> map(*this, node_, KeyRole::Field);
  ReadStatus status = visitor.visit_map(map);
  return settle(std::move(status), map.pending_key());
}

// A tag, when there is one, decides alone: `!fast` over null is the word "fast", while `!fast 3`
// is refused even though the word is known.
template <class Node>
ReadStatus YamlReader<Node>::word_of(const WordList& words, size_t& value) const {
  if (auto tag = node_.tag()) {
    std::string_view word = *tag;
    // Only one mark is taken off, so "!!x" is looked up as "!x".
    if (word.starts_with('!')) word.remove_prefix(1);
    long found = words.find(word);
    if (found < 0) return unknown_variant(word, words.spellings);
    if (node_.kind() != ValueKind::Null) return wrong_type("unit");
    value = static_cast<size_t>(found);
    return {};
  }
  const bool text =
      node_.kind() == ValueKind::String || (reading_.written_text && is_scalar_node(node_));
  if (!text) return wrong_type("a Value::Tagged enum");
  long found = words.find(node_.text());
  if (found < 0) return unknown_variant(node_.text(), words.spellings);
  value = static_cast<size_t>(found);
  return {};
}

template <class Node>
ReadStatus YamlReader<Node>::read_enumeration(const WordList& words, size_t& value) {
  return settle(word_of(words, value));
}

// Takes a mapping with the tag key among its entries, or a sequence with the word first. For {a:
// 1, kind: w} with tag key "kind", the visitor gets the position of "w" in the word list and a
// reader over a alone. Null is not taken as empty here, as it is for a record.
template <class Node>
ReadStatus YamlReader<Node>::read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) {
  if (node_.tag()) return settle(invalid_type("enum", shape.expecting));
  if (node_.kind() == ValueKind::Mapping) {
    FewList<size_t, kFewMembers> members;
    bool tagged = false;
    size_t variant = 0;
    // The whole mapping is scanned before the visitor is called, so the tag key may stand
    // anywhere. Faults come out in document order.
    for (size_t i = 0; i < node_.size(); ++i) {
      const Node key = node_.key(i);
      if (!key.tag() && key.kind() == ValueKind::String && key.text() == shape.tag_key) {
        // Can happen when the loader was told to keep repeated keys.
        if (tagged) return settle(duplicate_field(shape.tag_key));
        tagged = true;
        if (auto s = read_word(node_.entry_value(i), shape.words, variant); !s)
          return settle(std::move(s));
      } else {
        // The remaining entries go to a held reader, which takes no tags, so they are checked
        // before anything is built from them.
        if (auto s = check_holdable_node(key); !s) return settle(std::move(s));
        if (auto s = check_holdable_node(node_.entry_value(i)); !s) return settle(std::move(s));
        members.push_back(i);
      }
    }
    if (!tagged) return settle(missing_field(shape.tag_key));
    // The held reader is given no YamlPlace, so a failure inside the variant is placed at this
    // whole node.
    return settle(
        with_entries(node_, members.items(), [&](std::span<const MapEntry* const> entries) {
          HeldReader rest(entries, Flavour::Yaml);
          return visitor.visit_variant(variant, rest);
        }));
  }
  if (node_.kind() == ValueKind::Sequence) {
    // With no first item there is no word, which is reported just like a mapping without the tag
    // key.
    if (node_.size() == 0) return settle(missing_field(shape.tag_key));
    size_t variant = 0;
    if (auto s = read_word(node_.item(0), shape.words, variant); !s) return settle(std::move(s));
    // Starts at 1 because the word's own tag is looked through; [w, 3] leaves [3] for the variant.
    for (size_t i = 1; i < node_.size(); ++i)
      if (auto s = check_holdable_node(node_.item(i)); !s) return settle(std::move(s));
    return settle(with_items_from(node_, 1, [&](std::span<const Value> items) {
      HeldReader rest(items, Flavour::Yaml);
      return visitor.visit_variant(variant, rest);
    }));
  }
  return settle(wrong_type(shape.expecting));
}

template <class Node>
ReadStatus YamlReader<Node>::read_held(HeldVisitor& visitor) {
  // Checked before with_value, so a flat node that will be refused is not first copied into a
  // value.
  if (auto s = check_holdable_node(node_); !s) return settle(std::move(s));
  return settle(with_value(node_, [&](const Value& value) {
    HeldReader held(value, Flavour::Yaml);
    return visitor.visit_held(held);
  }));
}

template <class Node>
ReadStatus YamlReader<Node>::read_json(nlohmann::json& out) {
  // JSON has no tags; one anywhere in the value is refused.
  if (auto s = check_holdable_node(node_); !s)
    return settle(invalid_type("enum", "any valid JSON value"));
  return settle(with_value(
      node_, [&](const Value& value) { return held_to_json(value, Flavour::Yaml, out); }));
}

// The member templates are defined in this file and the header declares these two extern, so
// another node type needs its own line in both places.
template class YamlReader<LoadedYamlNode>;
template class YamlReader<FlatYamlNode>;

}  // namespace brackwell
