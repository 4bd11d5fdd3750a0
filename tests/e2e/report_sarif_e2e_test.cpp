// `brackwell-report sarif` over the real verdicts of couple, lint and
// compile: every log validates against the SARIF 2.1.0 schema, a couple
// violation lands on the changed lines its owners hold, a waiver is a
// suppression, and a verdict that cannot be read is refused, never turned
// into a log of no findings.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/process.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

// The schema's verdict on a log, "valid" or its complaints.
std::string schema_verdict(const std::string& log) {
  const fs::path modules = source_dir() / "third_party/sarif-validator/node_modules";
  if (!fs::exists(modules / "ajv-draft-04"))
    return "the SARIF validator is not installed: run scripts/setup --tests";
  TempDir dir;
  dir.write("log.sarif", log);
  ProcessSpec spec;
  spec.argv = {"node", (source_dir() / "tests/tools/validate_sarif.js").string(),
               (dir.path() / "log.sarif").string()};
  spec.env = {{"NODE_PATH", modules.string()}};
  auto result = run_process(spec);
  if (!result) return "node could not start";
  return result->exit_status == 0 ? "valid" : result->out + result->err;
}

// The log of a verdict file, checked against the schema.
json sarif_of(const std::vector<std::string>& args) {
  CliOutput out = run_report(args);
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(schema_verdict(out.out), "valid");
  if (out.status == 0) return json::parse(out.out);
  // A log of nothing, so that the checks after a failure fail instead of crashing.
  return json::parse(R"({"runs":[{"results":[],"tool":{"driver":{"rules":[]}}}]})");
}

// "path:first-last,..." for each location of each result, "path" alone
// for a location without a region.
std::vector<std::string> placed(const json& log) {
  std::vector<std::string> out;
  for (const json& result : log["runs"][0]["results"]) {
    std::string where = result["ruleId"].get<std::string>() + " ";
    for (const json& location : result["locations"]) {
      const json& physical = location["physicalLocation"];
      where += physical["artifactLocation"]["uri"].get<std::string>();
      if (physical.contains("region"))
        where += ":" + std::to_string(physical["region"]["startLine"].get<int>()) + "-" +
                 std::to_string(physical["region"]["endLine"].get<int>());
      where += " ";
    }
    out.push_back(where.substr(0, where.size() - 1));
  }
  return out;
}

std::string rule_ids(const json& log) {
  std::string ids;
  for (const json& rule : log["runs"][0]["tool"]["driver"]["rules"]) {
    EXPECT_FALSE(rule["shortDescription"]["text"].get<std::string>().empty());
    ids += rule["id"].get<std::string>() + " ";
  }
  return ids;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ReportSarifE2e : public RepoTest {
 protected:
  void commit_ledger(const std::string& message) {
    ASSERT_EQ(run({"compile"}).status, 0);
    ASSERT_EQ(run({"index"}).status, 0);
    repo.commit_all(message);
  }
  // The verdict a verb printed, kept as a file for the report to read.
  std::string verdict_file(const std::vector<std::string>& args, int status) {
    CliOutput out = run(args);
    EXPECT_EQ(out.status, status) << out.out << out.err;
    const std::string name = "verdict-" + std::to_string(++verdicts_) + ".json";
    verdict_dir_.write(name, out.out);
    return (verdict_dir_.path() / name).string();
  }
  TempDir verdict_dir_;
  int verdicts_ = 0;
};

// The demo's entry.rs changed in its module comment (no owner holds it) and
// inside `Entry` (001-ledger-entries owns it): the violation lands on the
// second change alone, and only when the change is named. The gate judges
// a replaced line to touch the line after it too; the region is the one
// line the change wrote.
TEST_F(ReportSarifE2e, CoupleViolationLandsOnTheChangedLinesItsOwnersHold) {
  fs::copy(source_dir() / "examples/demo", repo.path(), fs::copy_options::recursive);
  commit_ledger("demo");
  repo.git({"checkout", "-q", "-b", "change"});
  const std::string file = "crates/ledger/src/entry.rs";
  std::string text = repo.read(file);
  text = replaced(text, "//! One posted entry.", "//! One posted ledger entry.");
  text = replaced(text, "    account: String,\n", "    account: String, // the holder\n");
  repo.write(file, text);
  commit_ledger("change");

  const std::string verdict = verdict_file({"couple", "--base", "main", "--json"}, 1);
  const json lines = sarif_of(
      {"--repo", repo.path().string(), "sarif", "--base", "main", "--head", "HEAD", verdict});
  EXPECT_EQ(placed(lines), std::vector<std::string>{"C-001 " + file + ":10-10"});
  EXPECT_EQ(rule_ids(lines), "C-001 ");
  const json& result = lines["runs"][0]["results"][0];
  EXPECT_EQ(result["level"], "error");
  EXPECT_EQ(result["properties"]["owners"], json::array({"001-ledger-entries"}));
  EXPECT_FALSE(result.contains("suppressions"));

  // Without the change the file is the location; the bytes never vary.
  const json whole = sarif_of({"sarif", verdict});
  EXPECT_EQ(placed(whole), std::vector<std::string>{"C-001 " + file});
  const std::vector<std::string> again = {"--repo", repo.path().string(), "sarif", "--base", "main",
                                          verdict};
  EXPECT_EQ(run_report(again).out, run_report(again).out);
  EXPECT_EQ(run_report(again).out, lines.dump(2) + "\n");

  // A waived violation is a result all the same, with its waiver.
  verdict_dir_.write("pr.md", "Spec-Drift-Waiver: comment-only change\n");
  const std::string waived = verdict_file(
      {"couple", "--base", "main", "--json", "--pr-body", (verdict_dir_.path() / "pr.md").string()},
      0);
  const json suppressed = sarif_of({"sarif", waived});
  ASSERT_EQ(suppressed["runs"][0]["results"].size(), 1u);
  const json& suppression = suppressed["runs"][0]["results"][0]["suppressions"][0];
  EXPECT_EQ(suppression["kind"], "external");
  EXPECT_EQ(suppression["justification"], "comment-only change");
  EXPECT_TRUE(suppression["properties"]["waiverId"].get<std::string>().starts_with("sha256:"));
}

// "path:first-last" of each location, with " base:first-last" where the
// lines stand for the merge base's, whose location then says so.
std::string placed_from_both_ends(const json& log) {
  std::string out;
  for (const json& result : log["runs"][0]["results"]) {
    for (const json& location : result["locations"]) {
      const json& physical = location["physicalLocation"];
      out += physical["artifactLocation"]["uri"].get<std::string>();
      if (physical.contains("region")) {
        const json& region = physical["region"];
        out += ":" + std::to_string(region["startLine"].get<int>()) + "-" +
               std::to_string(region["endLine"].get<int>());
        if (region.contains("properties")) {
          out += " base:" + std::to_string(region["properties"]["mergeBaseStartLine"].get<int>()) +
                 "-" + std::to_string(region["properties"]["mergeBaseEndLine"].get<int>());
          EXPECT_NE(location["message"]["text"].get<std::string>().find("merge base"),
                    std::string::npos);
        }
      }
      out += " ";
    }
  }
  return out;
}

// 001-parse, a draft, owns core::parse at the merge base; 002-extra owns
// src/extra.rs by path. Lines only the base has (a removed symbol) are
// placed where the head lost them, with the base's lines beside; replaced
// lines at their new lines, once; a deleted file at the file.
TEST_F(ReportSarifE2e, CoupleViolationsAtLinesTheMergeBaseOwned) {
  const std::string token = "pub struct Token;\n\n";
  const std::string parse = "pub fn parse() -> Token {\n    Token\n}\n";
  const struct {
    std::string name;
    Files base;
    Files head;
    std::vector<std::string> removed;
    std::string placed;
  } cases[] = {
      {"a symbol removed between two others",
       {{"src/lib.rs", token + parse + "\npub fn other() {}\n"}},
       {{"src/lib.rs", token + "\npub fn other() {}\n"}},
       {},
       "src/lib.rs:3-3 base:3-5 "},
      {"a symbol removed at the end of the file",
       {{"src/lib.rs", token + parse}},
       {{"src/lib.rs", "pub struct Token;\n"}},
       {},
       "src/lib.rs:1-1 base:3-5 "},
      {"a line of the symbol replaced",
       {{"src/lib.rs", token + parse}},
       {{"src/lib.rs", token + "pub fn parse() -> Token {\n    Token {}\n}\n"}},
       {},
       // The replaced line 4 alone: the gate also judges line 5 after it.
       "src/lib.rs:4-4 base:4-4 "},
      {"two symbols, one removed and one edited",
       {{"src/lib.rs", token + parse + "\npub fn keep() -> Token {\n    Token\n}\n"}},
       {{"src/lib.rs", token + "pub fn keep() -> Token {\n    Token {}\n}\n"}},
       {},
       // keep, claimed too, holds head line 3, where the removal lies, and
       // line 4, which its edit wrote.
       "src/lib.rs:3-3 base:3-5 src/lib.rs:3-4 src/lib.rs:4-4 base:8-8 "},
      {"a claimed file deleted",
       {{"src/lib.rs", token + parse}},
       {},
       {"src/extra.rs"},
       "src/extra.rs "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo r;
    auto commit = [&](const std::string& message) {
      ASSERT_EQ(run_in_repo(r, {"compile"}).status, 0);
      ASSERT_EQ(run_in_repo(r, {"index"}).status, 0);
      r.commit_all(message);
    };
    auto write_all = [&](const Files& files) {
      for (const auto& [path, content] : files) r.write(path, content);
    };
    write_all({{"Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
               {"src/extra.rs", "pub fn extra() {}\n"},
               {"specs/001-parse/spec.md",
                index_spec("001-parse",
                           "establishes:\n  - {kind: symbol, id: core::parse}\n"
                           "  - {kind: symbol, id: core::keep}\n",
                           "draft")},
               {"specs/002-extra/spec.md",
                index_spec("002-extra", "establishes: [src/extra.rs]\n", "draft")}});
    write_all(c.base);
    commit("base");
    r.git({"checkout", "-q", "-b", "change"});
    write_all(c.head);
    for (const std::string& path : c.removed) fs::remove(r.path() / path);
    commit("change");
    CliOutput couple = run_in_repo(r, {"couple", "--base", "main", "--json"});
    EXPECT_EQ(couple.status, 1) << couple.out << couple.err;
    verdict_dir_.write("both-ends.json", couple.out);
    const json log = sarif_of({"--repo", r.path().string(), "sarif", "--base", "main", "--head",
                               "HEAD", (verdict_dir_.path() / "both-ends.json").string()});
    EXPECT_EQ(placed_from_both_ends(log), c.placed) << log.dump(2);
  }
}

// Lint findings keep their levels and places: the spec's own warnings at its
// spec.md, the configuration's at brackwell.toml.
TEST_F(ReportSarifE2e, LintFindingsWithTheirLevels) {
  write({{"brackwell.toml",
          "[domains]\nallowed = [\"core\"]\n\n[index]\n"
          "extra_hashed_inputs = [\"docs/**\"]\n"},
         {"specs/001-a/spec.md",
          "---\nid: 001-a\ntitle: A\nstatus: approved\ncreated: "
          "2026-01-01\nsummary: s\n---\n# A\n"}});
  commit_ledger("lint");
  const json log = sarif_of({"sarif", verdict_file({"lint", "--json"}, 0)});
  std::map<std::string, std::string> levels;
  for (const json& result : log["runs"][0]["results"])
    levels[result["ruleId"]] =
        result["level"].get<std::string>() + " " +
        result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].get<std::string>();
  EXPECT_EQ(levels["L-002"], "warning specs/001-a/spec.md");
  EXPECT_EQ(levels["L-001"], "warning specs/001-a/spec.md");
  EXPECT_EQ(levels["L-010"], "warning brackwell.toml");
  EXPECT_EQ(log["runs"][0]["invocations"][0]["properties"]["verb"], "lint");
}

// A depends_on cycle fails compile --check with the validation error's
// violations; compile --spec places the spec's findings at its document.
TEST_F(ReportSarifE2e, CompileValidationFindings) {
  write({{"brackwell.toml", ""},
         {"specs/001-a/spec.md", index_spec("001-a", "depends_on:\n  - 002-b\n")},
         {"specs/002-b/spec.md", index_spec("002-b", "depends_on:\n  - 001-a\n")}});
  repo.commit_all("cycle");
  const json check = sarif_of({"sarif", verdict_file({"compile", "--check", "--json"}, 1)});
  EXPECT_NE(rule_ids(check).find("V-014 "), std::string::npos) << check.dump(2);
  for (const std::string& where : placed(check)) EXPECT_TRUE(where.ends_with("/spec.md")) << where;

  write({{"brackwell.toml", "[domains]\nallowed = [\"core\"]\n"},
         {"specs/002-b/spec.md", index_spec("002-b", "domain: web\n")}});
  const json spec = sarif_of({"sarif", verdict_file({"compile", "--spec", "002-b", "--json"}, 1)});
  EXPECT_EQ(placed(spec), std::vector<std::string>{"V-005 specs/002-b/spec.md"});
}

std::string fingerprint(const json& result) {
  return result["partialFingerprints"]["brackwellFingerprint/v1"].get<std::string>();
}

// The same edit inside `Entry` on two branches, one of which also adds a
// line to the module comment above it: the region moves down a line and the
// fingerprint stays, so a code-scanning service sees one alert that moved.
// Each rule carries its help, and its link when a template is given.
TEST_F(ReportSarifE2e, FingerprintsFollowTheFindingNotItsLine) {
  fs::copy(source_dir() / "examples/demo", repo.path(), fs::copy_options::recursive);
  commit_ledger("demo");
  const std::string file = "crates/ledger/src/entry.rs";
  const std::string original = repo.read(file);
  const std::string edited =
      replaced(original, "    account: String,\n", "    account: String, // the holder\n");
  std::map<std::string, json> logs;
  for (const std::string branch : {"edit", "edit-below-a-new-line"}) {
    repo.git({"checkout", "-q", "-B", branch, "main"});
    repo.write(file, branch == "edit" ? edited
                                      : replaced(edited, "//! One posted entry.",
                                                 "//! One posted entry.\n//! Kept as posted."));
    commit_ledger(branch);
    const std::string verdict = verdict_file({"couple", "--base", "main", "--json"}, 1);
    logs[branch] =
        sarif_of({"--repo", repo.path().string(), "sarif", "--base", "main", "--rules-url",
                  "https://forge.example/r/blob/main/docs/rules.md#{anchor}", verdict});
  }
  EXPECT_EQ(placed(logs["edit"]), std::vector<std::string>{"C-001 " + file + ":10-10"});
  EXPECT_EQ(placed(logs["edit-below-a-new-line"]),
            std::vector<std::string>{"C-001 " + file + ":11-11"});
  const json& moved = logs["edit-below-a-new-line"]["runs"][0]["results"][0];
  EXPECT_EQ(fingerprint(moved), fingerprint(logs["edit"]["runs"][0]["results"][0]));
  EXPECT_TRUE(fingerprint(moved).ends_with(":1")) << fingerprint(moved);

  const json& rule = logs["edit"]["runs"][0]["tool"]["driver"]["rules"][0];
  EXPECT_EQ(rule["helpUri"], "https://forge.example/r/blob/main/docs/rules.md#c-001");
  EXPECT_NE(rule["help"]["markdown"].get<std::string>().find("**What to do.**"), std::string::npos);
  EXPECT_FALSE(rule["fullDescription"]["text"].get<std::string>().empty());

  // A link template is checked like --source-url, before the verdict is read.
  for (const char* bad : {"javascript:alert(1)#{rule}", "https://x/rules.md",
                          "https://x/{rule}/{path}", "https://x/{rule}\"onclick"}) {
    CliOutput out = run_report({"sarif", "--rules-url", bad, "/nonexistent.json"});
    EXPECT_EQ(out.status, 3) << bad;
    EXPECT_EQ(out.out, "") << bad;
    EXPECT_NE(out.err.find("--rules-url '"), std::string::npos) << bad << out.err;
  }
}

// Real verdicts read, edited where they would contradict themselves: each
// such one is refused with exit 3, naming why, and nothing is written. A
// stale compile --check is a finding, its one result the stale registry.
TEST_F(ReportSarifE2e, VerdictsThatContradictThemselvesAreRefused) {
  write({{"brackwell.toml", ""},
         {"Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
         {"src/lib.rs", "pub fn a() {}\n"},
         {"specs/001-a/spec.md", index_spec("001-a", "establishes: [src/lib.rs]\n")}});
  commit_ledger("base");
  repo.git({"checkout", "-q", "-b", "change"});
  write({{"src/lib.rs", "pub fn a() { }\n"}});
  repo.commit_all("change");
  const std::string couple = verdict_dir_.read(
      fs::path(verdict_file({"couple", "--base", "main", "--json"}, 1)).filename().string());
  write(
      {{"specs/001-a/spec.md", index_spec("001-a", "establishes: [src/lib.rs]\n") + "\nMore.\n"}});
  const std::string stale = verdict_file({"compile", "--check", "--json"}, 1);
  const json log = sarif_of({"sarif", stale});
  ASSERT_EQ(log["runs"][0]["results"].size(), 1u);
  EXPECT_EQ(log["runs"][0]["results"][0]["ruleId"], "registry-stale");

  const struct {
    std::string name;
    std::string from, to;
    std::string says;
  } cases[] = {
      {"outcome ok at exit 1", "\"outcome\": \"finding\"", "\"outcome\": \"ok\"",
       "the verdict's outcome 'ok' disagrees with its exit code 1"},
      {"no violation behind a finding", "\"violations\": [", "\"violations\": [], \"x\": [",
       "the verdict says \"finding\" and holds no finding"},
      {"a path out of the repository", "\"path\": \"src/lib.rs\"", "\"path\": \"../../etc/passwd\"",
       "finding C-001 has the path '../../etc/passwd', which has a '..' segment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CliOutput out = run_report({"sarif"}, {.stdin_data = replaced(couple, c.from, c.to)});
    EXPECT_EQ(out.status, 3) << out.err;
    EXPECT_EQ(out.out, "");
    EXPECT_TRUE(out.err.starts_with("brackwell-report: usage error: cannot read the verdict"))
        << out.err;
    EXPECT_NE(out.err.find(c.says), std::string::npos) << out.err;
  }
}

// What cannot be read is refused with exit 3 and why, and nothing on stdout.
TEST_F(ReportSarifE2e, UnreadableVerdictsAreRefusedNamingWhy) {
  const std::string failed_run = run({"couple", "--json"}).out;  // no ledger: an error verdict
  ASSERT_NE(failed_run.find("\"error\""), std::string::npos) << failed_run;
  TempDir dir;
  dir.write("failed.json", failed_run);
  dir.write("latin1.json", "{\"tool\": \"br\xe4\"}");
  dir.write("half.json", failed_run.substr(0, failed_run.size() / 2));
  const std::string p = dir.path().string() + "/";
  const struct {
    std::vector<std::string> args;
    std::string stdin_data;
    std::string says;
  } cases[] = {
      {{"sarif", p + "absent.json"}, "", "cannot read the verdict " + p + "absent.json: "},
      {{"sarif", p}, "", "not a regular file"},
      {{"sarif", p + "latin1.json"}, "", "stream did not contain valid UTF-8"},
      {{"sarif", p + "half.json"}, "", "EOF while parsing"},
      {{"sarif", p + "failed.json"}, "", "the verdict reports a failed couple run"},
      {{"sarif"}, "", "cannot read the verdict on standard input: EOF while parsing a value"},
      {{"sarif"}, "garbage", "expected value at line 1 column 1"},
      {{"sarif"},
       R"({"schemaVersion":"1.1.0","tool":"brackwell","verb":"index.check","outcome":"ok","exitCode":0,"report":{}})",
       "a verdict of 'index.check' holds no findings this reader knows"},
      {{"sarif", "--head", "HEAD", p + "failed.json"}, "", "--head needs --base"},
  };
  for (const auto& c : cases) {
    CliOutput out = run_report(c.args, {.stdin_data = c.stdin_data});
    EXPECT_EQ(out.status, 3) << c.says << "\n" << out.err;
    EXPECT_EQ(out.out, "") << c.says;
    EXPECT_TRUE(out.err.starts_with("brackwell-report: usage error: ")) << out.err;
    EXPECT_NE(out.err.find(c.says), std::string::npos) << c.says << "\n" << out.err;
  }
}

}  // namespace
}  // namespace brackwell::testing
