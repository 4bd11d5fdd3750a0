/*
 * Checks how coverage input is parsed and how a coverage report is printed. One part finds comment
 * headers that look like a spec claim but claim nothing, another cleans or refuses a list of
 * paths, and the rest turn hand-built CoverageReport values into text and JSON. Nothing is read
 * from disk: reports and source texts are made in memory, so the counts in a report are printed as
 * given and need not come from a real tree.
 */
#include <gtest/gtest.h>

#include "core/index/index_coverage.h"
#include "core/index/near_miss_headers.h"
#include "core/index/paths_list.h"

namespace brackwell {
namespace {

// A file of `lines` lines whose line N (1-based) is given, the rest code.
std::string file_with(std::map<size_t, std::string> given, size_t lines = 70) {
  std::string text;
  for (size_t n = 1; n <= lines; ++n) {
    auto found = given.find(n);
    text += found == given.end() ? "let x = 1;" : found->second;
    text += "\r\n";
  }
  return text;
}

TEST(NearMissHeaders, WindowAndBelowIt) {
  const SpecIdSet ids = {"049-compile-one-spec", "001-a"};
  using Rows = std::vector<NearMissHeader>;
  constexpr auto kOutside = NearMissReason::OutsideWindow;
  constexpr auto kUnknown = NearMissReason::UnknownSpec;
  constexpr auto kDoc = NearMissReason::DocCommentMarker;
  struct Case {
    const char* name;
    std::map<size_t, std::string> lines;
    Rows rows;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"claimed on line 1",
            {{1, "// Spec: 001-a"}, {3, "// Spec: 999-z"}, {20, "// Spec: 001-a"}},
            {}},
           {"unknown, then known too late",
            {{2, "// Spec: 999-z"},
             {5, "// Spec: 001-a"},
             {20, "  # Spec: 001-a"},
             {65, "// Spec: 001-a"}},
            {{"f", 2, kUnknown, {}}, {"f", 20, kOutside, "001-a"}}},
           {"doc marker goes on",
            {{1, "//! Spec: 049-compile-one-spec"},
             {2, "//!Spec: nothing"},
             {3, "Spec: specs/001-a/spec.md"}},
            {{"f", 1, kDoc, "049-compile-one-spec"}, {"f", 2, kDoc, {}}}},
           {"lower case and unknown below",
            {{1, "spec: 001-a"}, {30, "// Spec: 999-z"}, {64, "# Spec: 001-a"}},
            {{"f", 64, kOutside, "001-a"}}},
       }) {
    EXPECT_EQ(find_near_miss_headers("f", file_with(c.lines), ids), c.rows) << c.name;
  }
  EXPECT_TRUE(find_near_miss_headers("f", "", ids).empty());
  // A last line without a newline is still read.
  EXPECT_EQ(find_near_miss_headers("f", "// Spec: zzz", ids), (Rows{{"f", 1, kUnknown, {}}}));
}

TEST(PathsList, BlanksGoRepeatsAndOrderStay) {
  // Trimming covers the ideographic space U+3000 too, while the space inside x y stays. The final
  // line counts without a newline.
  EXPECT_EQ(parse_paths_list("  b.rs \r\n\n\t\r\na.rs\nb.rs\n \u3000x y\u3000\nlast").paths,
            (std::vector<std::string>{"b.rs", "a.rs", "b.rs", "x y", "last"}));
  EXPECT_TRUE(parse_paths_list("\n\r\n  \n").paths.empty());
}

TEST(PathsList, PathsArePlainAndTheFirstBadOneRefusesTheList) {
  // Dot segments and doubled slashes go, but a trailing slash stays. A backslash is an ordinary
  // character here, so the two dots between backslashes are not a segment of their own.
  EXPECT_EQ(parse_paths_list("./a.rs\nsrc//b/./c.rs\ndir/\nx\\..\\y\n").paths,
            (std::vector<std::string>{"a.rs", "src/b/c.rs", "dir/", "x\\..\\y"}));
  struct Case {
    const char* text;
    const char* refusal;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a\n/etc/passwd\n../b\n",
            "line 2: '/etc/passwd' is an absolute path; name a path relative to the repository "
            "root"},
           {"a\r\n\r\nsrc/../../b",
            "line 3: 'src/../../b' has a '..' segment; name a path "
            "relative to the repository root"},
           {"a/../a",
            "line 1: 'a/../a' has a '..' segment; name a path relative to the "
            "repository root"},
           {"  ./ \n",
            "line 1: './' names the repository root, not a path in it; name a path "
            "relative to the repository root"},
       }) {
    const PathsList list = parse_paths_list(c.text);
    // The word accepted never matches an expected refusal, so a list let through by mistake shows
    // up in the comparison.
    EXPECT_EQ(list.refusal.value_or("accepted"), c.refusal) << c.text;
    EXPECT_TRUE(list.paths.empty()) << c.text;
  }
}

CoverageReport sample_report() {
  CoverageReport report;
  report.source_files = 3;
  report.claimed_files = 2;
  report.unclaimed_files = {"docs/b.md"};
  report.packages = {
      {.path = "", .source_files = 0},
      {.path = "crates/a", .floor_spec = "001-a", .source_files = 2, .claimed_files = 2}};
  return report;
}

TEST(CoverageText, SummaryAndSections) {
  CoverageReport report = sample_report();
  // Two of three files make 66.7%. An empty package path prints as a dot, and a package without
  // files still gets its line.
  EXPECT_EQ(render_coverage_report(report),
            "coverage: 2/3 source files specifically claimed (66.7%); 0 floor-only, 1 unclaimed\n"
            "  . (no floor): 0/0 claimed, 0 floor-only, 0 unclaimed\n"
            "  crates/a (floor 001-a): 2/2 claimed, 0 floor-only, 0 unclaimed\n"
            "\nunclaimed (no owning spec):\n  docs/b.md\n");

  report.floor_only_files = {"docs/c.md"};
  // Of these three files docs/b.md is unclaimed and docs/c.md is floor-only. Both count as
  // unclaimed in the scope line, which leaves docs/a.md as the 1 claimed.
  report.declared_scope_files = {"docs/a.md", "docs/b.md", "docs/c.md"};
  report.enumeration = CoverageSource::Supplied;
  report.planned_territory = {"001-a: file:src/x.rs"};
  report.near_miss_headers = {{"a.rs", 2, NearMissReason::UnknownSpec, {}},
                              {"a.rs", 20, NearMissReason::OutsideWindow, "001-a"}};
  report.packages.pop_back();
  EXPECT_EQ(render_coverage_report(report),
            "coverage: 2/3 source files specifically claimed (66.7%); 1 floor-only, 1 unclaimed\n"
            "  declared scope (supplied): 3 file(s) outside the package totals, 1 claimed, 2 "
            "unclaimed\n"
            "  planned (declared, not yet written): 1\n"
            "    001-a: file:src/x.rs\n"
            "  near-miss comment headers (claimed nothing): 2\n"
            "    a.rs:2 unknown-spec\n"
            "    a.rs:20 outside-window (names 001-a)\n"
            "  . (no floor): 0/0 claimed, 0 floor-only, 0 unclaimed\n"
            "\nfloor-only (owned only by a package floor; claim in a spec):\n  docs/c.md\n"
            "\nunclaimed (no owning spec):\n  docs/b.md\n");

  CoverageReport all = sample_report();
  all.claimed_files = 3;
  all.unclaimed_files.clear();
  // An empty list that is set prints a line of zeros, while an unset one prints no line at all.
  all.declared_scope_files.emplace();
  all.enumeration = CoverageSource::Walk;
  EXPECT_TRUE(render_coverage_report(all).starts_with(
      "coverage: 3/3 source files specifically claimed (100.0%); 0 floor-only, 0 unclaimed\n"
      "  declared scope (walk): 0 file(s) outside the package totals, 0 claimed, 0 "
      "unclaimed\n"));
  // Without source files there is no percentage to compute, so one fixed sentence replaces the
  // summary.
  EXPECT_EQ(render_coverage_report(CoverageReport{}),
            "coverage: no source files under any discovered package\n");
}

TEST(CoverageJson, MembersAndOmissions) {
  // Unset members are left out instead of written as null: the first package has no floorSpec, and
  // no declared scope or enumeration appears. Plain lists are written even when empty, as
  // floorOnlyFiles is.
  EXPECT_EQ(serialize_coverage_report(sample_report()).dump(),
            R"({"claimedFiles":2,"floorOnlyFiles":[],"packages":[)"
            R"({"claimedFiles":0,"floorOnly":0,"path":"","sourceFiles":0,"unclaimed":0},)"
            R"({"claimedFiles":2,"floorOnly":0,"floorSpec":"001-a","path":"crates/a",)"
            R"("sourceFiles":2,"unclaimed":0}],"sourceFiles":3,"unclaimedFiles":["docs/b.md"]})");
  CoverageReport report;
  report.declared_scope_files.emplace();
  report.enumeration = CoverageSource::Tracked;
  report.planned_territory = {"p"};
  report.near_miss_headers = {{"a.rs", 1, NearMissReason::DocCommentMarker, "001-a"},
                              {"b.rs", 3, NearMissReason::UnknownSpec, {}}};
  const Json json = serialize_coverage_report(report);
  EXPECT_EQ(json["declaredScopeFiles"].dump(), "[]");
  EXPECT_EQ(json["enumeration"], "tracked");
  EXPECT_EQ(json["plannedTerritory"].dump(), R"(["p"])");
  EXPECT_EQ(json["nearMissHeaders"].dump(),
            R"([{"line":1,"path":"a.rs","reason":"doc-comment-marker","specId":"001-a"},)"
            R"({"line":3,"path":"b.rs","reason":"unknown-spec"}])");
}

TEST(CoverageJson, EmptyTreeExplanations) {
  CoverageReport report;
  EXPECT_EQ(explain_empty_coverage(report),
            "coverage: no package was discovered, so there is no tree to assert about. Check "
            "[layout] standalone_rust_workspaces / standalone_npm_packages, and that the "
            "workspace manifest is where layout.cargo_workspace says.\n--fail-on-untraced "
            "asserts that every source file has a specific owning spec, and there are none to "
            "assert about. Nothing was verified.");
  // Adding a package without files switches the explanation from finding no packages to finding
  // none with sources, and with it the setting the reader is sent to.
  report.packages.push_back({.path = "a"});
  EXPECT_TRUE(explain_empty_coverage(report).starts_with(
      "coverage: packages were discovered but none contains a source file. Check [index] "
      "resolver_exclusions, which may be pruning the tree.\n"));
}

}  // namespace
}  // namespace brackwell
