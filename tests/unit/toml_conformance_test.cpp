// The public TOML suite: every file that applies to TOML 1.1.0 is one test.
// Valid files must give the expected tagged JSON; invalid ones must be refused.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/toml_parser.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// An unset conformance directory comes back as an empty path. Joining onto it would give the
// relative path "toml-test/tests", which depends on where the binary is started.
fs::path suite_dir() {
  fs::path dir = testing::conformance_dir();
  if (dir.empty()) return {};
  return dir / "toml-test" / "tests";
}

// Reads the case names from the suite's own list instead of walking the directory, so the list
// decides what applies. If it cannot be opened, the first getline fails and no names are
// collected.
std::vector<std::string> suite_cases() {
  std::vector<std::string> cases;
  fs::path dir = suite_dir();
  std::ifstream list(dir / "files-toml-1.1.0");
  std::string line;
  while (std::getline(list, line)) {
    // Lines that name other files are passed over. The five characters of ".toml" are cut, so
    // "valid/x.toml" becomes "valid/x", a stem that serves for both the TOML file and its JSON.
    if (line.ends_with(".toml")) cases.push_back(line.substr(0, line.size() - 5));
  }
  if (cases.empty()) cases.push_back("");  // one case that skips
  return cases;
}

std::string read_file(const fs::path& path) {
  // Binary mode keeps line endings as they are on disk, which matters because the parser is being
  // tested on them. A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Containers become plain JSON arrays and objects, and each known scalar becomes an object of two
// strings, its type and its value. Floats on the expected side also pass through here, so both
// sides share one text form.
json tagged(const Value& value) {
  switch (value.kind) {
    case ValueKind::Mapping: {
      json out = json::object();
      for (const MapEntry& entry : value.entries) out[entry.key.text] = tagged(entry.value);
      return out;
    }
    case ValueKind::Sequence: {
      json out = json::array();
      for (const Value& item : value.items) out.push_back(tagged(item));
      return out;
    }
    case ValueKind::String:
      return {{"type", "string"}, {"value", value.text}};
    case ValueKind::Int:
      return {{"type", "integer"}, {"value", std::to_string(value.integer)}};
    case ValueKind::Float: {
      std::string text;
      // NaN never equals itself, so it is compared as text. The sign of a NaN is dropped here,
      // since printf may print it.
      if (std::isnan(value.number)) {
        text = "nan";
      } else if (std::isinf(value.number)) {
        text = value.number < 0 ? "-inf" : "inf";
      } else {
        // Seventeen significant digits tell any two doubles apart, so equal text means equal
        // value: 0.1 prints as 0.10000000000000001 on both sides. The longest output, such as
        // -1.7976931348623157e+308, is 24 characters.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.number);
        text = buffer;
      }
      return {{"type", "float"}, {"value", text}};
    }
    case ValueKind::Bool:
      return {{"type", "bool"}, {"value", value.boolean ? "true" : "false"}};
    case ValueKind::DateTime: {
      // Indexed by the numeric value of datetime_kind, so this order must follow the enumerators
      // of its type.
      static constexpr const char* kTypes[] = {"datetime", "datetime-local", "date-local",
                                               "time-local"};
      return {{"type", kTypes[static_cast<int>(value.datetime_kind)]},
              {"value", canonical_toml_datetime(value.text)}};
    }
    // Without a value member this object cannot equal an expected scalar, so an unforeseen kind
    // shows up as a mismatch.
    default:
      return {{"type", "unexpected"}};
  }
}

// The expected document with its scalar values brought to our forms.
json normalise_expected(const json& expected) {
  if (expected.is_array()) {
    json out = json::array();
    for (const json& item : expected) out.push_back(normalise_expected(item));
    return out;
  }
  // A scalar is an object with exactly these two members, both strings. A TOML table with keys
  // named type and value is not mistaken for one, because there the two members are themselves
  // tagged objects.
  if (expected.is_object() && expected.size() == 2 && expected.contains("type") &&
      expected.contains("value") && expected["type"].is_string() && expected["value"].is_string()) {
    std::string type = expected["type"];
    std::string text = expected["value"];
    // Going through a number removes spelling differences such as a leading plus: "+99" becomes
    // "99".
    if (type == "integer") return {{"type", type}, {"value", std::to_string(std::stoll(text))}};
    if (type == "float") {
      Value value;
      value.kind = ValueKind::Float;
      value.number = text == "nan" || text == "+nan" || text == "-nan" ? NAN
                     : text == "inf" || text == "+inf"                 ? INFINITY
                     : text == "-inf"                                  ? -INFINITY
                                      : std::strtod(text.c_str(), nullptr);
      // Reusing tagged gives the float the same digits as the parsed side, so "3e2" becomes "300".
      return tagged(value);
    }
    if (type.starts_with("date") || type.starts_with("time"))
      return {{"type", type}, {"value", canonical_toml_datetime(text)}};
    return expected;
  }
  json out = json::object();
  for (const auto& [key, item] : expected.items()) out[key] = normalise_expected(item);
  return out;
}

class TomlSuite : public ::testing::TestWithParam<std::string> {};

TEST_P(TomlSuite, Case) {
  const std::string& name = GetParam();
  if (name.empty()) GTEST_SKIP() << "the TOML conformance suite is not on this machine";
  // The extensions are appended as text, so a dot inside a case name survives.
  fs::path base = suite_dir() / name;
  std::string text = read_file(base.string() + ".toml");
  TomlDocument document = parse_toml(text);
  if (name.starts_with("invalid/")) {
    EXPECT_FALSE(document.ok()) << "accepted an invalid document:\n" << text;
    return;
  }
  // Stops here on a refusal, because the root is compared below. The message reads document.error,
  // which is evaluated only when the assertion fails.
  ASSERT_TRUE(document.ok()) << document.error->message << " at " << document.error->start.line
                             << ":" << document.error->start.column << "\n"
                             << text;
  json expected = normalise_expected(json::parse(read_file(base.string() + ".json")));
  EXPECT_EQ(tagged(document.root), expected) << text;
}

// GoogleTest needs non-empty, unique names without punctuation, so "valid/a-b" becomes
// "valid_a_b". Two paths that differ only in punctuation would collide.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  if (info.param.empty()) return "absent";
  std::string name;
  for (char c : info.param) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

// The list is read while tests are being registered, before any of them runs.
INSTANTIATE_TEST_SUITE_P(Files, TomlSuite, ::testing::ValuesIn(suite_cases()), case_name);

}  // namespace
}  // namespace brackwell
