#pragma once
// One-line outcomes of typed reads, for table tests: "ok" or the error text.

#include <string>
#include <string_view>

#include "core/support/record_reader.h"
#include "core/support/yaml_loader.h"

namespace brackwell::testing {

// Loads `yaml` and reads it as T; a load failure is reported with "load: ".
template <class T>
ReadResult<T> read_yaml_text(std::string_view yaml) {
  Value node;
  if (auto s = load_yaml(yaml, node); !s) return ReadResult<T>::failure("load: " + s.message());
  return read_yaml_value<T>(node);
}

template <class T>
std::string yaml_outcome(std::string_view yaml) {
  auto r = read_yaml_text<T>(yaml);
  return r ? "ok" : r.error();
}

template <class T>
std::string json_outcome(std::string_view json) {
  auto r = read_json_text<T>(json);
  return r ? "ok" : r.error();
}

// The error text without the JSON reader's " at line {} column {}".
inline std::string without_position(std::string text) {
  auto at = text.rfind(" at line ");
  if (at != std::string::npos) text.resize(at);
  return text;
}

template <class T>
std::string json_message(std::string_view json) {
  return without_position(json_outcome<T>(json));
}

}  // namespace brackwell::testing
