// Cutting a spec.md into its frontmatter block and its body.

#include <gtest/gtest.h>

#include <string>

#include "core/spec/frontmatter_split.h"

namespace brackwell {
namespace {

struct SplitCase {
  std::string text;
  std::string yaml;
  std::string body;
};

TEST(FrontmatterSplit, CutsBlockAndBody) {
  const SplitCase cases[] = {
      {"---\na: 1\n---\nbody\n", "a: 1\n", "body\n"},
      // A byte-order mark before the opening line is dropped.
      {"\xEF\xBB\xBF---\na: 1\n---\n", "a: 1\n", ""},
      // Trailing blanks and a tab after the delimiter still delimit.
      {"---  \t\na: 1\n--- \nb\n", "a: 1\n", "b\n"},
      // CRLF line ends come out as LF; a lone CR stays inside its line.
      {"---\r\na: 1\r\nb: x\ry\r\n---\r\nline\r\n", "a: 1\nb: x\ry\n", "line\n"},
      // A body without a final break gains one; nothing after the block is empty.
      {"---\na: 1\n---\ntext", "a: 1\n", "text\n"},
      {"---\na: 1\n---", "a: 1\n", ""},
      // In the body too only a CR before LF goes; one ending the text stays.
      {"---\n---\na\r\r\nb\rc\r\n\r\nd\r", "", "a\r\nb\rc\n\nd\r\n"},
      // Only the first delimiter closes; later ones belong to the body.
      {"---\na: 1\n---\nb: 2\n---\nc\n", "a: 1\n", "b: 2\n---\nc\n"},
      // An empty block splits; the YAML load refuses it later.
      {"---\n---\n", "", ""},
      // Trailing white space inside the block is kept.
      {"---\na: 1  \n---\n", "a: 1  \n", ""},
      // A mark elsewhere is ordinary text.
      {"---\na: \xEF\xBB\xBFx\n---\n", "a: \xEF\xBB\xBFx\n", ""},
  };
  for (const auto& c : cases) {
    auto split = split_frontmatter(c.text);
    ASSERT_TRUE(split) << c.text;
    EXPECT_EQ(split->yaml, c.yaml) << c.text;
    EXPECT_EQ(split->body, c.body) << c.text;
  }
}

// The parts as written, for readers that normalise only when they must.
TEST(FrontmatterSplit, LocatesThePartsInPlace) {
  const std::string text = "\xEF\xBB\xBF---\r\na: 1\r\n---  \r\nline\r\n";
  auto parts = locate_frontmatter(text);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->block, "a: 1\r\n");
  EXPECT_EQ(parts->body, "line\r\n");
  EXPECT_EQ(parts->body.data(), text.data() + text.size() - 6);
  EXPECT_EQ(locate_frontmatter("---\n---")->body, "");
  EXPECT_EQ(locate_frontmatter("---\n").error().message(), kUnterminatedFrontmatter);
}

TEST(FrontmatterSplit, RefusesMissingDelimiters) {
  const std::string open = std::string(kNoFrontmatterBlock);
  const std::string close = std::string(kUnterminatedFrontmatter);
  const std::pair<std::string, std::string> cases[] = {
      {"", open},
      {"title: x\n---\n", open},
      {" ---\na: 1\n---\n", open},   // leading blank: no delimiter
      {"----\na: 1\n---\n", open},   // four hyphens
      {"---\ra: 1\r---\r", open},    // lone CRs make one line
      {"\n---\na: 1\n---\n", open},  // the first line must be the delimiter
      {"---\na: 1\n", close},
      {"---\n", close},
      {"---", close},
      {"---\na: 1\n ---\n", close},
  };
  for (const auto& [text, message] : cases) {
    auto split = split_frontmatter(text);
    ASSERT_FALSE(split) << text;
    EXPECT_EQ(split.error().kind(), ErrorKind::Parse);
    EXPECT_EQ(split.error().message(), message) << text;
  }
}

}  // namespace
}  // namespace brackwell
