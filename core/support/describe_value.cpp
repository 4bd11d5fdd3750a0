/*
 * Builds the phrase that names a document node in an error message. describe_value chooses by the
 * node's kind and passes scalars to the helper for their type, so a scalar's content is quoted
 * while a sequence or map is only named. Both integer helpers give the same wording, so a reader
 * of the message cannot tell signed from unsigned.
 */
#include "core/support/describe_value.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/text.h"

namespace brackwell {

std::string format_float(double value) {
  // NaN and the infinities must be caught before dump(), because the JSON library writes a
  // non-finite number as null.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The writer's own formatting, so that a message and a written document
  // never show one number in two ways.
  return nlohmann::json(value).dump();
}

std::string describe_string(std::string_view text) {
  std::string out = "string \"";
  out += escape_quoted(text);
  out += '"';
  return out;
}

std::string describe_float(double value) {
  return fmt::format("floating point `{}`", format_float(value));
}

std::string describe_signed(int64_t value) {
  return fmt::format("integer `{}`", value);
}
std::string describe_unsigned(uint64_t value) {
  return fmt::format("integer `{}`", value);
}
std::string describe_bool(bool value) {
  return value ? "boolean `true`" : "boolean `false`";
}

std::string_view describe_null(Flavour flavour) {
  return flavour == Flavour::Json ? "null" : "unit value";
}

std::string describe_value(const Value& value, Flavour flavour, bool look_through_tag) {
  // The tag wins over the kind: a tagged 5 is "enum", and becomes "integer `5`" only with
  // look_through_tag set.
  if (value.tag && !look_through_tag) return "enum";
  switch (value.kind) {
    case ValueKind::Null:
      return std::string(describe_null(flavour));
    case ValueKind::Bool:
      return describe_bool(value.boolean);
    case ValueKind::Int:
      return describe_signed(value.integer);
    case ValueKind::UInt:
      return describe_unsigned(value.unsigned_integer);
    case ValueKind::Float:
      return describe_float(value.number);
    case ValueKind::String:
    case ValueKind::DateTime:
      return describe_string(value.text);
    case ValueKind::Sequence:
      return "sequence";
    case ValueKind::Mapping:
      return "map";
  }
  return "map";
}

}  // namespace brackwell
