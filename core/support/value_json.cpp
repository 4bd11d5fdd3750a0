/*
 * Converts loaded values to JSON through one recursive template, instantiated once for TOML and
 * once for YAML. The YAML form also wraps tagged values and turns keys of any kind into text, for
 * which render_yaml_key calls back into the same conversion.
 */
#include "core/support/value_json.h"

#include <cmath>

#include "core/support/toml_parser.h"

namespace brackwell {
using nlohmann::json;

namespace {

json number_of(const Value& value) {
  switch (value.kind) {
    case ValueKind::Int:
      if (value.integer < 0) return json(value.integer);
      // Int 5 is stored as unsigned, the number type a UInt gets too; only negative integers stay
      // signed.
      return json(static_cast<uint64_t>(value.integer));
    case ValueKind::UInt:
      return json(value.unsigned_integer);
    default:
      if (!std::isfinite(value.number)) return json(nullptr);
      return json(value.number);
  }
}

// The conversion both kinds share; YAML adds tags and renders its keys.
// `untagged`: the value's own tag is already accounted for.
template <bool Yaml>
json convert(const Value& value, bool untagged = false) {
  if constexpr (Yaml) {
    if (value.is_tagged() && !untagged) {
      const std::string& tag = *value.tag;
      // Gives the tag a leading "!" where it lacks one: "custom" becomes "!custom", "!custom"
      // stays as it is, and a bare "!" becomes "!!".
      std::string text = tag == "!" ? "!!" : tag.starts_with('!') ? tag : "!" + tag;
      // Passing true stops the same tag from being wrapped again without end. Items and entries
      // below start from the default false, so their own tags are still wrapped.
      return json{{"!tag", std::move(text)}, {"!val", convert<true>(value, true)}};
    }
  }
  switch (value.kind) {
    case ValueKind::Null:
      return json(nullptr);
    case ValueKind::Bool:
      return json(value.boolean);
    case ValueKind::Int:
    case ValueKind::UInt:
    case ValueKind::Float:
      return number_of(value);
    case ValueKind::String:
      return json(value.text);
    case ValueKind::DateTime:
      return json(canonical_toml_datetime(value.text));
    case ValueKind::Sequence: {
      json out = json::array();
      for (const Value& item : value.items) out.push_back(convert<Yaml>(item));
      return out;
    }
    case ValueKind::Mapping: {
      json out = json::object();
      for (const MapEntry& entry : value.entries) {
        if constexpr (Yaml) {
          out[render_yaml_key(entry.key)] = convert<true>(entry.value);
        } else {
          out[entry.key.text] = convert<false>(entry.value);
        }
      }
      return out;
    }
  }
  return json(nullptr);
}

}  // namespace

json toml_to_json_value(const Value& value) {
  return convert<false>(value);
}

json yaml_to_json_value(const Value& value) {
  return convert<true>(value);
}

std::string render_yaml_key(const Value& key) {
  // A tagged string goes the other way, so its tag stays part of the key.
  if (key.is_string() && !key.is_tagged()) return "s:" + key.text;
  // With the replace handler, invalid UTF-8 in a key is substituted in the dump; the strict
  // default would throw.
  return "y:" + yaml_to_json_value(key).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace brackwell
