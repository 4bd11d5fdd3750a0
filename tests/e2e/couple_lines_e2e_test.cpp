// The lines a change really touches, as couple judges them through git's
// -U0 hunks: a removal is a change, and a claimed symbol's attached lines
// are found the way a reader sees them.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/couple_verdict.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

class CoupleLinesE2e : public RepoTest {
 protected:
  // Commits the tree with a fresh registry and index, and branches off it.
  void commit_base(const std::string& branch) {
    ASSERT_EQ(run({"compile"}).status, 0);
    ASSERT_EQ(run({"index"}).status, 0);
    repo.commit_all("base");
    repo.git({"checkout", "-q", "-b", branch});
  }
  void commit_text(const std::string& path, const std::string& text) {
    repo.write(path, text);
    ASSERT_EQ(run({"compile"}).status, 0);
    ASSERT_EQ(run({"index"}).status, 0);
    repo.commit_all("change");
  }
  // The owners of couple's violations, or the reason there are none.
  std::string violated_owners(const std::string& base) {
    return describe_couple_verdict(run({"couple", "--base", base, "--json"}));
  }
};

std::string removed(std::string text, std::string_view lines) {
  const size_t at = text.find(lines);
  EXPECT_NE(at, std::string::npos) << lines;
  if (at != std::string::npos) text.erase(at, lines.size());
  return text;
}

// Removing the doc line or the derive above the demo's claimed EntryId, or
// both, is a change to EntryId.
TEST_F(CoupleLinesE2e, RemovingTheLinesAboveAClaimedSymbolChangesIt) {
  std::filesystem::copy(source_dir() / "examples/demo", repo.path(),
                        std::filesystem::copy_options::recursive);
  repo.commit_all("demo");
  const std::string file = "crates/ledger/src/entry.rs";
  const std::string text = repo.read(file);
  const std::string doc = "/// Entry ids grow by one per posting and are never reused.\n";
  const std::string derive =
      "#[derive(Clone, Copy, Debug, PartialEq, Eq, PartialOrd, Ord, Hash)]\n";
  ASSERT_NE(text.find(doc + derive + "pub struct EntryId"), std::string::npos);
  int branch = 0;
  for (const std::string& lines : {doc, derive, doc + derive}) {
    repo.git({"checkout", "-q", "-b", "cut" + std::to_string(++branch), "main"});
    commit_text(file, removed(text, lines));
    EXPECT_EQ(violated_owners("main"), file + " [\"001-ledger-entries\"]\n") << lines;
  }
}

// 001-parse claims parse, 002-other claims other.
Files two_symbols(const std::string& lib) {
  return {
      {"Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
      {"src/lib.rs", lib},
      {"specs/001-parse/spec.md",
       index_spec("001-parse",
                  "implementation: complete\nestablishes:\n  - {kind: symbol, id: core::parse}\n")},
      {"specs/002-other/spec.md",
       index_spec("002-other",
                  "implementation: complete\nestablishes:\n  - {kind: symbol, id: core::other}\n")},
  };
}

// A removal at the very top of the file counts beside another hunk.
TEST_F(CoupleLinesE2e, ARemovalAtTheTopCountsBesideOtherHunks) {
  write(two_symbols("/// Doc.\n#[inline]\npub fn parse() {}\n\npub fn other() {}\n"));
  commit_base("top");
  commit_text("src/lib.rs",
              "#[inline]\npub fn parse() {}\n\npub fn other() {}\n\nconst X: u8 = 1;\n");
  // The lines added below other touch other's last line in the base file.
  EXPECT_EQ(violated_owners("main"), "src/lib.rs [\"001-parse\",\"002-other\"]\n");
}

// Brackets in an attribute's literals are not counted: the attributes above
// other do not reach over the blank line into parse, so an edit of parse is
// not cleared by an authoring edit to other's spec.
TEST_F(CoupleLinesE2e, LiteralsInAnAttributeHoldNoBrackets) {
  const std::string attributes =
      "#[doc = \"rule :)\"]\n#[deprecated(note = \"missing ')'\")]\n"
      "#[doc = r#\"a \")\" ]]\"#]\n#[cfg_attr(all(), doc = \"[\")]\n";
  write(two_symbols("pub fn parse() {}\n\n" + attributes + "pub fn other() {}\n"));
  commit_base("edit");
  repo.write("specs/002-other/spec.md", repo.read("specs/002-other/spec.md") + "More.\n");
  commit_text("src/lib.rs", "pub fn parse() { () }\n\n" + attributes + "pub fn other() {}\n");
  EXPECT_EQ(violated_owners("main"), "src/lib.rs [\"001-parse\"]\n");
  // The attributes are other's own: an edit to one is other's change.
  repo.git({"checkout", "-q", "-b", "attribute", "main"});
  commit_text("src/lib.rs", "pub fn parse() {}\n\n" + attributes.substr(attributes.find('\n') + 1) +
                                "pub fn other() {}\n");
  EXPECT_EQ(violated_owners("main"), "src/lib.rs [\"002-other\"]\n");
}

}  // namespace
}  // namespace brackwell::testing
