/*
 * Exercises the delta report through three routes: checking moved sections against a merge base,
 * rendering the report as text and JSON, and validating changed paths. The relocation test writes
 * a base tree and a head tree to a temporary directory, runs one check over both, and flattens
 * each result to a line of text so that order and reasons are compared together. The report tests
 * fill structs by hand and need no disk. Expected messages are spelled out in full, so a change of
 * wording fails here.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/gates/delta_report.h"
#include "core/gates/relocation_checks.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// The body starts right after the closing front matter line, so a test controls the headings
// exactly and the front matter stays the same in base and head.
std::string doc(const std::string& id, const std::string& body) {
  return "---\nid: " + id + "\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n---\n" +
         body;
}

SpecRecord receiving(std::string id, std::vector<Relocation> relocates) {
  SpecRecord record;
  record.id = std::move(id);
  record.relocates = std::move(relocates);
  return record;
}

TEST(DeltaRelocations, ProvenAgainstTheMergeBase) {
  TempDir trees;
  // The same string goes into the base source and, one heading level deeper, into the head
  // destination. Only the heading marks differ, which is what lets the first relocation be proven.
  const std::string moved = "## Moved\n\nThe moved text.\n";
  trees.write("base/specs/001-src/spec.md", doc("001-src", "# S\n\n" + moved));
  trees.write("base/specs/002-dst/spec.md", doc("002-dst", "# D\n"));
  trees.write("head/specs/001-src/spec.md", doc("001-src", "# S\n"));
  // Moved under a deeper heading: the digest ignores levels.
  trees.write("head/specs/002-dst/spec.md",
              doc("002-dst", "# D\n\n### Moved\n\nThe moved text.\n"));
  // Has no front matter but is still readable: its section 'kept' is found, and the row fails
  // because the text differs.
  trees.write("head/specs/003-nofm/spec.md", "# N\n\n## Kept\n\nx\n");
  // Front matter that is never closed, followed by a byte that is not valid UTF-8. The check must
  // turn this into a reason on one row and still succeed as a whole.
  trees.write("head/specs/004-bad/spec.md", "---\n\xff\n");

  // The third member of a relocation is the receiving section. When it is absent the source name
  // is used, so 'moved' with no target becomes moved -> moved.
  const std::vector<SpecRecord> head = {
      receiving("002-dst", {{"001-src", "moved", std::nullopt},
                            {"001-src", "moved", "elsewhere"},
                            {"009-new", "gone", std::nullopt},
                            {"001-src", "absent", std::nullopt}}),
      receiving("003-nofm", {{"001-src", "moved", "kept"}}),
      receiving("004-bad", {{"001-src", "moved", std::nullopt}}),
      receiving("005-quiet", {{"006-other", "x", std::nullopt}}),
  };
  // 003 and 004 come in through their source alone; 005 is untouched.
  const std::set<std::string> changed = {"specs/001-src/spec.md", "specs/002-dst/spec.md"};
  // The doubled trailing slash must not stop the match with changed paths such as
  // specs/001-src/spec.md; the second call below passes the plain form.
  auto checked = check_relocations_at_merge_base("specs//", trees.path() / "base",
                                                 trees.path() / "head", head, changed);
  ASSERT_TRUE(checked.has_value()) << format_command_error(checked.error());
  std::vector<std::string> rows;
  for (const DeltaRelocation& r : *checked)
    rows.push_back(r.spec + " " + r.from_spec + "#" + r.from + " -> " + r.to + ": " +
                   r.reason.value_or("proven"));
  // The result is ordered by source, not as declared: 'absent' is declared last for 002-dst and
  // comes out first. 005-quiet gives no row because neither it nor 006-other changed.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "002-dst 001-src#absent -> absent: the merge base has no section 'absent' in "
                      "001-src",
                      "002-dst 001-src#moved -> moved: proven",
                      "002-dst 001-src#moved -> elsewhere: 002-dst has no section 'elsewhere' at "
                      "head",
                      "002-dst 009-new#gone -> gone: the merge base has no section 'gone' in "
                      "009-new",
                      "003-nofm 001-src#moved -> kept: the text differs: the receiving section "
                      "is not the source section as it was at the merge base",
                      "004-bad 001-src#moved -> moved: 004-bad has no section 'moved' at head",
                  }));
  EXPECT_TRUE((*checked)[1].proven);
  // A proven relocation is serialized without a reason key.
  EXPECT_EQ(serialize_delta_relocation((*checked)[1]).dump(),
            R"({"from":"moved","fromSpec":"001-src","proven":true,"spec":"002-dst","to":"moved"})");

  // With no spec file among the changed paths nothing is checked, although the same declarations
  // would produce five rows above.
  auto untouched = check_relocations_at_merge_base("specs", trees.path() / "base",
                                                   trees.path() / "head", head, {"notes.txt"});
  ASSERT_TRUE(untouched.has_value());
  EXPECT_TRUE(untouched->empty());
}

TEST(DeltaReportText, RowsAlignByCharacters) {
  DeltaReport report;
  report.merge_base = "0123456789abcdef";
  // The accented letter takes two bytes in UTF-8. The name has 5 characters against 11 in
  // src/main.rs, so it needs 6 spaces of padding plus the 2 between columns; counting bytes would
  // give one too few.
  DeltaChange first{.path = "é.txt"};
  first.classes.add(ChangeClass::Unowned);
  DeltaChange second{.path = "src/main.rs"};
  // Added in the opposite order to the expected text, which lists authority first: the set decides
  // the order, not the calls.
  second.classes.add(ChangeClass::Implementation);
  second.classes.add(ChangeClass::Authority);
  report.changes = {first, second};
  report.prior_policy.required = true;
  report.prior_policy.classes.add(ChangeClass::Authority);
  // The 16-character merge base is cut to its first 12. The one below has 3 and is printed whole.
  EXPECT_EQ(render_delta_text(report),
            "brackwell delta: 2 path(s) changed, classified under the base's rules (merge base "
            "0123456789ab)\n"
            "  é.txt        unowned\n"
            "  src/main.rs  authority, implementation\n"
            "prior policy: REQUIRED for authority (judge these under the base revision's "
            "policy)\n");

  DeltaReport empty;
  empty.merge_base = "abc";
  EXPECT_EQ(render_delta_text(empty),
            "brackwell delta: 0 path(s) changed, classified under the base's rules (merge base "
            "abc)\nprior policy: not required. This means only that no structural class changed; "
            "it does not mean the change is safe, correct or approved.\n");
  Json json = serialize_delta_report(empty);
  EXPECT_FALSE(json.contains("relocations"));
  // Counts hold an entry for each class even when nothing changed, while relocations are left out
  // when the report has none.
  EXPECT_EQ(json["counts"].size(), kChangeClassCount);
  EXPECT_EQ(json["priorPolicy"].dump(), R"({"classes":[],"required":false})");
  EXPECT_EQ(json["schemaVersion"], "0.2.0");
}

TEST(DeltaReportPaths, ChangedPathsAreRepoRelative) {
  // Covers an empty path, an absolute one, dot components in the middle and alone, a drive prefix
  // and a leading backslash.
  for (const char* path : {"", "/etc/passwd", "a/./b", "a/../b", "..", ".", "C:x", "\\x"}) {
    auto checked = validate_changed_path(path);
    ASSERT_FALSE(checked.has_value()) << path;
    EXPECT_EQ(checked.error().message(),
              std::string("invalid changed path '") + path +
                  "': expected a repo-relative path with no '.' or '..' component");
    EXPECT_EQ(exit_code(checked.error()), 3);
  }
  // Dots are refused as whole components only, so a..b and .github remain valid names.
  for (const char* path : {"a", "a/b.c", ".github/x", "a..b/c", "é/x"})
    EXPECT_TRUE(validate_changed_path(path).has_value()) << path;
}

}  // namespace
}  // namespace brackwell
