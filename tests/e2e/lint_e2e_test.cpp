/*
 * Runs the binary's `lint` on small throwaway repositories and on the bundled demo, and compares
 * findings, JSON and exit status with what each corpus should give. A corpus is a map from path to
 * content, mostly filled through the spec helpers, which is written to a new directory, indexed
 * first when a case asks for it, and then linted. The table of rules lists only the expected
 * finding lines; the tally and the exit status are derived from them. The remaining tests cover
 * finding order, the flags that make milder findings fail, the JSON envelope, and runs that cannot
 * complete.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using Files = std::map<std::string, std::string>;

// A spec file; `declarations` replaces the default claim of one file of its own.
std::string spec(const std::string& id, const std::string& declarations = "",
                 const std::string& body = "# Title\n\n## Scope\n",
                 const std::string& status = "draft") {
  // The defaults are chosen to draw no finding: the claim is an ownership edge on a path that
  // contains the id, so two specs do not collide, and the body has a section and a title without
  // an ordinal. A case then changes just the part its rule looks at.
  std::string text =
      "---\nid: " + id + "\ntitle: T\nstatus: " + status + "\ncreated: 2026-01-01\nsummary: s\n";
  // Declarations replace the claim as a whole. A caller that passes only a domain, for instance,
  // also drops the ownership edge and would draw L-001 on a live spec, so such cases add an
  // `establishes` of their own.
  text += declarations.empty() ? "establishes:\n  - src/" + id + ".rs\n" : declarations;
  return text + "---\n" + body;
}

std::string spec_file(const std::string& id) {
  return "specs/" + id + "/spec.md";
}

// With `indexed`, the codebase index is built and committed first.
CliOutput lint(const Files& files, const std::vector<std::string>& flags = {},
               bool indexed = false) {
  // Each call gets its own repository, so neither files nor an index carry over from one case to
  // the next.
  TempDir repo;
  for (const auto& [path, content] : files) repo.write(path, content);
  if (indexed) {
    CliOutput index = run_brackwell({"--repo", repo.path().string(), "index"});
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so cannot be used in a function that returns one. After a failed index the lint still runs.
    EXPECT_EQ(index.status, 0) << index.err;
  }
  // The flags follow the verb, while `--repo` comes before it.
  std::vector<std::string> args = {"--repo", repo.path().string(), "lint"};
  args.insert(args.end(), flags.begin(), flags.end());
  return run_brackwell(args);
}

// One row of the rule table: a corpus and exactly what lint prints about it. A row without lines
// asserts that the corpus is clean.
struct Case {
  std::string name;
  Files files;
  std::vector<std::string> lines;  // the finding lines, before the tally
  // Set by the cases about content hashes and about a planned unit that now resolves; the others
  // are linted without an index.
  bool indexed = false;
};

// Every line, the tally included, ends in a newline. With no findings the result is the tally line
// alone.
std::string expected_output(const std::vector<std::string>& lines, const std::string& tally) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out + tally + "\n";
}

TEST(LintE2e, CleanCorpusPrintsOnlyTheTally) {
  // The first corpus has a specs directory but no spec in it, the second two specs that claim
  // different files.
  for (const Files& files :
       {Files{{"specs/README", "no specs yet"}},
        Files{{spec_file("001-a"), spec("001-a")}, {spec_file("002-b"), spec("002-b")}}}) {
    // With both flags a single warning or info would already turn the status into 1.
    CliOutput run = lint(files, {"--fail-on-warn", "--fail-on-info"});
    EXPECT_EQ(run.out, "lint: 0 error(s), 0 warning(s), 0 info\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// The whole output is compared, so a case also fails when a rule it is not about reports
// something. A new rule that fires on one of these corpora therefore needs its line added there.
TEST(LintE2e, EachRuleOnASmallCorpus) {
  const std::string p049 = "[specs/049-a/spec.md]";
  // Both owners get the same message, so only the path in front differs. Its list names the live
  // specs that claim the unit without the planned flag: in the case with four claimants, the
  // retired 051-c and the planned claim of 052-d are left out.
  const std::string twice =
      " unit {\"kind\":\"file\",\"path\":\"src/lib.rs\"} is established by more than one live "
      "spec (049-a, 050-b); a split hands a unit over with a partial `supersedes` naming it, "
      "which leaves one owner";
  // Shared by two cases: a plain double claim, and a full supersession, which leaves both claims
  // standing. The partial supersession between them expects no lines.
  const std::vector<std::string> lib_rs_twice = {"  L-018 [warning] " + p049 + twice,
                                                 "  L-018 [warning] [specs/050-b/spec.md]" + twice};
  // Many corpora put a silent neighbour beside the reported item to show where a rule stops. In
  // the first case the deferred 050-a, the retroactive 051-a and the superseded 052-a claim
  // nothing either, yet only 049-a draws L-001. In the ordinal case 049-a depends on 049-b and
  // 012-c: 049 is not lower than 049 and is reported, 012 is lower and is not. Among the amended
  // sections, '3.2' matches a section number and 'scope' an anchor, while '3.2.' and 'Scope' match
  // neither.
  const Case cases[] = {
      {"no ownership edge",
       {{spec_file("049-a"), spec("049-a", "references:\n  - unit: src/x.rs\n")},
        {spec_file("050-a"),
         spec("050-a", "implementation: deferred\nreferences:\n  - unit: src/x.rs\n")},
        {spec_file("051-a"),
         spec("051-a", "origin:\n  retroactive: true\nreferences:\n  - unit: src/x.rs\n")},
        {spec_file("052-a"), spec("052-a", "superseded_by: 049-a\n", "# T\n", "superseded")}},
       {"  L-001 [warning] " + p049 +
        " spec '049-a' declares no ownership edge (claims no territory)"}},
      {"no domain, no kind",
       {{"brackwell.toml", "[domains]\nallowed = [\"core\"]\n[kind]\nallowed = [\"feature\"]\n"},
        {spec_file("049-a"), spec("049-a")},
        {spec_file("050-a"), spec("050-a", "domain: core\nkind: feature\nestablishes: [b.rs]\n")}},
       {"  L-002 [warning] " + p049 + " spec '049-a' has no domain",
        "  L-003 [warning] " + p049 + " spec '049-a' has no kind"}},
      {"title heading names another ordinal",
       {{spec_file("049-a"), spec("049-a", "", "# Compile\n\n## 051: x\n")},
        {spec_file("050-a"), spec("050-a", "", "# 050: Compile\n")}},
       {"  L-013 [warning] " + p049 +
        " spec '049-a' is titled '051': its title heading names another spec's ordinal. The "
        "directory and the heading state the same fact, and they disagree"}},
      {"unknown references",
       {{spec_file("049-a"), spec("049-a",
                                  "amends: ['050']\nsupersedes:\n  - spec: 077-gone\n    scope: "
                                  "partial\n    unit: src/a.rs\n")},
        {spec_file("050-x"), spec("050-x")}},
       {"  L-004 [warning] " + p049 + " spec '049-a' references unknown spec '077-gone'",
        "  L-004 [warning] " + p049 + " spec '049-a' references unknown spec '050'"}},
      {"claims inside the state directory",
       {{"brackwell.toml", "[layout]\nstate_dir = \".state\"\n"},
        {spec_file("049-a"),
         spec("049-a",
              "establishes:\n  - .state/x.json\n  - kind: section\n    file: .state/notes.md\n"
              "    anchor: a\n  - kind: symbol\n    id: .state\n")}},
       {"  L-006 [error] " + p049 +
            " spec '049-a' claims '.state/x.json', which is inside the ungoverned "
            "layout.state_dir '.state': move the file out of the state root, or stop claiming it",
        "  L-006 [error] " + p049 +
            " spec '049-a' claims '.state/notes.md', which is inside the ungoverned "
            "layout.state_dir '.state': move the file out of the state root, or stop claiming "
            "it"}},
      {"dependency on a later ordinal",
       {{"brackwell.toml", "[lint]\nrequire_ordinal_monotonic_depends_on = true\n"},
        {spec_file("049-a"), spec("049-a", "depends_on: [049-b, 012-c]\nestablishes: [a.rs]\n")},
        {spec_file("049-b"), spec("049-b")},
        {spec_file("012-c"), spec("012-c")}},
       {"  L-007 [error] " + p049 +
        " spec '049-a' depends_on '049-b', which is not a lower ordinal (049 >= 049): a "
        "dependency points backward in filing order"}},
      {"defect headings and a body without sections",
       {{spec_file("049-a"), spec("049-a", "", "# Known defect: parser\n## Known defects\n")},
        {spec_file("050-a"), spec("050-a", "", "no headings\n")}},
       {"  L-009 [info] " + p049 +
            " spec '049-a' has heading 'Known defect: parser' (anchor 'known-defect-parser'), "
            "which is not the defects anchor: a consumer looking for 'known-defects' will not "
            "find this section",
        "  L-005 [info] [specs/050-a/spec.md] spec '050-a' has no body sections"}},
      {"unresolved conflict",
       {{spec_file("049-a"),
         spec("049-a",
              "establishes: [a.rs]\nconflicts:\n  - obligation: 050-b#r1\n    reason: x\n"
              "    resolution: unresolved\n  - obligation: 050-b#r2\n    reason: y\n"
              "    resolution: pending\n")},
        {spec_file("050-b"), spec("050-b")}},
       {"  L-014 [warning] " + p049 +
        " spec '049-a' declares an unresolved conflict with "
        "'050-b#r1'"}},
      {"moves",
       {{"still.txt", "x"},
        {"a.md", "x"},
        {spec_file("049-a"),
         spec("049-a",
              "establishes: [a.rs]\nmoves:\n  - kind: removed\n    from: [gone.txt, still.txt]\n"
              "  - kind: relocated\n    from: a.md\n    to: b.md\n"
              "  - kind: relocated\n    from: a.md\n    to: /abs.md\n"
              "  - kind: relocated\n    from: a.md\n    to: ../up.md\n")}},
       {"  L-016 [warning] " + p049 +
            " spec '049-a' declares 'still.txt' removed, and it still "
            "exists",
        "  L-015 [warning] " + p049 +
            " spec '049-a' declares a 'relocated' move from 'a.md' to 'b.md', and 'b.md' does "
            "not exist"}},
      {"amended sections",
       {{spec_file("049-a"),
         spec("049-a", "amends: [050-b]\namends_sections: ['3.2', scope, '3.2.', Scope]\n")},
        {spec_file("050-b"), spec("050-b", "", "# 3.2. Goals\n## Scope\n")},
        {spec_file("051-c"), spec("051-c", "amends: [077-x]\namends_sections: ['1']\n")}},
       {"  L-004 [warning] [specs/051-c/spec.md] spec '051-c' references unknown spec '077-x'",
        "  L-017 [warning] " + p049 +
            " spec '049-a' amends_sections names '3.2.', which is the number or anchor of no "
            "section in the spec(s) it amends (050-b)",
        "  L-017 [warning] " + p049 +
            " spec '049-a' amends_sections names 'Scope', which is the number or anchor of no "
            "section in the spec(s) it amends (050-b)",
        "  L-017 [warning] [specs/051-c/spec.md] spec '051-c' amends_sections names '1', which "
        "is the number or anchor of no section in the spec(s) it amends (077-x)"}},
      {"unit established twice",
       {{spec_file("049-a"), spec("049-a", "establishes: [src/lib.rs, src/lib.rs]\n")},
        {spec_file("050-b"), spec("050-b", "establishes: [src/lib.rs]\n")},
        {spec_file("051-c"), spec("051-c", "establishes: [src/lib.rs]\n", "# T\n", "retired")},
        {spec_file("052-d"),
         spec("052-d", "establishes:\n  - path: src/lib.rs\n    planned: true\n")}},
       lib_rs_twice},
      {"a partial supersession hands the unit over",
       {{spec_file("049-a"), spec("049-a", "establishes: [src/lib.rs]\n")},
        {spec_file("050-b"), spec("050-b",
                                  "establishes: [src/lib.rs]\nsupersedes:\n  - spec: 049-a\n"
                                  "    scope: partial\n    unit: src/lib.rs\n")}},
       {}},
      {"a full supersession does not release the unit",
       {{spec_file("049-a"), spec("049-a", "establishes: [src/lib.rs]\n")},
        {spec_file("050-b"), spec("050-b",
                                  "establishes: [src/lib.rs]\nsupersedes:\n  - spec: 049-a\n"
                                  "    scope: full\n    unit: src/lib.rs\n")}},
       lib_rs_twice},
      {"complete spec with a planned unit, no committed index",
       {{spec_file("049-a"),
         spec("049-a",
              "implementation: complete\nestablishes:\n  - kind: section\n    file: docs/a.md\n"
              "    anchor: intro\n    planned: true\n")}},
       {"  L-011 [error] " + p049 +
        " spec '049-a' is implementation: complete while unit 'docs/a.md#intro' is still marked "
        "planned: completion asserts the work is done and a planned unit asserts it is not. "
        "Drop the flag, or the completion"}},
      {"a claimed file that no content hash covers",
       {{"brackwell.toml", "[lint]\nunwitnessed_allowed = [\"docs/**\"]\n"},
        {"src/a.rs", "x"},
        {"docs/deep/b.md", "x"},
        {spec_file("049-a"),
         spec("049-a", "establishes: [src/a.rs, docs/deep/b.md, src/none.rs]\n")},
        {spec_file("050-b"), spec("050-b",
                                  "establishes:\n  - {kind: section, file: src/a.rs, anchor: x}\n"
                                  "references:\n  - unit: docs/deep/b.md\n")}},
       {"  L-008 [warning] " + p049 +
        " spec '049-a' claims 'src/a.rs', which is in no content hash: its contents can change "
        "without staling any shard. Either add a covering glob to [index] extra_hashed_inputs, "
        "which records the file in the index's inputs record (codebase-index/inputs.json), so "
        "every edit to it is a governance change that rewrites that record (right for a few "
        "governance files, wrong for a tree of source), or claim a section or symbol unit, which "
        "is hashed through its span and stales only this spec's shard"},
       true},
      {"a planned unit that resolves in the committed index",
       {{"docs/a.md", "# Intro\n\ntext\n"},
        {spec_file("049-a"),
         spec("049-a",
              "establishes:\n  - {kind: section, file: docs/a.md, anchor: intro, planned: true}\n"
              "  - {kind: section, file: docs/a.md, anchor: later, planned: true}\n")}},
       {"  L-012 [warning] " + p049 +
        " spec '049-a' marks unit 'docs/a.md#intro' planned, and it now resolves: drop the flag. "
        "The claim is unaffected either way, this is a signal about the frontmatter"},
       true},
      {"directory-only hash glob, no specs",
       {{"brackwell.toml", "[index]\nextra_hashed_inputs = [\"docs/**\", \"docs/**/*\"]\n"},
        {"specs/README", "no specs yet"}},
       {"  L-010 [warning] [brackwell.toml] [index] extra_hashed_inputs pattern 'docs/**' "
        "matches directories only, so it can contribute no bytes to any content hash. Write it "
        "as 'docs/**/*' to match the files under it"}},
  };
  for (const Case& c : cases) {
    // No flags are passed, so only errors can raise the exit status here.
    CliOutput run = lint(c.files, {}, c.indexed);
    EXPECT_EQ(run.err, "") << c.name;
    const std::vector<std::string>& lines = c.lines;
    // Counted from the severity label in each expected line, so a line must contain exactly one of
    // the three. The `[index]` and `[brackwell.toml]` that some lines also hold are not counted.
    // The case without domain and kind has two warnings and gives "lint: 0 error(s), 2 warning(s),
    // 0 info".
    size_t errors = 0, warnings = 0, infos = 0;
    for (const std::string& line : lines) {
      if (line.find("[error]") != std::string::npos) ++errors;
      if (line.find("[warning]") != std::string::npos) ++warnings;
      if (line.find("[info]") != std::string::npos) ++infos;
    }
    const std::string tally = "lint: " + std::to_string(errors) + " error(s), " +
                              std::to_string(warnings) + " warning(s), " + std::to_string(infos) +
                              " info";
    // The order of the lines counts too, and it is neither by spec nor by code alone: among the
    // amended sections, L-004 for 051-c precedes L-017 for 049-a, and in the case of defect
    // headings L-009 precedes L-005.
    EXPECT_EQ(run.out, expected_output(lines, tally)) << c.name;
    // Two claims inside the state directory are two errors and give 1; a case with only warnings
    // or infos gives 0.
    EXPECT_EQ(run.status, errors ? 1 : 0) << c.name;
  }
}

TEST(LintE2e, DemoRepositoryIsClean) {
  // Linted in place in the source tree, so an edit to the demo that draws even an info finding
  // fails this test.
  CliOutput run = run_brackwell({"--repo", (source_dir() / "examples/demo").string(), "lint",
                                 "--fail-on-warn", "--fail-on-info"});
  EXPECT_EQ(run.out, "lint: 0 error(s), 0 warning(s), 0 info\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(LintE2e, FindingsOfOneSpecComeInRuleOrder) {
  // Everything but L-010 comes from 049-a, and L-010 from the glob in the configuration. The
  // heading "050: Known defect" serves two rules, L-013 for the foreign ordinal and L-009 for the
  // near miss of the defects anchor. 050-z has a domain, a kind and a claim, so it adds nothing,
  // and because it exists, only 077-x is an unknown reference.
  const Files files = {
      {"brackwell.toml",
       "[domains]\nallowed = [\"core\"]\n[kind]\nallowed = [\"k\"]\n[layout]\nstate_dir = \"s\"\n"
       "[lint]\nrequire_ordinal_monotonic_depends_on = true\n[index]\n"
       "extra_hashed_inputs = [\"x/**\"]\n"},
      {spec_file("049-a"),
       spec("049-a",
            "depends_on: [050-z]\namends: [077-x]\namends_sections: [intro]\nestablishes: "
            "[s/f.rs]\nconflicts:\n  - obligation: 050-z#r\n    reason: r\n    resolution: "
            "unresolved\nmoves:\n  - kind: relocated\n    from: a\n    to: b\n",
            "# 050: Known defect\n")},
      {spec_file("050-z"), spec("050-z", "domain: core\nkind: k\nestablishes: [z.rs]\n")},
  };
  CliOutput run = lint(files);
  std::vector<std::string> codes;
  // The first search finds the opening line, which has no newline before it. Later searches
  // include the newline, so a code quoted inside a message would not be taken for a finding.
  for (size_t at = run.out.find("  L-"); at != std::string::npos;
       at = run.out.find("\n  L-", at + 1)) {
    // `at` is on the newline for every finding but the first, hence three characters to skip
    // instead of two. For an output that starts with "  L-002 [warning]" the first round takes
    // five characters from offset 2, "L-002".
    codes.push_back(run.out.substr(run.out[at] == '\n' ? at + 3 : at + 2, 5));
  }
  // The expected order is the one in which lint reports, not the numeric one: L-013 stands before
  // L-004, and L-010, about the configuration, comes last.
  EXPECT_EQ(codes, (std::vector<std::string>{"L-002", "L-003", "L-013", "L-004", "L-006", "L-007",
                                             "L-009", "L-014", "L-015", "L-017", "L-010"}))
      << run.out;
  // L-006 and L-007 are errors, which fail the run without any flag.
  EXPECT_EQ(run.status, 1);
}

TEST(LintE2e, FlagsTurnSeveritiesIntoTheExitCode) {
  // A reference is no ownership edge, so this draws L-001, a warning.
  const Files warning_only = {{spec_file("049-a"), spec("049-a", "references:\n  - unit: a\n")}};
  // A body without headings draws L-005, an info; the default claim keeps L-001 away.
  const Files info_only = {{spec_file("049-a"), spec("049-a", "", "text\n")}};
  struct Row {
    // Points at one of the two corpora above, which outlive the rows.
    const Files* files;
    std::vector<std::string> flags;
    int status;
  };
  // Each flag acts on its own severity alone: `--fail-on-info` lets a warning pass, and
  // `--fail-on-warn` lets an info pass.
  const Row rows[] = {
      {&warning_only, {}, 0},
      {&warning_only, {"--fail-on-warn"}, 1},
      {&warning_only, {"--fail-on-info"}, 0},
      {&info_only, {}, 0},
      {&info_only, {"--fail-on-warn"}, 0},
      {&info_only, {"--fail-on-info"}, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(lint(*row.files, row.flags).status, row.status) << row.flags.size();
  }
}

TEST(LintE2e, JsonVerdictEnvelope) {
  CliOutput clean = lint({{spec_file("001-a"), spec("001-a")}}, {"--json"});
  // Compared byte for byte, which fixes the sorted keys, the two-space indent, the final newline
  // and the empty array that stands for no findings.
  EXPECT_EQ(clean.out,
            "{\n  \"exitCode\": 0,\n  \"outcome\": \"ok\",\n  \"report\": [],\n"
            "  \"schemaVersion\": \"1.1.0\",\n  \"summary\": \"lint: ok\",\n"
            "  \"tool\": \"brackwell\",\n  \"verb\": \"lint\"\n}\n");
  EXPECT_EQ(clean.status, 0);

  // Two warnings, one about a spec and one about the configuration, so the report can be checked
  // for both kinds of path. It takes `--fail-on-warn` to make them a failing verdict.
  CliOutput failing = lint({{spec_file("049-a"), spec("049-a", "references:\n  - unit: a\n")},
                            {"brackwell.toml", "[index]\nextra_hashed_inputs = [\"d/**\"]\n"}},
                           {"--json", "--fail-on-warn"});
  const auto verdict = nlohmann::json::parse(failing.out);
  EXPECT_EQ(verdict["outcome"], "finding");
  EXPECT_EQ(verdict["exitCode"], 1);
  EXPECT_EQ(verdict["summary"], "lint: finding");
  // Fatal, because indexing a const JSON array past its end is undefined behaviour in
  // nlohmann::json.
  ASSERT_EQ(verdict["report"].size(), 2u);
  // `dump()` without arguments gives compact JSON with sorted keys, so one string checks the whole
  // finding, including that it has no further members. The raw strings need the delimiter `j`
  // because the text contains `)"`, which would end a plain one.
  EXPECT_EQ(verdict["report"][0].dump(),
            R"j({"code":"L-001","message":"spec '049-a' declares no ownership edge (claims no )j"
            R"j(territory)","path":"specs/049-a/spec.md","severity":"warning"})j");
  EXPECT_EQ(verdict["report"][1]["path"], "brackwell.toml");
  EXPECT_EQ(failing.status, 1);
}

// A run that cannot complete has statuses of its own, apart from the 1 of a failing verdict: 2 for
// a configuration that is refused, 4 for a file that cannot be read as text.
TEST(LintE2e, FailuresOfTheRunAreTheFramesToReport) {
  // An unknown table is enough to have the configuration refused; the corpus needs no spec for
  // that.
  CliOutput bad_config = lint({{"brackwell.toml", "[nope]\n"}});
  EXPECT_EQ(bad_config.status, 2);
  EXPECT_EQ(bad_config.out, "");
  EXPECT_TRUE(bad_config.err.starts_with("brackwell: config error: ")) << bad_config.err;

  // With `--json` the failure is reported on stdout as an envelope that still names the verb and
  // has an `error` object with its kind; the status stays 2.
  CliOutput as_json = lint({{"brackwell.toml", "[nope]\n"}}, {"--json"});
  EXPECT_EQ(as_json.status, 2);
  const auto verdict = nlohmann::json::parse(as_json.out);
  EXPECT_EQ(verdict["verb"], "lint");
  EXPECT_EQ(verdict["error"]["kind"], "config");

  TempDir repo;
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8. The space after `\xfe` also ends the hex
  // escape, which would otherwise take in any hex digits that follow.
  repo.write("specs/049-a/spec.md", "\xff\xfe not text");
  CliOutput unreadable = run_brackwell({"--repo", repo.path().string(), "lint"});
  EXPECT_EQ(unreadable.status, 4);
  EXPECT_TRUE(unreadable.err.starts_with("brackwell: io error: read ")) << unreadable.err;
}

}  // namespace
}  // namespace brackwell::testing
