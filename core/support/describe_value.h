#pragma once
// How reading errors name the node they met ("integer `5`", "map", ...), and
// the one text form of a floating-point number that the whole system uses.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/support/value.h"

namespace brackwell {

// Where a node came from decides how a null is named: "null" in JSON
// documents, "unit value" in YAML.
enum class Flavour : uint8_t { Json, Yaml };

// The system's float text: shortest round-trip digits as the canonical JSON
// writer prints them ("0.5", "1.0", "1e+16"); "inf", "-inf" and "NaN" for the
// values JSON cannot hold.
std::string format_float(double value);

std::string describe_string(std::string_view text);  // string "…" with escapes
std::string describe_float(double value);            // floating point `…`
std::string describe_signed(int64_t value);          // integer `…`
std::string describe_unsigned(uint64_t value);
std::string describe_bool(bool value);
std::string_view describe_null(Flavour flavour);

// A node as met; a YAML tag of its own makes it "enum" unless the caller has
// already looked through the tag.
std::string describe_value(const Value& value, Flavour flavour, bool look_through_tag = false);

}  // namespace brackwell
