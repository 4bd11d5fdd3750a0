/*
 * Walks a tree of parsed Values and hands each node to a caller as the type it asks for. A
 * container reader lends a visitor a cursor, and the cursor makes a fresh reader for each member
 * it offers, so nesting is plain recursion. They share one trail, moved to a key, value or table
 * as it is reached; when a step fails, the trail is what tells the outermost caller where to
 * point.
 */
#include "core/support/toml_source.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "core/support/describe_value.h"
#include "core/support/held_source.h"

namespace brackwell {
namespace {

std::string describe(const Value& node) {
  if (node.kind == ValueKind::DateTime) return "map";
  return describe_value(node, Flavour::Json);
}

// Borrows the table and sorts pointers to its entries, so the table itself keeps document order
// and must outlive the cursor. Calls go next_key, then value or skip_value.
class TomlMap final : public MapAccess {
 public:
  TomlMap(const Value& table, TomlTrail& trail) : table_(table), trail_(trail) {
    order_.reserve(table.entries.size());
    for (const MapEntry& entry : table.entries) order_.push_back(&entry);
    std::sort(order_.begin(), order_.end(),
              [](const MapEntry* a, const MapEntry* b) { return a->key.text < b->key.text; });
  }

  ReadStatus next_key(bool& has, MapKey& key) override {
    has = next_ < order_.size();
    if (!has) {
      trail_.at(table_);  // a missing member is the table's fault
      return {};
    }
    current_ = order_[next_++];
    // An error about the key itself, such as an unknown name, points at the key; value() then
    // moves the trail on.
    trail_.at(current_->key);
    key.text = current_->key.text;
    key.is_index = false;
    return {};
  }
  ReadStatus value(ValueReader*& reader) override {
    trail_.at(current_->value);
    // The reader lives in value_, so the pointer handed out lasts only until the next value() call
    // or the end of this cursor.
    reader = &value_.emplace(current_->value, trail_);
    return {};
  }
  // Nothing to do, as next_key has already stepped past the entry.
  ReadStatus skip_value() override { return {}; }

 private:
  const Value& table_;
  TomlTrail& trail_;
  std::vector<const MapEntry*> order_;
  size_t next_ = 0;
  const MapEntry* current_ = nullptr;
  std::optional<TomlValueReader> value_;
};

class TomlSeq final : public SeqAccess {
 public:
  TomlSeq(std::span<const Value> items, TomlTrail& trail) : items_(items), trail_(trail) {}

  // At the end, element is left unset and the trail stays where the last step put it.
  ReadStatus next(bool& has, ValueReader*& element) override {
    has = next_ < items_.size();
    if (has) {
      trail_.at(items_[next_]);
      element = &element_.emplace(items_[next_++], trail_);
    }
    return {};
  }

 private:
  std::span<const Value> items_;
  TomlTrail& trail_;
  size_t next_ = 0;
  std::optional<TomlValueReader> element_;
};

}  // namespace

ReadStatus TomlValueReader::wrong_type(std::string_view expected) const {
  // Reading may have moved the trail elsewhere, so it is brought back to this node. A node without
  // marks leaves it as it was.
  trail_.at(node_);
  return invalid_type(describe(node_), expected);
}

ReadStatus TomlValueReader::read_text(std::string& out) {
  if (node_.kind != ValueKind::String) return wrong_type("a string");
  out = node_.text;
  return {};
}

ReadStatus TomlValueReader::read_bool(bool& out) {
  if (node_.kind != ValueKind::Bool) return wrong_type("a boolean");
  out = node_.boolean;
  return {};
}

ReadStatus TomlValueReader::read_u64(uint64_t& out) {
  if (node_.is_unsigned_integer()) {
    out = node_.as_unsigned();
    return {};
  }
  // An Int that gets here is of the right kind but does not fit, as with -1, so the value is
  // blamed and not the type.
  if (node_.kind == ValueKind::Int) {
    trail_.at(node_);
    return invalid_value(describe(node_), "u64");
  }
  return wrong_type("u64");
}

ReadStatus TomlValueReader::read_i64(int64_t& out) {
  if (node_.kind == ValueKind::Int) {
    out = node_.integer;
    return {};
  }
  return wrong_type("i64");
}

ReadStatus TomlValueReader::read_f64(double& out) {
  if (node_.kind == ValueKind::Float) {
    out = node_.number;
    return {};
  }
  // `3` is accepted as 3.0. Integers beyond 2^53 may be rounded: 9007199254740993 has no exact
  // double.
  if (node_.kind == ValueKind::Int) {
    out = static_cast<double>(node_.integer);
    return {};
  }
  return wrong_type("f64");
}

ReadStatus TomlValueReader::read_null(bool& was_null) {
  was_null = false;
  return {};
}

ReadStatus TomlValueReader::read_list(ListVisitor& visitor) {
  if (node_.kind != ValueKind::Sequence) return wrong_type("a sequence");
  TomlSeq seq(node_.items, trail_);
  return visitor.visit_seq(seq);
}

ReadStatus TomlValueReader::read_map(MapVisitor& visitor) {
  if (node_.kind != ValueKind::Mapping) return wrong_type("a map");
  TomlMap map(node_, trail_);
  return visitor.visit_map(map);
}

ReadStatus TomlValueReader::read_record(const RecordShape& shape, RecordVisitor& visitor) {
  if (node_.kind == ValueKind::Mapping) {
    TomlMap map(node_, trail_);
    return visitor.visit_map(map);
  }
  // Without list_form an array falls through to wrong_type, like a scalar.
  if (node_.kind == ValueKind::Sequence && shape.list_form) {
    TomlSeq seq(node_.items, trail_);
    return visitor.visit_seq(seq);
  }
  if (node_.kind == ValueKind::DateTime) {
    trail_.at(node_);
    return unknown_field(node_.text, shape.key_list);
  }
  return wrong_type(shape.expecting);
}

ReadStatus TomlValueReader::read_enumeration(const WordList& words, size_t& value) {
  if (node_.kind != ValueKind::String) return wrong_type("variant identifier");
  long found = words.find(node_.text);
  // A negative result means no such word; it must be caught before the cast to size_t, which would
  // turn it into a huge index.
  if (found < 0) {
    trail_.at(node_);
    return unknown_variant(node_.text, words.spellings);
  }
  value = static_cast<size_t>(found);
  return {};
}

ReadStatus TomlValueReader::read_tagged(const TaggedShape& shape, TaggedVisitor& visitor) {
  // HeldReader is not given the trail, so it is set first: an error from inside the value points
  // at the whole node.
  trail_.at(node_);
  HeldReader held(node_, Flavour::Json);
  return held.read_tagged(shape, visitor);
}

ReadStatus TomlValueReader::read_held(HeldVisitor& visitor) {
  trail_.at(node_);
  HeldReader held(node_, Flavour::Json);
  return visitor.visit_held(held);
}

ReadStatus TomlValueReader::read_json(nlohmann::json& out) {
  trail_.at(node_);
  return held_to_json(node_, Flavour::Json, out);
}

}  // namespace brackwell
