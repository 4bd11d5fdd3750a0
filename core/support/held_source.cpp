/*
 * Answers typed reads from values already held in memory, by testing a node's kind at the moment
 * it is asked for. A reader stands over one node, over a list of entry pointers or over a run of
 * elements, and the private helpers hide which, so the read methods share one path for maps and
 * one for sequences. Containers are handed to the caller's visitor through small cursors on the
 * stack, which make a nested reader for each value. The readers borrow what they walk, so the held
 * values must outlive them. The first failing status ends a read and is passed up unchanged.
 */
#include "core/support/held_source.h"

#include <optional>

#include <fmt/format.h>

#include "core/support/few_list.h"

namespace brackwell {
namespace {

// What a tagged value holds besides its tag, mostly: kept in place.
constexpr size_t kFewMembers = 8;

// Decides whether an integer key is accepted: as Field it is taken as a position, as Text it is a
// type error.
enum class KeyRole : uint8_t { Field, Text };

// Both accepted forms set text and is_index, so a MapKey reused from the entry before carries no
// stale form. index means something only when is_index is true.
ReadStatus held_key(const Value& key, KeyRole role, Flavour flavour, MapKey& out) {
  if (key.kind == ValueKind::String) {
    out.text = key.text;
    out.is_index = false;
    return {};
  }
  if (role == KeyRole::Field && key.is_unsigned_integer()) {
    out.text = {};
    out.is_index = true;
    out.index = key.as_unsigned();
    return {};
  }
  return invalid_type(describe_value(key, flavour),
                      role == KeyRole::Field ? "field identifier" : "a string");
}

// Walks entries of either a held mapping or a tagged map's member list.
template <class EntryAt>
class HeldMap final : public MapAccess {
 public:
  HeldMap(size_t size, EntryAt entry_at, KeyRole role, Flavour flavour)
      : size_(size), entry_at_(entry_at), role_(role), flavour_(flavour) {}

  // Moves on before the key is checked, so current_ names this entry for the value() call that
  // follows. value() must therefore come after a next_key that set has to true.
  ReadStatus next_key(bool& has, MapKey& key) override {
    has = next_ < size_;
    if (!has) return {};
    current_ = next_++;
    return held_key(entry_at_(current_).key, role_, flavour_, key);
  }
  // The reader lives in value_ and is rebuilt by each call, so a pointer from an earlier call must
  // not be used after the next one.
  ReadStatus value(ValueReader*& reader) override {
    reader = &value_.emplace(entry_at_(current_).value, flavour_);
    return {};
  }
  // Nothing to pass over: next_key has already advanced, and an unread value costs nothing.
  ReadStatus skip_value() override { return {}; }

 private:
  size_t size_;
  EntryAt entry_at_;
  KeyRole role_;
  Flavour flavour_;
  size_t next_ = 0;
  size_t current_ = 0;
  std::optional<HeldReader> value_;
};

class HeldSeq final : public SeqAccess {
 public:
  HeldSeq(std::span<const Value> items, Flavour flavour) : items_(items), flavour_(flavour) {}

  // As with the map cursor, the element reader is replaced on each call. At the end, element is
  // left untouched and only has tells the caller to stop.
  ReadStatus next(bool& has, ValueReader*& element) override {
    has = consumed_ < items_.size();
    if (has) element = &element_.emplace(items_[consumed_++], flavour_);
    return {};
  }
  size_t remaining_hint() const override { return items_.size() - consumed_; }
  // Counts elements handed out, whether or not the visitor read them; read_record uses it to find
  // leftovers.
  size_t consumed() const { return consumed_; }

 private:
  std::span<const Value> items_;
  Flavour flavour_;
  size_t consumed_ = 0;
  std::optional<HeldReader> element_;
};

bool is_empty_map(const Value& v) {
  return v.kind == ValueKind::Mapping && v.entries.empty();
}

}  // namespace

HeldReader::HeldReader(const Value& node, Flavour flavour)
    : form_(Form::Node), flavour_(flavour), node_(&node) {}

HeldReader::HeldReader(std::span<const MapEntry* const> entries, Flavour flavour)
    : form_(Form::Entries), flavour_(flavour), entries_(entries) {}

HeldReader::HeldReader(std::span<const Value> elements, Flavour flavour)
    : form_(Form::Elements), flavour_(flavour), elements_(elements) {}

// The form is tested before node_ is followed, because node_ is null in the other two forms.
// map_size and entry rely on this having returned true, as elements relies on is_seq.
bool HeldReader::is_map() const {
  return form_ == Form::Entries || (form_ == Form::Node && node_->kind == ValueKind::Mapping);
}

bool HeldReader::is_seq() const {
  return form_ == Form::Elements || (form_ == Form::Node && node_->kind == ValueKind::Sequence);
}

size_t HeldReader::map_size() const {
  return form_ == Form::Entries ? entries_.size() : node_->entries.size();
}

// No bounds check: callers keep i below map_size().
const MapEntry& HeldReader::entry(size_t i) const {
  return form_ == Form::Entries ? *entries_[i] : node_->entries[i];
}

std::span<const Value> HeldReader::elements() const {
  return form_ == Form::Elements ? elements_ : std::span<const Value>(node_->items);
}

std::string HeldReader::describe() const {
  if (form_ == Form::Entries) return "map";
  if (form_ == Form::Elements) return "sequence";
  return describe_value(*node_, flavour_);
}

ReadStatus HeldReader::wrong_type(std::string_view expected) const {
  return invalid_type(describe(), expected);
}

bool HeldReader::holds_text() const {
  return form_ == Form::Node && node_->kind == ValueKind::String;
}

ReadStatus HeldReader::read_text(std::string& out) {
  if (!holds_text()) return wrong_type("a string");
  out = node_->text;
  return {};
}

ReadStatus HeldReader::read_bool(bool& out) {
  if (form_ != Form::Node || node_->kind != ValueKind::Bool) return wrong_type("a boolean");
  out = node_->boolean;
  return {};
}

ReadStatus HeldReader::read_u64(uint64_t& out) {
  if (form_ == Form::Node && node_->is_unsigned_integer()) {
    out = node_->as_unsigned();
    return {};
  }
  // An Int that failed the test above is still an integer, so the error is about its value, not
  // its type.
  if (form_ == Form::Node && node_->kind == ValueKind::Int) return invalid_value(describe(), "u64");
  return wrong_type("u64");
}

ReadStatus HeldReader::read_i64(int64_t& out) {
  if (form_ == Form::Node && node_->kind == ValueKind::Int) {
    out = node_->integer;
    return {};
  }
  if (form_ == Form::Node && node_->kind == ValueKind::UInt)
    return invalid_value(describe(), "i64");
  return wrong_type("i64");
}

// Integers are widened, and beyond 2^53 the result may be rounded: 9007199254740993 is read as
// 9007199254740992.
ReadStatus HeldReader::read_f64(double& out) {
  if (form_ == Form::Node) {
    switch (node_->kind) {
      case ValueKind::Float:
        out = node_->number;
        return {};
      case ValueKind::Int:
        out = static_cast<double>(node_->integer);
        return {};
      case ValueKind::UInt:
        out = static_cast<double>(node_->unsigned_integer);
        return {};
      default:
        break;
    }
  }
  return wrong_type("f64");
}

// Never fails. Reading moves no position, so after a false answer the same reader can be asked for
// the real type.
ReadStatus HeldReader::read_null(bool& was_null) {
  was_null = form_ == Form::Node && node_->kind == ValueKind::Null;
  return {};
}

ReadStatus HeldReader::read_list(ListVisitor& visitor) {
  if (!is_seq()) return wrong_type("a sequence");
  HeldSeq seq(elements(), flavour_);
  return visitor.visit_seq(seq);
}

ReadStatus HeldReader::read_map(MapVisitor& visitor) {
  if (!is_map()) return wrong_type("a map");
  auto at = [this](size_t i) -> const MapEntry& { return entry(i); };
  // With the Text role an integer key fails in next_key. Duplicate keys reach the visitor, which
  // has to decide about them.
  HeldMap<decltype(at)> map(map_size(), at, KeyRole::Text, flavour_);
  return visitor.visit_map(map);
}

ReadStatus HeldReader::read_record(const RecordShape& shape, RecordVisitor& visitor) {
  if (is_map()) {
    auto at = [this](size_t i) -> const MapEntry& { return entry(i); };
    HeldMap<decltype(at)> map(map_size(), at, KeyRole::Field, flavour_);
    return visitor.visit_map(map);
  }
  // The list form is taken only where the shape allows it; otherwise a sequence gets the same type
  // error as a scalar.
  if (is_seq() && shape.list_form) {
    std::span<const Value> items = elements();
    HeldSeq seq(items, flavour_);
    // The visitor's own error comes first. If it succeeds but stops early, the rest is refused:
    // with 5 items and 3 consumed, the error gives length 5 against an expected 3.
    if (auto s = visitor.visit_seq(seq); !s) return s;
    if (seq.consumed() < items.size())
      return invalid_length(items.size(), elements_in_sequence(seq.consumed()));
    return {};
  }
  return wrong_type(shape.expecting);
}

ReadStatus read_held_variant_word(const Value& node, const WordList& words, Flavour flavour,
                                  size_t& value) {
  if (node.kind == ValueKind::String) {
    long found = words.find(node.text);
    if (found < 0) return unknown_variant(node.text, words.spellings);
    value = static_cast<size_t>(found);
    return {};
  }
  if (node.is_unsigned_integer()) {
    uint64_t index = node.as_unsigned();
    // The bound is checked before narrowing to size_t. With a value_count of 3, index 2 is
    // accepted and 3 is refused.
    if (index >= words.value_count)
      return invalid_value(describe_value(node, flavour),
                           fmt::format("variant index 0 <= i < {}", words.value_count));
    value = static_cast<size_t>(index);
    return {};
  }
  return invalid_type(describe_value(node, flavour), "variant identifier");
}

// A bare integer is refused here, although the key of a single-entry map may be one. In the map
// form value is written before the entry's content is checked, so it may be set even when the read
// fails.
ReadStatus HeldReader::read_enumeration(const WordList& words, size_t& value) {
  if (form_ == Form::Node && node_->kind == ValueKind::String)
    return read_held_variant_word(*node_, words, flavour_, value);
  if (is_map()) {
    if (map_size() != 1) return invalid_value("map", "map with a single key");
    const MapEntry& only = entry(0);
    if (auto s = read_held_variant_word(only.key, words, flavour_, value); !s) return s;
    // A variant here carries no data, so only null or an empty map may stand beside the word.
    if (only.value.kind == ValueKind::Null || is_empty_map(only.value)) return {};
    return invalid_type(describe_value(only.value, flavour_), "unit");
  }
  return wrong_type("string or map");
}

ReadStatus HeldReader::read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) {
  if (is_map()) {
    FewList<const MapEntry*, kFewMembers> members;
    bool tagged = false;
    size_t variant = 0;
    // The whole map is scanned because the tag may stand anywhere: entries a, tag, b leave a and b
    // in that order. Only a repeated tag is refused here; other duplicates go on to the visitor.
    for (size_t i = 0; i < map_size(); ++i) {
      const MapEntry& e = entry(i);
      if (e.key.kind == ValueKind::String && e.key.text == shape.tag_key) {
        if (tagged) return duplicate_field(shape.tag_key);
        tagged = true;
        if (auto s = read_held_variant_word(e.value, shape.words, flavour_, variant); !s) return s;
      } else {
        members.push_back(&e);
      }
    }
    if (!tagged) return missing_field(shape.tag_key);
    // rest points into members, which ends with this call, so the visitor must finish with the
    // reader before it returns.
    HeldReader rest(members.items(), flavour_);
    return visitor.visit_variant(variant, rest);
  }
  if (is_seq()) {
    std::span<const Value> items = elements();
    if (items.empty()) return missing_field(shape.tag_key);
    size_t variant = 0;
    if (auto s = read_held_variant_word(items[0], shape.words, flavour_, variant); !s) return s;
    // The first element is the tag word and the others are the content. A list of just the word
    // gives an empty run, which still reads as a sequence.
    HeldReader rest(items.subspan(1), flavour_);
    return visitor.visit_variant(variant, rest);
  }
  return wrong_type(shape.expecting);
}

ReadStatus HeldReader::read_held(HeldVisitor& visitor) {
  return visitor.visit_held(*this);
}

// Recurses once per nesting level and builds straight into out, so after a failure out may hold a
// partly built value.
ReadStatus held_to_json(const Value& node, Flavour flavour, nlohmann::json& out) {
  switch (node.kind) {
    case ValueKind::Null:
      out = nullptr;
      return {};
    case ValueKind::Bool:
      out = node.boolean;
      return {};
    case ValueKind::Int:
      // Non-negative integers are stored as unsigned, so 5 gives the same JSON number type whether
      // it was held as Int or UInt.
      if (node.integer >= 0)
        out = static_cast<uint64_t>(node.integer);
      else
        out = node.integer;
      return {};
    case ValueKind::UInt:
      out = node.unsigned_integer;
      return {};
    case ValueKind::Float:
      out = node.number;
      return {};
    case ValueKind::String:
    case ValueKind::DateTime:
      out = node.text;
      return {};
    case ValueKind::Sequence: {
      out = nlohmann::json::array();
      auto& array = out.get_ref<nlohmann::json::array_t&>();
      // Sized up front so that each element is converted in its own slot, without a temporary to
      // move.
      array.resize(node.items.size());
      for (size_t i = 0; i < node.items.size(); ++i)
        if (auto s = held_to_json(node.items[i], flavour, array[i]); !s) return s;
      return {};
    }
    case ValueKind::Mapping: {
      out = nlohmann::json::object();
      auto& object = out.get_ref<nlohmann::json::object_t&>();
      for (const MapEntry& e : node.entries) {
        if (e.key.kind != ValueKind::String)
          return invalid_type(describe_value(e.key, flavour), "a string");
        // The slot is made first, as null, and then filled in place. A key already present is an
        // error rather than an overwrite, so neither of two equal keys silently wins.
        auto [at, inserted] = object.try_emplace(e.key.text);
        if (!inserted) return duplicate_field(e.key.text);
        if (auto s = held_to_json(e.value, flavour, at->second); !s) return s;
      }
      return {};
    }
  }
  return {};
}

// The entry and element forms have no node to pass on, so their outer array or object is built
// here, under the same key rules as held_to_json; each value below goes through that function.
ReadStatus HeldReader::read_json(nlohmann::json& out) {
  if (form_ == Form::Node) return held_to_json(*node_, flavour_, out);
  if (form_ == Form::Elements) {
    out = nlohmann::json::array();
    for (const Value& v : elements_) {
      nlohmann::json element;
      if (auto s = held_to_json(v, flavour_, element); !s) return s;
      out.push_back(std::move(element));
    }
    return {};
  }
  out = nlohmann::json::object();
  for (const MapEntry* e : entries_) {
    if (e->key.kind != ValueKind::String)
      return invalid_type(describe_value(e->key, flavour_), "a string");
    auto [at, inserted] = out.get_ref<nlohmann::json::object_t&>().try_emplace(e->key.text);
    if (!inserted) return duplicate_field(e->key.text);
    if (auto s = held_to_json(e->value, flavour_, at->second); !s) return s;
  }
  return {};
}

}  // namespace brackwell
