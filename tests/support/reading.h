#pragma once
// Helpers for table tests of typed readers: the outcome of one read as text
// ("ok" or the message), and YAML-side nodes built from JSON text with the
// few things JSON cannot spell (tags, keys that are not texts).

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/json_reader.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"
#include "core/support/value.h"
#include "core/support/yaml_loader.h"

namespace brackwell::testing {

// The message without the JSON reader's " at line {} column {}".
inline std::string without_position(std::string message) {
  size_t at = message.rfind(" at line ");
  if (at != std::string::npos) message.resize(at);
  return message;
}

template <class T>
std::string json_outcome(std::string_view text) {
  ReadResult<T> result = read_json_text<T>(text);
  return result ? std::string("ok") : result.error();
}

// A JSON value tree, read by our reader from its text.
inline Json json_value(std::string_view text) {
  Json out;
  if (auto s = parse_json_document(text, out); !s) throw std::invalid_argument(s.message());
  return out;
}

// A loaded value, as the YAML loader would build it from the same data.
inline Value node(std::string_view json) {
  Value out;
  if (auto s = parse_json_document(json, out); !s) throw std::invalid_argument(s.message());
  return out;
}

// A loaded YAML value, as a frontmatter block gives it.
inline Value yaml(std::string_view text) {
  Value out;
  if (auto s = load_yaml(text, out); !s) throw std::invalid_argument(s.message());
  return out;
}

inline Value with_tag(Value v, std::string tag) {
  v.tag = std::move(tag);
  return v;
}

// A mapping whose keys may be any node (integer keys, tagged keys).
inline Value mapping(std::vector<std::pair<Value, Value>> entries) {
  Value out = Value::mapping_value();
  for (auto& [key, value] : entries)
    out.entries.push_back(MapEntry{std::move(key), std::move(value)});
  return out;
}

inline Value text(std::string s) {
  return Value::string_value(std::move(s));
}

template <class T>
std::string yaml_outcome(const Value& v) {
  ReadResult<T> result = read_yaml_value<T>(v);
  return result ? std::string("ok") : result.error();
}

template <class T>
std::string held_outcome(const Value& v, Flavour flavour) {
  ReadResult<T> result = read_held_value<T>(v, flavour);
  return result ? std::string("ok") : result.error();
}

}  // namespace brackwell::testing
