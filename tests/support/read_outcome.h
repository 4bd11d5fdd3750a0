#pragma once
// Table-test outcomes of typed reads straight from YAML text; the shared
// helpers live in reading.h.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/loaded_values.h"
#include "tests/support/reading.h"

namespace brackwell::testing {

// One row of a reading table: the input text and the outcome expected of it.
struct ReadCase {
  std::string text;
  std::string outcome;
};

// Loads `yaml` and reads it as T; a load failure is reported with "load: ".
// The same text read from its flat document must give the same outcome.
template <class T>
ReadResult<T> read_yaml_text(std::string_view yaml) {
  Value node;
  if (auto s = load_yaml(yaml, node); !s) return ReadResult<T>::failure("load: " + s.message());
  ReadResult<T> loaded = read_yaml_value<T>(node);
  YamlDocument document;
  EXPECT_TRUE(load_yaml_document(yaml, document)) << yaml;
  ReadResult<T> flat = read_yaml_document<T>(document);
  EXPECT_EQ(loaded.ok(), flat.ok()) << yaml;
  if (!loaded.ok()) {
    EXPECT_EQ(loaded.error(), flat.error()) << yaml;
  } else if constexpr (kComparable<T>) {
    EXPECT_TRUE(*loaded == *flat) << yaml;
  }
  return loaded;
}

template <class T>
std::string yaml_outcome(std::string_view yaml) {
  auto r = read_yaml_text<T>(yaml);
  return r ? "ok" : r.error();
}

template <class T>
std::string json_message(std::string_view json) {
  return without_position(json_outcome<T>(json));
}

// Writes `value`, expects the compact text, and reads the indented text back
// to an equal value.
template <class T, class W>
void expect_round_trip(const T& value, W write, std::string_view compact) {
  Json written = write(value);
  EXPECT_EQ(written.dump(), compact);
  auto back = read_json_text<T>(written.dump(2));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, value) << compact;
}

}  // namespace brackwell::testing
