/*
 * Checks how a claimed unit becomes file locations or a diagnostic that says why it did not. The
 * first test runs resolve_claimed_unit over a real temporary tree together with package records
 * and symbol tables. The second hands ready-made locations to unfollowed_module_notice, which
 * looks at the tree to see which of them are directories. The third needs no files: it checks when
 * a spec counts as in flight, and how that, the claim's flags and the implementation state choose
 * the tier and code of a diagnostic.
 */
#include <gtest/gtest.h>

#include "core/index/unit_resolution.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// "file[:start-end]" per location, or "CODE message [path]".
std::string outcome(const UnitResolution& resolution) {
  // The variant holds either a diagnostic or a list of locations. get_if gives null for the list,
  // and once this branch has returned, the std::get below can only meet the list.
  if (const auto* diagnostic = std::get_if<Diagnostic>(&resolution))
    return diagnostic->code + " " + diagnostic->message + " [" + diagnostic->path.value_or("-") +
           "]";
  std::string out;
  for (const ResolvedLocation& location : std::get<std::vector<ResolvedLocation>>(resolution)) {
    if (!out.empty()) out += ", ";
    out += location.file;
    if (location.span)
      out += ":" + std::to_string(location.span->start_line) + "-" +
             std::to_string(location.span->end_line);
  }
  return out;
}

// All kinds run against one fixture, so the expected texts depend on the files, packages and
// symbols set up first.
TEST(UnitResolution, EachKindResolvesOrSaysWhy) {
  TempDir repo;
  repo.write("src/lib.rs", "x");
  repo.write("docs/guide.md", "# Guide\n\n## Setup\n\ntext\n\n## Use\n");
  // The byte 0xff cannot occur in UTF-8. A section claim on this file must end as a plain I-006,
  // just as for a file that does not exist.
  repo.write("docs/bad.md", "\xff## Setup\n");
  // A link that stays inside the repository is followed, but the location keeps the path as
  // claimed: linked/guide.md, not docs/guide.md.
  fs::create_symlink(repo.path() / "docs", repo.path() / "linked");
  // The file outside really exists and has the heading, so the refusals below come from where it
  // lies and not from its absence.
  TempDir outside;
  outside.write("secret.md", "## Setup\n");
  // Hyphens and underscores count as the same in a crate claim, which makes the first two names
  // collide. The first record wins even against an exact spelling: "my-crate" resolves to
  // crates/a. By the same rule "web_ui" finds the npm package web-ui.
  const std::vector<PackageRecord> packages = {
      {.name = "my_crate", .path = "crates/a"},
      {.name = "my-crate", .path = "crates/b"},
      {.name = "web-ui", .path = "web", .kind = PackageKind::NpmPackage}};
  // finish() is called on the moved collector, so whatever the tables should hold has to be added
  // before it. The reason recorded for a::S::m comes back in its diagnostic as "(unsupported:
  // member)".
  SymbolCollector collector;
  collector.add_symbol(LocationTier::Primary, "a::f", "src/lib.rs", LineSpan{3, 5});
  collector.record_unsupported("a::S::m", "member");
  collector.add_module(LocationTier::Primary, "a", "src/lib.rs", LineSpan{1, 9});
  const SymbolTables tables = std::move(collector).finish();
  struct Case {
    UnitRef unit;
    std::string outcome;
  };
  // One step up from the repository and down into the other directory; this reaches the file
  // because the two temporary directories lie side by side. The case puts "docs/../" in front, so
  // a check of the leading segment alone would not catch it.
  const std::string rel_outside =
      (fs::path("..") / outside.path().filename() / "secret.md").string();
  const Case cases[] = {
      {UnitRef::of_file("src/lib.rs"), "src/lib.rs"},
      {UnitRef::of_file("src"), "src"},
      {UnitRef::of_file("src/gone.rs"),
       "I-004 spec '049-x' file unit 'src/gone.rs' does not exist [src/gone.rs]"},
      {UnitRef::of_file(outside.path().string() + "/secret.md"),
       "I-004 spec '049-x' file unit '" + outside.path().string() + "/secret.md' does not exist [" +
           outside.path().string() + "/secret.md]"},
      {UnitRef::of_section("docs/guide.md", "setup"), "docs/guide.md:3-6"},
      {UnitRef::of_section("linked/guide.md", "use"), "linked/guide.md:7-7"},
      {UnitRef::of_section("docs/guide.md", "missing"),
       "I-006 spec '049-x' section unit 'missing' not found in docs/guide.md [docs/guide.md]"},
      {UnitRef::of_section("docs/bad.md", "setup"),
       "I-006 spec '049-x' section unit 'setup' not found in docs/bad.md [docs/bad.md]"},
      {UnitRef::of_section("docs/none.md", "setup"),
       "I-006 spec '049-x' section unit 'setup' not found in docs/none.md [docs/none.md]"},
      {UnitRef::of_section("docs/../" + rel_outside, "setup"),
       "I-006 spec '049-x' section unit 'setup' not found in docs/../" + rel_outside +
           " [docs/../" + rel_outside + "]"},
      {UnitRef::of_directory("docs"), "docs"},
      {UnitRef::of_directory("linked"), "linked"},
      {UnitRef::of_directory("src/lib.rs"),
       "I-007 spec '049-x' directory unit 'src/lib.rs' is not a directory [src/lib.rs]"},
      {UnitRef::of_crate("my-crate"), "crates/a"},
      {UnitRef::of_crate("web_ui"), "web"},
      {UnitRef::of_crate("other"),
       "I-003 spec '049-x' crate unit 'other' does not match any discovered package [-]"},
      {UnitRef::of_symbol("a::f"), "src/lib.rs:3-5"},
      {UnitRef::of_symbol("a::S::m"),
       "I-005 spec '049-x' symbol unit 'a::S::m' did not resolve (unsupported: member) [-]"},
      {UnitRef::of_module("a"), "src/lib.rs:1-9"},
      {UnitRef::of_module("b"), "I-008 spec '049-x' module unit 'b' did not resolve [-]"},
  };
  // The cache is shared by all cases. docs/guide.md is asked for twice, once for an anchor it has
  // and once for one it lacks, and the two answers must not affect each other.
  FileSectionCache sections;
  for (const Case& c : cases) {
    const UnitClaim claim{c.unit, RelationKind::Establishes, true};
    EXPECT_EQ(
        outcome(resolve_claimed_unit("049-x", claim, repo.path(), packages, tables, sections)),
        c.outcome)
        << describe_unit_ref(c.unit);
  }
}

// A symbol or module location that is a directory is the crate a `#[path]`
// or an include left the tables unable to narrow; other claims cover
// directories by their own right and say nothing.
TEST(UnitResolution, AModuleCoveringADirectoryWarns) {
  // Only crates/a exists here. The location crates/missing is therefore no directory, and its case
  // expects no notice.
  TempDir repo;
  repo.write("crates/a/src/lib.rs", "x");
  struct Case {
    UnitRef unit;
    std::vector<ResolvedLocation> locations;
    std::string notice;
  };
  // A notice needs a symbol or module claim and a location without a span that is an existing
  // directory. A span on crates/a silences it, and the symbol case shows that later locations are
  // looked at as well as the first.
  const Case cases[] = {
      {UnitRef::of_module("a::gen"),
       {{"crates/a", std::nullopt}, {"crates/a/src/gen.rs", std::nullopt}},
       "W-003 spec '049-x' module unit 'a::gen' covers the whole directory crates/a: a #[path] or "
       "include! names its source in a way the index cannot follow [crates/a]"},
      {UnitRef::of_module("a"), {{"crates/a/src/lib.rs", std::nullopt}}, ""},
      {UnitRef::of_module("a::inline"), {{"crates/a", LineSpan{1, 2}}}, ""},
      {UnitRef::of_module("a::gone"), {{"crates/missing", std::nullopt}}, ""},
      {UnitRef::of_symbol("a::gen"),
       {{"crates/a/src/lib.rs", LineSpan{1, 1}}, {"crates/a", std::nullopt}},
       "W-003 spec '049-x' symbol unit 'a::gen' covers the whole directory crates/a: an include "
       "inside it names a file the index cannot follow [crates/a]"},
      {UnitRef::of_directory("crates/a"), {{"crates/a", std::nullopt}}, ""},
  };
  for (const Case& c : cases) {
    const UnitClaim claim{c.unit, RelationKind::Establishes, true};
    // No value means there is nothing to warn about. It is turned into an empty text below so that
    // it can be compared with the table.
    std::optional<Diagnostic> notice =
        unfollowed_module_notice("049-x", claim, repo.path(), c.locations);
    EXPECT_EQ(notice
                  ? notice->code + " " + notice->message + " [" + notice->path.value_or("-") + "]"
                  : "",
              c.notice)
        << describe_unit_ref(c.unit);
  }
}

// In these checks an implementation state, where given, decides: a retired spec in progress is in
// flight and a complete draft is not. Without one, the draft is in flight and the approved spec is
// not.
TEST(UnitResolution, InFlightAndTheTierOfAnUnresolvedClaim) {
  using I = Implementation;
  EXPECT_TRUE(is_spec_in_flight(Status::Draft, std::nullopt));
  EXPECT_FALSE(is_spec_in_flight(Status::Draft, I::Complete));
  EXPECT_TRUE(is_spec_in_flight(Status::Approved, I::Pending));
  EXPECT_TRUE(is_spec_in_flight(Status::Retired, I::InProgress));
  for (I quiet : {I::NotApplicable, I::Deferred})
    EXPECT_FALSE(is_spec_in_flight(Status::Approved, quiet));
  EXPECT_FALSE(is_spec_in_flight(Status::Approved, std::nullopt));

  // `in_flight` is passed in and not derived from `implementation`, so a row may combine the two
  // freely.
  struct Case {
    bool planned;
    bool ownership;
    std::optional<I> implementation;
    bool in_flight;
    DiagnosticTier tier;
    std::string code;
  };
  // A claim without ownership gets only a W-002 warning. An owning claim that is planned is
  // dropped until the implementation is complete, and then becomes an error. An owning claim that
  // is not planned is a W-001 warning while in flight and an error otherwise. Errors and dropped
  // diagnostics keep their I-004.
  const Case cases[] = {
      {true, true, I::Pending, true, DiagnosticTier::Dropped, "I-004"},
      {true, true, std::nullopt, false, DiagnosticTier::Dropped, "I-004"},
      {true, true, I::Deferred, false, DiagnosticTier::Dropped, "I-004"},
      {true, true, I::Complete, false, DiagnosticTier::Error, "I-004"},
      {true, false, I::Complete, false, DiagnosticTier::Warning, "W-002"},
      {false, false, I::InProgress, true, DiagnosticTier::Warning, "W-002"},
      {false, true, std::nullopt, true, DiagnosticTier::Warning, "W-001"},
      {false, true, I::Complete, false, DiagnosticTier::Error, "I-004"},
      {false, true, I::NotApplicable, false, DiagnosticTier::Error, "I-004"},
  };
  for (const Case& c : cases) {
    const UnitClaim claim{UnitRef::of_file("a.rs", c.planned), RelationKind::Establishes,
                          c.ownership};
    ClassifiedDiagnostic result =
        classify_unit_diagnostic({"I-004", "spec 'x' file unit 'a.rs' does not exist", "a.rs"},
                                 claim, c.implementation, c.in_flight);
    // The loop variable is a reference into the array, so the difference of the addresses is the
    // row number, shown when a check fails.
    EXPECT_EQ(result.tier, c.tier) << &c - cases;
    EXPECT_EQ(result.diagnostic.code, c.code) << &c - cases;
    // Only the code may be rewritten; message and path have to pass through whatever the tier.
    EXPECT_EQ(result.diagnostic.message, "spec 'x' file unit 'a.rs' does not exist");
    EXPECT_EQ(result.diagnostic.path, "a.rs");
  }
}

}  // namespace
}  // namespace brackwell
