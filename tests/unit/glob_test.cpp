/*
 * Checks glob patterns in two ways: as plain string matching through a compiled GlobPattern, and
 * as expansion over a real directory tree through expand_glob. The matching test runs one table
 * through both match methods, so a row shows where the two dialects part. Most expansion tests
 * fill a TempDir and compare through relative_matches, which turns the hits into a sorted list of
 * relative paths without duplicates. The last test calls expand_glob directly, because there the
 * name of the base directory is itself under test.
 */
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "core/support/glob.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Both dialects over one table: `within` is whole-path matching with
// wildcards kept inside a component, `across` lets them cross '/'.
struct MatchCase {
  std::string_view pattern, path;
  // The two differ where a wildcard would have to take a '/': `*.md` against `docs/a.md` is false
  // within and true across. No row is true within and false across.
  bool within, across;
};

TEST(Glob, WholePathMatchingInBothDialects) {
  const MatchCase cases[] = {
      {"*.md", "a.md", true, true},
      {"*.md", ".hidden.md", true, true},
      {"*.md", "docs/a.md", false, true},
      {"*.MD", "a.md", false, false},
      {"?.rs", "é.rs", true, true},
      {"?.rs", "ab.rs", false, false},
      {"a?c", "a/c", false, true},
      {"[abc].txt", "b.txt", true, true},
      {"[!abc].txt", "b.txt", false, false},
      {"[!abc].txt", "d.txt", true, true},
      {"[!a]", "/", false, true},
      {"[a-c]x", "bx", true, true},
      {"[a-c]x", "dx", false, false},
      {"[]]", "]", true, true},
      {"[!]]", "a", true, true},
      {"[a-]", "-", true, true},
      {"[é-ë]", "ê", true, true},
      // No braces and no escapes: both are plain characters.
      {"{a,b}.rs", "a.rs", false, false},
      {"{a,b}.rs", "{a,b}.rs", true, true},
      {"a\\*", "a\\bc", true, true},
      {"a\\*", "a*", false, false},
      // A leading dot is an ordinary character.
      {".github/*", ".github/ci.yml", true, true},
      {"*/ci.yml", ".github/ci.yml", true, true},
      {"docs/**/*.md", "docs/a.md", true, true},
      {"docs/**/*.md", "docs/x/y/a.md", true, true},
      {"docs/**/*.md", "docsx/a.md", false, false},
      {"**/spec.md", "spec.md", true, true},
      {"**/spec.md", "specs/001-a/spec.md", true, true},
      {"**/spec.md", "xspec.md", false, false},
      {"docs/**", "docs", true, true},
      {"docs/**", "docs/a/b", true, true},
      {"docs/**", "docsa", false, false},
      {"**", "a/b/c", true, true},
      {"**/**", "a", true, true},
      {"a/**/**/b", "a/b", true, true},
      {"vendor/*", "vendor/a/b.rs", false, true},
      {"*.lock", "deep/dir/Cargo.lock", false, true},
      {"src/*.rs", "src/a/b.rs", false, true},
      {"/abs/*", "/abs/x", true, true},
      {"/abs/*", "abs/x", false, false},
      {"a*b*c", "aXbYc", true, true},
      {"a*b*c", "aXbY", false, false},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, false},
      {"", "", true, true},
      {"", "a", false, false},
  };
  for (const MatchCase& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    // ASSERT rather than EXPECT, since the two calls below need a compiled pattern to work on.
    ASSERT_TRUE(glob.has_value()) << c.pattern << ": " << glob.error();
    EXPECT_EQ(glob->matches(c.path), c.within) << c.pattern << " vs " << c.path;
    EXPECT_EQ(glob->matches_across_separators(c.path), c.across) << c.pattern << " vs " << c.path;
  }
}

TEST(Glob, InvalidPatternsSayWhy) {
  // Two kinds of failure: `**` sharing a component with other characters, and a class that never
  // closes. `[]` is the second kind, because its `]` counts as a member and nothing is left to
  // close the class.
  for (std::string_view pattern : {"a**", "**b/c", "x/***", "[abc", "a/[!", "[]"}) {
    auto glob = GlobPattern::compile(pattern);
    ASSERT_FALSE(glob.has_value()) << pattern;
    EXPECT_FALSE(glob.error().empty());
  }
  // The message quotes the whole pattern, not just the component `a**`.
  EXPECT_EQ(GlobPattern::compile("src/a**").error(),
            "`**` must be a whole path component in 'a**'");
  EXPECT_EQ(GlobPattern::compile("[ab").error(),
            "the character class opened by `[` in '[ab' is never closed");
  // expand_glob reports no error: an invalid pattern gives the same empty list as one that matches
  // nothing.
  EXPECT_TRUE(expand_glob("/", "[ab").empty());
}

// lexically_relative works on the text alone, so a hit reached through a link keeps the link's
// name instead of being resolved to its target.
std::vector<std::string> relative_matches(const TempDir& dir, std::string_view pattern) {
  std::vector<std::string> out;
  for (const fs::path& path : expand_glob(dir.path(), pattern))
    out.push_back(path.lexically_relative(dir.path()).generic_string());
  // Directory order is unspecified, and unique drops only neighbouring duplicates, so the sort has
  // to come first.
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
  // `**` takes zero directories for `docs/a.md` and one for `docs/sub/b.md`. Had it followed the
  // link, `docs/sub/loop/a.md` would be listed too.
  EXPECT_EQ(relative_matches(dir, "docs/**/*.md"),
            (V{"docs/.hidden.md", "docs/a.md", "docs/sub/b.md"}));
  EXPECT_EQ(relative_matches(dir, "**/*.yml"), (V{".github/workflows/ci.yml"}));
  // A trailing "**" names directories only.
  EXPECT_EQ(relative_matches(dir, "docs/**"), (V{"docs", "docs/sub"}));
  EXPECT_EQ(relative_matches(dir, "docs/sub/c.txt"), (V{"docs/sub/c.txt"}));
  // A pattern without wildcards is still checked against the disk, so a missing file gives no hit.
  EXPECT_EQ(relative_matches(dir, "docs/missing.txt"), V{});
  EXPECT_EQ(relative_matches(dir, "*/sub/[bc].*"), (V{"docs/sub/b.md", "docs/sub/c.txt"}));
  // A wildcard component still resolves through a link, as any path does.
  EXPECT_EQ(relative_matches(dir, "docs/sub/loop/*.md"),
            (V{"docs/sub/loop/.hidden.md", "docs/sub/loop/a.md"}));
}

// Member patterns of workspace manifests, expanded with the manifest name.
TEST(Glob, ExpandsWorkspaceMemberPatterns) {
  TempDir dir;
  dir.write("Cargo.toml", "");
  dir.write("crates/a/Cargo.toml", "");
  dir.write("crates/.hidden/Cargo.toml", "");
  dir.write("crates/!neg/Cargo.toml", "");
  dir.write("crates/b/nested/Cargo.toml", "");
  dir.write("crates/notes.txt", "");

  using V = std::vector<std::string>;
  EXPECT_EQ(relative_matches(dir, "crates/*/Cargo.toml"),
            (V{"crates/!neg/Cargo.toml", "crates/.hidden/Cargo.toml", "crates/a/Cargo.toml"}));
  EXPECT_EQ(relative_matches(dir, "Cargo.toml"), (V{"Cargo.toml"}));
  // "!" opens no negation outside a class.
  EXPECT_EQ(relative_matches(dir, "crates/!*/Cargo.toml"), (V{"crates/!neg/Cargo.toml"}));
  EXPECT_EQ(relative_matches(dir, "crates/**/Cargo.toml"),
            (V{"crates/!neg/Cargo.toml", "crates/.hidden/Cargo.toml", "crates/a/Cargo.toml",
               "crates/b/nested/Cargo.toml"}));
  // lexically_relative does not normalise, so the expected text also shows that expand_glob drops
  // the leading `./`.
  EXPECT_EQ(relative_matches(dir, "./crates/a/Cargo.toml"), (V{"crates/a/Cargo.toml"}));
  EXPECT_EQ(relative_matches(dir, "crates/[a/Cargo.toml"), V{});
}

// Read as a pattern, `repo[1]` would look for `repo1` and `[!x]` for a name of one character, so
// neither would find its own directory.
TEST(Glob, BaseIsTakenLiterally) {
  TempDir outer;
  for (std::string_view name : {"repo[1]", "re*po", "rep?", "[!x]"}) {
    fs::path base = outer.path() / name;
    fs::create_directories(base / "src");
    // The temporary stream closes at the end of this statement, leaving an empty file on disk
    // before the expansion runs.
    std::ofstream(base / "src" / "lib.rs") << "";
  }
  for (std::string_view name : {"repo[1]", "re*po", "rep?", "[!x]"}) {
    fs::path base = outer.path() / name;
    auto found = expand_glob(base, "src/*.rs");
    ASSERT_EQ(found.size(), 1u) << name;
    EXPECT_EQ(found[0], base / "src" / "lib.rs");
  }
}

}  // namespace
}  // namespace brackwell
