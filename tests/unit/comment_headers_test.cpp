/*
 * Follows a spec header from a single line to a claim on a file. A line yields its raw value, and
 * such a value is matched against the known ids. Scanning looks for a header in the opening lines
 * of a text, and collecting goes over several sources to give sorted claims.
 */
#include <gtest/gtest.h>

#include "core/index/package_sources.h"

namespace brackwell {
namespace {

// An empty value and no value differ: a header with nothing after the colon is still a header,
// while a doc comment marker or a lower-case "spec" makes the line no header.
TEST(CommentHeaders, HeaderLineValue) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> value;
  };
  const Case cases[] = {
      {"// Spec: 012-x", "012-x"},
      {"  \t//   Spec:\t012-x  ", "012-x"},
      {"# Spec: specs/012-x/spec.md", "specs/012-x/spec.md"},
      {"Spec: 012-x", "012-x"},
      {"\u3000// Spec: 012-x\u00a0", "012-x"},  // Unicode white space on both sides
      {"//Spec:", ""},
      {"// spec: 012-x", std::nullopt},
      {"/// Spec: 012-x", std::nullopt},
      {"//! Spec: 012-x", std::nullopt},
      {"#! Spec: 012-x", std::nullopt},
      {"/* Spec: 012-x */", std::nullopt},
      {"-- Spec: 012-x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_spec_header_line(c.line), c.value) << c.line;
}

TEST(CommentHeaders, ReferenceNamesAnIdExactly) {
  const SpecIdSet ids = {"012-x", "013-y", "spec.md"};
  struct Case {
    std::string_view reference;
    std::optional<std::string> id;
  };
  // "spec.md" is itself an id here, so 012-x/spec.md/spec.md loses one trailing spec.md and the
  // last segment left still names an id. A trailing slash leaves an empty last segment, which
  // names nothing.
  const Case cases[] = {
      {"012-x", "012-x"},
      {"specs/012-x", "012-x"},
      {"specs/012-x/spec.md", "012-x"},
      {"a/b/013-y/spec.md", "013-y"},
      {"012", std::nullopt},  // no ordinal matching
      {"specs/012-x/", std::nullopt},
      {"012-x/spec.md/spec.md", "spec.md"},  // one trailing spec.md goes
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_header_spec(c.reference, ids), c.id) << c.reference;
}

// The filler lines are comments ending in CR LF, not blank, and their count is the number of lines
// before the header.
std::string lines_then(size_t blank_lines, std::string_view header) {
  std::string text;
  for (size_t i = 0; i < blank_lines; ++i) text += "// line\r\n";
  return text + std::string(header) + "\nfn main() {}\n";
}

TEST(CommentHeaders, FirstHeaderWithinSixteenLinesDecides) {
  const SpecIdSet ids = {"049-x", "050-y"};
  EXPECT_EQ(scan_comment_header(lines_then(4, "// Spec: specs/049-x/spec.md"), ids), "049-x");
  EXPECT_EQ(scan_comment_header(lines_then(15, "# Spec: 049-x\r"), ids), "049-x");  // line 16
  EXPECT_EQ(scan_comment_header(lines_then(16, "// Spec: 049-x"), ids), std::nullopt);
  // A header naming an unknown id ends the scan without a result; the valid one below it is not
  // tried.
  EXPECT_EQ(scan_comment_header("// Spec: 077-gone\n// Spec: 049-x\n", ids), std::nullopt);
  EXPECT_EQ(scan_comment_header("//! Spec: 049-x\n// Spec: 050-y", ids), "050-y");
  EXPECT_EQ(scan_comment_header("", ids), std::nullopt);
}

TEST(CommentHeaders, ClaimsSortedAndOnce) {
  const SpecIdSet ids = {"049-x"};
  const std::vector<PackageSourceFile> sources = {{"b.rs", "// Spec: 049-x\n"},
                                                  {"a.ts", "// Spec: 049-x\n"},
                                                  {"a.ts", "# Spec: 049-x\n"},
                                                  {"c.rs", "fn x() {}\n"}};
  EXPECT_EQ(collect_header_claims(sources, ids),
            (std::vector<HeaderClaim>{{"a.ts", "049-x"}, {"b.rs", "049-x"}}));
}

}  // namespace
}  // namespace brackwell
