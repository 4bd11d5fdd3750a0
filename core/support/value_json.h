#pragma once
// Loaded TOML and YAML values as JSON values, for texts that must depend
// only on content: neither conversion fails.

#include <string>

#include <nlohmann/json.hpp>

#include "core/support/value.h"

namespace brackwell {

// Tables become objects under their keys; a date-time becomes its canonical
// text; an infinite or NaN float becomes null.
nlohmann::json toml_to_json_value(const Value& value);

// Mapping keys through render_yaml_key (the later of two equal renderings
// wins); a tagged value becomes {"!tag": tag, "!val": inner}; an infinite
// or NaN float becomes null.
nlohmann::json yaml_to_json_value(const Value& value);

// "s:" and the text for an untagged string key; "y:" and the compact JSON
// of the converted key for any other, so 1 and "1" never collide.
std::string render_yaml_key(const Value& key);

}  // namespace brackwell
