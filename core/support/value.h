#pragma once
// The loaded-value model: what the JSON, YAML and TOML readers build and the
// typed-record reader consumes. Mappings keep their entries in document order,
// duplicates included, so that readers can report them.

#include <cstdint>
#include <optional>
#include <string>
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
  Int,       // fits in int64_t
  UInt,      // above INT64_MAX, fits in uint64_t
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
  std::optional<std::string> tag;  // YAML tag as written, if any
  uint8_t flags = 0;
  Mark start;
  Mark end;

  bool is_null() const { return kind == ValueKind::Null; }
  bool is_string() const { return kind == ValueKind::String; }
  bool is_mapping() const { return kind == ValueKind::Mapping; }
  bool is_sequence() const { return kind == ValueKind::Sequence; }
};

struct MapEntry {
  Value key;
  Value value;
};

}  // namespace brackwell
