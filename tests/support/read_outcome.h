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

// A text loaded both ways the typed reader takes YAML, as a value and as a
// flat document; the two loads must agree.
struct LoadedYaml {
  Value value;
  YamlDocument document;
  ReadStatus status;
};

inline LoadedYaml load_yaml_both_ways(std::string_view yaml) {
  LoadedYaml out;
  out.status = load_yaml(yaml, out.value);
  ReadStatus flat = load_yaml_document(yaml, out.document);
  EXPECT_EQ(out.status.ok(), flat.ok()) << yaml;
  if (!out.status && !flat) {
    EXPECT_EQ(out.status.message(), flat.message()) << yaml;
  }
  return out;
}

// Reads a loaded text as T from its value, and from its flat document, which
// must give the same outcome (and an equal value, when values compare).
template <class T, class R = DefaultReader>
ReadResult<T> read_both_ways(const LoadedYaml& loaded, std::string_view yaml, R reader = {}) {
  ReadResult<T> from_value = read_yaml_value<T>(loaded.value, reader);
  ReadResult<T> flat = read_yaml_document<T>(loaded.document, reader);
  EXPECT_EQ(from_value.ok(), flat.ok()) << yaml;
  if (!from_value.ok()) {
    EXPECT_EQ(from_value.error(), flat.error()) << yaml;
  } else if constexpr (kComparable<T>) {
    EXPECT_TRUE(*from_value == *flat) << yaml;
  }
  return from_value;
}

// Loads `yaml` and reads it as T, both ways; a load failure is reported
// with "load: ".
template <class T, class R = DefaultReader>
ReadResult<T> read_yaml_text(std::string_view yaml, R reader = {}) {
  LoadedYaml loaded = load_yaml_both_ways(yaml);
  if (!loaded.status) return ReadResult<T>::failure("load: " + loaded.status.message());
  return read_both_ways<T>(loaded, yaml, reader);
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
