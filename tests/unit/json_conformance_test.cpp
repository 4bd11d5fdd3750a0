// The public JSON parsing suite: every y_ file is accepted, every n_ file is
// refused, and each implementation-defined i_ file has the outcome pinned
// below.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/support/json_reader.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// true: accepted.
const std::map<std::string, bool>& implementation_defined() {
  static const std::map<std::string, bool> outcomes = {
      // Floats: underflow reads as the nearest value (0); overflow is refused.
      {"i_number_double_huge_neg_exp.json", true},
      {"i_number_real_underflow.json", true},
      {"i_number_huge_exp.json", false},
      {"i_number_neg_int_huge_exp.json", false},
      {"i_number_pos_double_huge_exp.json", false},
      {"i_number_real_neg_overflow.json", false},
      {"i_number_real_pos_overflow.json", false},
      // Integers beyond 64 bits become floats rather than wrap or fail.
      {"i_number_too_big_neg_int.json", true},
      {"i_number_too_big_pos_int.json", true},
      {"i_number_very_big_negative_int.json", true},
      // Unpaired surrogates in \u escapes are refused.
      {"i_object_key_lone_2nd_surrogate.json", false},
      {"i_string_1st_surrogate_but_2nd_missing.json", false},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", false},
      {"i_string_incomplete_surrogate_and_escape_valid.json", false},
      {"i_string_incomplete_surrogate_pair.json", false},
      {"i_string_incomplete_surrogates_escape_valid.json", false},
      {"i_string_invalid_lonely_surrogate.json", false},
      {"i_string_invalid_surrogate.json", false},
      {"i_string_inverted_surrogates_U+1D11E.json", false},
      {"i_string_lone_second_surrogate.json", false},
      // Text must be UTF-8: invalid, overlong, surrogate and out-of-range
      // sequences, Latin-1 and UTF-16 are refused.
      {"i_string_UTF-16LE_with_BOM.json", false},
      {"i_string_UTF-8_invalid_sequence.json", false},
      {"i_string_UTF8_surrogate_U+D800.json", false},
      {"i_string_invalid_utf-8.json", false},
      {"i_string_iso_latin_1.json", false},
      {"i_string_lone_utf8_continuation_byte.json", false},
      {"i_string_not_in_unicode_range.json", false},
      {"i_string_overlong_sequence_2_bytes.json", false},
      {"i_string_overlong_sequence_6_bytes.json", false},
      {"i_string_overlong_sequence_6_bytes_null.json", false},
      {"i_string_truncated-utf-8.json", false},
      {"i_string_utf16BE_no_BOM.json", false},
      {"i_string_utf16LE_no_BOM.json", false},
      // Nesting stops at the 128th level.
      {"i_structure_500_nested_arrays.json", false},
      // A byte-order mark is not JSON white space.
      {"i_structure_UTF-8_BOM_empty_object.json", false},
  };
  return outcomes;
}

TEST(JsonConformance, ParsingSuite) {
  fs::path dir = testing::conformance_dir() / "json-test-suite" / "test_parsing";
  if (testing::conformance_dir().empty() || !fs::is_directory(dir))
    GTEST_SKIP() << "the JSON test suite is not on this machine";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  size_t seen_implementation_defined = 0;
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    const std::string text = read_file(path);
    Value tree;
    ReadStatus as_tree = parse_json_document(text, tree);
    nlohmann::json json;
    ReadStatus as_json = parse_json_document(text, json);
    EXPECT_EQ(as_tree.ok(), as_json.ok()) << name;
    bool expected = false;
    if (name.starts_with("y_")) {
      expected = true;
    } else if (name.starts_with("n_")) {
      expected = false;
    } else if (name.starts_with("i_")) {
      auto found = implementation_defined().find(name);
      ASSERT_NE(found, implementation_defined().end()) << name << " has no pinned outcome";
      expected = found->second;
      ++seen_implementation_defined;
    } else {
      continue;
    }
    EXPECT_EQ(as_tree.ok(), expected) << name << ": " << as_tree.message();
    // Where both accept, the values agree with the library's own parser.
    if (as_json.ok() && expected) {
      try {
        EXPECT_EQ(json, nlohmann::json::parse(text)) << name;
      } catch (const nlohmann::json::exception&) {
      }
    }
  }
  EXPECT_EQ(seen_implementation_defined, implementation_defined().size());
}

}  // namespace
}  // namespace brackwell
