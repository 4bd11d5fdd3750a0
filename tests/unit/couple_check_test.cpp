/*
 * Feeds lists of changed files to the coupling check and compares the violations, owners and
 * deletions it reports. The fixture holds every input of check_change_ownership as a field; a test
 * adjusts those fields first and then calls check(), which reads them as they stand at that
 * moment. An owned file that changes needs an edit to the spec.md of one of its owners, unless a
 * waiver clears the finding. Later tests cover deleted files, which are judged against older
 * snapshots, and the parsing of waiver arguments.
 */
#include <gtest/gtest.h>

#include "core/gates/couple_check.h"
#include "core/gates/couple_inputs.h"
#include "core/gates/couple_report.h"

namespace brackwell {
namespace {

// Without a span the unit covers the whole file, so a change anywhere in it counts.
ResolvedUnit owned_file(std::string file, std::optional<LineSpan> span = std::nullopt) {
  return {.unit = UnitRef::of_file(file), .ownership = true, .locations = {{file, span}}};
}

ChangedFile changed(std::string path, std::vector<LineRange> lines = {}, bool deleted = false) {
  return {std::move(path), std::move(lines), deleted};
}

// GoogleTest builds a new fixture for each test, so changes to these fields do not leak between
// tests.
class CoupleCheck : public ::testing::Test {
 protected:
  Config config;
  std::vector<SpecRecord> records;
  CodebaseIndex index;
  std::set<std::string> scope;
  PriorSnapshots snapshots;
  ParsedWaivers waivers;
  WaiverInputs inputs;

  void SetUp() override {
    index.packages = {{.name = "core", .path = "crates/core", .spec_ref = "009-floor"}};
    index.traceability.mappings = {
        {.spec_id = "007-core", .resolved_units = {owned_file("src/lib.rs")}},
        {.spec_id = "008-two",
         .resolved_units = {owned_file("src/shared.rs"),
                            owned_file("src/span.rs", LineSpan{40, 60})}},
        {.spec_id = "010-also", .resolved_units = {owned_file("src/shared.rs")}},
        {.spec_id = "011-claims-github",
         .resolved_units = {owned_file(".github/workflows/ci.yml")}},
    };
  }

  CoupleReport check(const ChangeSet& changes) {
    auto report =
        check_change_ownership(config, records, index, scope, snapshots, changes, waivers, inputs);
    // ASSERT macros need a void function, so a refused check is recorded here as a failure and an
    // empty report is returned to let the test go on.
    EXPECT_TRUE(report.has_value()) << (report ? "" : format_command_error(report.error()));
    return report ? std::move(*report) : CoupleReport{};
  }
  // Paths and owners are dropped, so tests that care about them look at the violations directly.
  static std::vector<std::string> messages(const CoupleReport& report) {
    std::vector<std::string> out;
    for (const Violation& v : report.violations) out.push_back(v.code + " " + v.message);
    return out;
  }
};

TEST_F(CoupleCheck, DriftNeedsAnEditToAnOwningSpecDocument) {
  struct Case {
    ChangeSet changes;
    std::vector<std::string> violations;
  };
  const std::string lib =
      "C-001 'src/lib.rs' changed without an authoring edit to any owning spec (007-core)";
  for (const Case& c : std::initializer_list<Case>{
           {{changed("src/lib.rs")}, {lib}},
           {{changed("specs/007-core/spec.md"), changed("src/lib.rs")}, {}},
           {{changed("specs/007-core/notes.md"), changed("src/lib.rs")}, {lib}},
           {{changed("specs/007-core/spec.md", {}, true), changed("src/lib.rs")}, {}},
           {{changed("src/shared.rs")},
            {"C-001 'src/shared.rs' changed without an authoring edit to any owning spec "
             "(008-two, 010-also)"}},
           {{changed("specs/010-also/spec.md"), changed("src/shared.rs")}, {}},
           {{changed("src/span.rs", {{1, 3}})}, {}},
           {{changed("src/span.rs", {{60, 61}})},
            {"C-001 'src/span.rs' changed without an authoring edit to any owning spec (008-two)"}},
           {{changed("src/unowned.rs")}, {}},
           {{}, {}},
       }) {
    CoupleReport report = check(c.changes);
    EXPECT_EQ(messages(report), c.violations) << c.changes.size();
  }
  CoupleReport two = check({changed("src/shared.rs")});
  // Owners are listed in mapping order. Two owners still make one violation and one checked path.
  EXPECT_EQ(two.violations[0].owners, (std::vector<std::string>{"008-two", "010-also"}));
  EXPECT_EQ(two.violations[0].path, "src/shared.rs");
  EXPECT_EQ(two.checked_paths, 1u);
  EXPECT_TRUE(has_unwaived_violations(two));
}

TEST_F(CoupleCheck, TheLinesAboveASpanAreReadFromTheLiveFile) {
  // Lines 37 to 39 of src/span.rs hold a doc comment and an attribute.
  std::string text;
  for (int line = 1; line <= 36; ++line) text += "\n";
  text += "/// Span.\n#[derive(\n    Debug)]\npub struct Span;\n";
  std::vector<std::string> read;
  auto reader = [&](std::string_view path) -> std::optional<std::string> {
    read.emplace_back(path);
    if (path == "src/span.rs") return text;
    return std::nullopt;
  };
  // The 99 stands for a refused check, so an error cannot pass as a count of 0 or 1.
  auto judge = [&](const ChangeSet& changes, const LiveTextReader& with) {
    auto report = check_change_ownership(config, records, index, scope, snapshots, changes, waivers,
                                         inputs, with);
    return report ? messages(*report).size() : 99u;
  };
  EXPECT_EQ(judge({changed("src/span.rs", {{37, 37}})}, reader), 1u);
  EXPECT_EQ(judge({changed("src/span.rs", {{36, 36}})}, reader), 0u);
  EXPECT_EQ(judge({changed("src/span.rs", {{37, 37}})}, {}), 0u);
  // Only a changed live file with line ranges is read.
  read.clear();
  // Of these three, span.rs has no line ranges and lib.rs is deleted, so neither is opened. x.rs
  // is read although no spec owns it.
  judge({changed("src/span.rs"), changed("src/lib.rs", {}, true), changed("src/x.rs", {{1, 1}})},
        reader);
  EXPECT_EQ(read, std::vector<std::string>{"src/x.rs"});
}

// Of the five paths one is counted, the workflow file claimed by 011-claims-github. The others are
// missing from the count and, for docs/x.md, from the deletions as well. The trailing slash in
// specs_dir must not stop the spec edit below from being recognised.
TEST_F(CoupleCheck, BypassedPathsAreLeftOutEntirely) {
  config.layout.specs_dir = "specs/";
  CoupleReport report = check({changed("README.md"), changed("docs/x.md", {}, true),
                               changed("crates/core/Cargo.lock"), changed(".derived/x.json"),
                               changed(".github/workflows/ci.yml")});
  EXPECT_EQ(report.checked_paths, 1u);
  EXPECT_TRUE(report.deletions.empty());
  EXPECT_EQ(messages(report),
            std::vector<std::string>{"C-001 '.github/workflows/ci.yml' changed without an "
                                     "authoring edit to any owning spec (011-claims-github)"});
  EXPECT_TRUE(
      check({changed("specs/011-claims-github/spec.md"), changed(".github/workflows/ci.yml")})
          .violations.empty());
}

// With the option on, a package floor no longer suffices. The deleted b.rs is not asked for a
// claim, and src/lib.rs, which has a specific owner, still gets its ordinary drift finding.
TEST_F(CoupleCheck, RequireOwnershipAsksForASpecificClaim) {
  const ChangeSet changes = {changed("crates/core/src/a.rs"),
                             changed("crates/core/src/b.rs", {}, true), changed("notes/plan.md"),
                             changed("src/lib.rs")};
  EXPECT_EQ(check(changes).violations.size(), 1u);  // only the drift of src/lib.rs
  config.coupling.require_ownership = true;
  scope = {"notes/plan.md"};
  // Owning another file of the same package does not help a.rs, which keeps its C-002.
  index.traceability.mappings.push_back(
      {.spec_id = "012-pkg", .resolved_units = {owned_file("crates/core/src/lib.rs")}});
  EXPECT_EQ(
      messages(check(changes)),
      (std::vector<std::string>{
          "C-002 'crates/core/src/a.rs' has no specific owning spec; only the package floor "
          "of 009-floor covers it (require_ownership is on)",
          "C-002 'notes/plan.md' is not claimed by any spec (require_ownership is on)",
          "C-001 'src/lib.rs' changed without an authoring edit to any owning spec (007-core)",
      }));
}

// A deleted file has no place in the current tree, so its owners come from a snapshot: the merge
// base, or the head commit for paths in head_commit_deletions. The last field of each deletion is
// true where the path is absent from that snapshot's own paths, as for gone.rs and wt.rs.
TEST_F(CoupleCheck, DeletionsAreJudgedWhereTheFileLived) {
  PriorSnapshot base;
  base.paths = std::set<std::string>{"src/old.rs"};
  base.index.traceability.mappings = {
      {.spec_id = "020-old",
       .resolved_units = {owned_file("src/old.rs"), owned_file("src/gone.rs")}}};
  // 021-new supersedes 020-old in the current records, but the owners expected below include the
  // successor known to the snapshot, 022-base-successor, and not this one.
  records = {{.id = "021-new", .supersedes = {{"020-old"}}}};
  base.supersession = {{"020-old", {"022-base-successor"}}};
  PriorSnapshot head = base;
  head.index.traceability.mappings[0].spec_id = "030-head";
  snapshots.merge_base = base;
  snapshots.head_commit = head;
  snapshots.head_commit_deletions = {"src/wt.rs"};
  head.index.traceability.mappings[0].resolved_units.push_back(owned_file("src/wt.rs"));
  snapshots.head_commit = head;

  CoupleReport report = check({changed("src/gone.rs", {}, true), changed("src/old.rs", {}, true),
                               changed("src/wt.rs", {}, true)});
  EXPECT_EQ(report.deletions, (std::vector<CoupleDeletion>{{"src/gone.rs", "merge-base", true},
                                                           {"src/old.rs", "merge-base", false},
                                                           {"src/wt.rs", "head-commit", true}}));
  EXPECT_EQ(report.violations[0].owners,
            (std::vector<std::string>{"020-old", "022-base-successor"}));
  EXPECT_EQ(report.violations[2].owners, std::vector<std::string>{"030-head"});
  // The flag is written out only when true; for old.rs the key is absent.
  EXPECT_EQ(serialize_couple_report(report)["deletions"][1].dump(),
            R"({"path":"src/old.rs","snapshot":"merge-base"})");

  // With no snapshots at all, the deletion is judged against the current index and labelled
  // head-tree.
  snapshots = {};
  report = check({changed("src/lib.rs", {}, true)});
  EXPECT_EQ(report.deletions, (std::vector<CoupleDeletion>{{"src/lib.rs", "head-tree", false}}));
  EXPECT_EQ(report.violations.size(), 1u);
}

// The first waiver is limited to src/lib.rs by its paths line, so shared.rs stays open and no
// reason is reported.
TEST_F(CoupleCheck, WaiversClearAndTheReasonStandsOnlyWhenAllAreCleared) {
  const ChangeSet changes = {changed("src/lib.rs"), changed("src/shared.rs")};
  waivers = parse_pr_body_waivers(
      "Spec-Drift-Waiver:", "Spec-Drift-Waiver: narrow\nSpec-Drift-Waiver-Paths: src/lib.rs\n");
  CoupleReport scoped = check(changes);
  EXPECT_EQ(scoped.waiver, std::nullopt);
  EXPECT_TRUE(has_unwaived_violations(scoped));
  EXPECT_EQ(unwaived_violations(scoped).size(), 1u);
  EXPECT_EQ(unwaived_violations(scoped)[0].path, "src/shared.rs");

  // A waiver without paths covers every violation. The reported reason is still that of the first
  // waiver, "narrow".
  waivers.waivers.push_back({.reason = "wide"});
  CoupleReport both = check(changes);
  EXPECT_EQ(both.waiver, "narrow");
  EXPECT_FALSE(has_unwaived_violations(both));

  // With no violations there is nothing left uncleared, so the reason is reported here too.
  CoupleReport nothing = check({});
  EXPECT_EQ(nothing.waiver, "narrow");
  EXPECT_FALSE(has_unwaived_violations(nothing));

  // Month and day need two digits. The function is called directly because check() would turn the
  // expected refusal into a test failure.
  inputs.as_of = "2026-1-1";
  auto refused =
      check_change_ownership(config, records, index, scope, snapshots, changes, waivers, inputs);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(format_command_error(refused.error()),
            "usage error: waiver as-of '2026-1-1' is not a YYYY-MM-DD date");
}

TEST(CoupleInputs, WaiverUsesValues) {
  // The split is at the last equals sign, so "a=b = +2" gives the id "a=b" and the count 2. Spaces
  // and tabs around both parts are trimmed, and a later entry for the same id replaces the earlier
  // count, leaving 3 for sha256:x.
  auto uses = parse_waiver_uses({"sha256:x=1", "a=b = +2", "sha256:x=3", " id =\t4 "});
  ASSERT_TRUE(uses.has_value());
  EXPECT_EQ(*uses, (std::map<std::string, uint64_t>{{"sha256:x", 3}, {"a=b", 2}, {"id", 4}}));
  // The last value is one more than the largest uint64_t and is refused instead of wrapping to 0.
  for (const char* refused : {"x", "=1", "x=", "x=-1", "x=1.5", "x=+", "x=18446744073709551616"}) {
    auto parsed = parse_waiver_uses({refused});
    ASSERT_FALSE(parsed.has_value()) << refused;
    EXPECT_EQ(parsed.error().message(),
              std::string("--waiver-uses '") + refused + "' is not <waiver id>=<count>");
  }
  // "abc" is hex but has just three digits, and "zzzz" is long enough but not hex, so both are
  // passed over. The set folds the two "beef" entries into one.
  EXPECT_EQ(collect_since_commits({{.reason = "a", .since = "abc"},
                                   {.reason = "b", .since = "beef"},
                                   {.reason = "c", .since = "beef"},
                                   {.reason = "d", .since = "zzzz"}}),
            std::set<std::string>{"beef"});
}

}  // namespace
}  // namespace brackwell
