#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "core/support/glob.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

bool glob_matches(std::string_view pattern, std::string_view path, bool literal_separator = true) {
  auto glob = GlobPattern::compile(pattern);
  EXPECT_TRUE(glob.has_value()) << pattern << ": " << glob.error();
  return glob && glob->matches(path, literal_separator);
}

TEST(Glob, WholePathMatching) {
  struct Case {
    std::string_view pattern, path;
    bool expected;
  };
  const Case cases[] = {
      {"*.md", "a.md", true},
      {"*.md", ".hidden.md", true},
      {"*.md", "docs/a.md", false},
      {"*.MD", "a.md", false},
      {"?.rs", "é.rs", true},
      {"?.rs", "ab.rs", false},
      {"a?c", "a/c", false},
      {"[abc].txt", "b.txt", true},
      {"[!abc].txt", "b.txt", false},
      {"[!abc].txt", "d.txt", true},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[é-ë]", "ê", true},
      {"docs/**/*.md", "docs/a.md", true},
      {"docs/**/*.md", "docs/x/y/a.md", true},
      {"docs/**/*.md", "docsx/a.md", false},
      {"**/spec.md", "spec.md", true},
      {"**/spec.md", "specs/001-a/spec.md", true},
      {"**/spec.md", "xspec.md", false},
      {"docs/**", "docs", true},
      {"docs/**", "docs/a/b", true},
      {"docs/**", "docsa", false},
      {"**", "a/b/c", true},
      {"**/**", "a", true},
      {"a/**/**/b", "a/b", true},
      {"/abs/*", "/abs/x", true},
      {"/abs/*", "abs/x", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glob_matches(c.pattern, c.path), c.expected) << c.pattern << " vs " << c.path;
}

TEST(Glob, StarMayCrossSeparatorsWhenAsked) {
  EXPECT_FALSE(glob_matches("vendor/*", "vendor/a/b.rs"));
  EXPECT_TRUE(glob_matches("vendor/*", "vendor/a/b.rs", false));
  EXPECT_TRUE(glob_matches("*.lock", "deep/dir/Cargo.lock", false));
  EXPECT_TRUE(glob_matches("a?b", "a/b", false));
}

TEST(Glob, InvalidPatternsSayWhy) {
  for (std::string_view pattern : {"a**", "**b/c", "x/***", "[abc", "a/[!", "[]"}) {
    auto glob = GlobPattern::compile(pattern);
    ASSERT_FALSE(glob.has_value()) << pattern;
    EXPECT_FALSE(glob.error().empty());
  }
  EXPECT_EQ(GlobPattern::compile("src/a**").error(),
            "`**` must be a whole path component in 'a**'");
  EXPECT_EQ(GlobPattern::compile("[ab").error(),
            "the character class opened by `[` in '[ab' is never closed");
  EXPECT_TRUE(expand_glob("/", "[ab").empty());
}

std::vector<std::string> relative_matches(const TempDir& dir, std::string_view pattern) {
  std::vector<std::string> out;
  for (const fs::path& path : expand_glob(dir.path(), pattern))
    out.push_back(path.lexically_relative(dir.path()).generic_string());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(Glob, ExpandsOverTheFileSystem) {
  TempDir dir;
  dir.write("docs/a.md", "");
  dir.write("docs/.hidden.md", "");
  dir.write("docs/sub/b.md", "");
  dir.write("docs/sub/c.txt", "");
  dir.write(".github/workflows/ci.yml", "");
  // A link back up the tree: "**" must not loop through it.
  fs::create_directory_symlink(dir.path() / "docs", dir.path() / "docs/sub/loop");

  using V = std::vector<std::string>;
  EXPECT_EQ(relative_matches(dir, "docs/*.md"), (V{"docs/.hidden.md", "docs/a.md"}));
  EXPECT_EQ(relative_matches(dir, "docs/**/*.md"),
            (V{"docs/.hidden.md", "docs/a.md", "docs/sub/b.md"}));
  EXPECT_EQ(relative_matches(dir, "**/*.yml"), (V{".github/workflows/ci.yml"}));
  // A trailing "**" names directories only.
  EXPECT_EQ(relative_matches(dir, "docs/**"), (V{"docs", "docs/sub"}));
  EXPECT_EQ(relative_matches(dir, "docs/sub/c.txt"), (V{"docs/sub/c.txt"}));
  EXPECT_EQ(relative_matches(dir, "docs/missing.txt"), V{});
  EXPECT_EQ(relative_matches(dir, "*/sub/[bc].*"), (V{"docs/sub/b.md", "docs/sub/c.txt"}));
  // A wildcard component still resolves through a link, as any path does.
  EXPECT_EQ(relative_matches(dir, "docs/sub/loop/*.md"),
            (V{"docs/sub/loop/.hidden.md", "docs/sub/loop/a.md"}));
}

TEST(Glob, BaseIsTakenLiterally) {
  TempDir outer;
  fs::path base = outer.path() / "repo[1]";
  fs::create_directories(base / "src");
  std::ofstream(base / "src" / "lib.rs") << "";
  auto found = expand_glob(base, "src/*.rs");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], base / "src" / "lib.rs");
}

}  // namespace
}  // namespace brackwell
