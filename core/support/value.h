#pragma once
// The loaded-value model: what the JSON, YAML and TOML readers build and the
// typed-record reader consumes. Mappings keep their entries in document order,
// duplicates included, so that readers can report them.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brackwell {

// 1-based line and column of a value's first and last character; 0 when unknown.
struct Mark {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const Mark&) const = default;
};

enum class ValueKind : uint8_t {
  Null,
  Bool,
  Int,   // fits in int64_t
  UInt,  // above INT64_MAX, fits in uint64_t
  Float,
  String,
  DateTime,  // TOML date-time values, kept as written for field-wise comparison
  Sequence,
  Mapping,
};

enum class DateTimeKind : uint8_t { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };

// How a TOML table came to be; irrelevant for other sources.
enum ValueFlag : uint8_t {
  kInlineTable = 1 << 0,    // written as { ... }
  kImplicitTable = 1 << 1,  // created only as the parent of another table header
  kDottedTable = 1 << 2,    // created by a dotted key such as a.b = 1
  kArrayOfTables = 1 << 3,  // [[x]]
};

struct MapEntry;

struct Value {
  ValueKind kind = ValueKind::Null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double number = 0;
  std::string text;  // String, DateTime
  DateTimeKind datetime_kind = DateTimeKind::OffsetDateTime;
  std::vector<Value> items;       // Sequence
  std::vector<MapEntry> entries;  // Mapping, document order
  // A YAML tag of the node's own, as written ("!custom"); the core schema's
  // tags (!!str, !!int, ...) are resolved by the loader and never kept here.
  std::optional<std::string> tag;
  uint8_t flags = 0;
  Mark start;
  Mark end;

  bool is_null() const { return kind == ValueKind::Null; }
  bool is_string() const { return kind == ValueKind::String; }
  bool is_mapping() const { return kind == ValueKind::Mapping; }
  bool is_sequence() const { return kind == ValueKind::Sequence; }
  bool is_tagged() const { return tag.has_value(); }
  // A whole number of either integer kind.
  bool is_integer() const { return kind == ValueKind::Int || kind == ValueKind::UInt; }
  // A whole number >= 0: what may stand for a position in a held value.
  bool is_unsigned_integer() const {
    return kind == ValueKind::UInt || (kind == ValueKind::Int && integer >= 0);
  }
  // Only for is_unsigned_integer().
  uint64_t as_unsigned() const {
    return kind == ValueKind::UInt ? unsigned_integer : static_cast<uint64_t>(integer);
  }

  // Defined below MapEntry: a Value can only be built once MapEntry is complete.
  static Value null_value();
  static Value boolean_value(bool b);
  static Value int_value(int64_t i);
  // Values above INT64_MAX become UInt, the rest Int.
  static Value unsigned_value(uint64_t u);
  static Value float_value(double d);
  static Value string_value(std::string s);
  static Value sequence_value();
  static Value mapping_value();
};

struct MapEntry {
  Value key;
  Value value;
};

// The value of a mapping's first entry under the key; nothing when there is
// none or the value is not a mapping.
inline const Value* find_member(const Value& mapping, std::string_view key) {
  for (const MapEntry& entry : mapping.entries)
    if (entry.key.is_string() && entry.key.text == key) return &entry.value;
  return nullptr;
}
inline Value* find_member(Value& mapping, std::string_view key) {
  return const_cast<Value*>(find_member(std::as_const(mapping), key));
}

inline Value Value::null_value() {
  return {};
}
inline Value Value::boolean_value(bool b) {
  Value v;
  v.kind = ValueKind::Bool;
  v.boolean = b;
  return v;
}
inline Value Value::int_value(int64_t i) {
  Value v;
  v.kind = ValueKind::Int;
  v.integer = i;
  return v;
}
inline Value Value::unsigned_value(uint64_t u) {
  Value v;
  if (u > static_cast<uint64_t>(INT64_MAX)) {
    v.kind = ValueKind::UInt;
    v.unsigned_integer = u;
  } else {
    v.kind = ValueKind::Int;
    v.integer = static_cast<int64_t>(u);
  }
  return v;
}
inline Value Value::float_value(double d) {
  Value v;
  v.kind = ValueKind::Float;
  v.number = d;
  return v;
}
inline Value Value::string_value(std::string s) {
  Value v;
  v.kind = ValueKind::String;
  v.text = std::move(s);
  return v;
}
inline Value Value::sequence_value() {
  Value v;
  v.kind = ValueKind::Sequence;
  return v;
}
inline Value Value::mapping_value() {
  Value v;
  v.kind = ValueKind::Mapping;
  return v;
}

// The scalar contents of two values of one kind (NaN equal to NaN); a text,
// as `text_of` gives it, for every kind that is no number, boolean or null.
// Generic over the node so that flat YAML nodes compare by the same rules.
template <class Node, class TextOf>
bool same_scalar_contents(const Node& a, const Node& b, TextOf&& text_of) {
  switch (a.kind) {
    case ValueKind::Null:
      return true;
    case ValueKind::Bool:
      return a.boolean == b.boolean;
    case ValueKind::Int:
      return a.integer == b.integer;
    case ValueKind::UInt:
      return a.unsigned_integer == b.unsigned_integer;
    case ValueKind::Float:
      return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
    default:
      return text_of(a) == text_of(b);
  }
}

inline bool same_scalar_contents(const Value& a, const Value& b) {
  return same_scalar_contents(a, b, [](const Value& v) -> std::string_view { return v.text; });
}

}  // namespace brackwell
