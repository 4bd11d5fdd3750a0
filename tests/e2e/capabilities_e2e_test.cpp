/*
 * Checks what the program says about itself: the verbs it lists, its catalog of operations, the
 * record of one operation, and `capabilities verify`, which compares pinned digests with those of
 * the running binary. Many runs start in a directory whose configuration cannot be loaded, which
 * shows that the answers come from the binary alone. Digests to pin are asked of the program first
 * and handed back to it, so none is written down here. Text and --json forms are both checked,
 * errors included.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using Json = nlohmann::json;

// Has the form of a valid pin, so a run that uses it gets past the format check and on to the
// comparison.
const std::string kZeros = "sha256:" + std::string(64, '0');

// The newline that ends the text does not produce an empty last entry, so the size is the number
// of printed lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A directory whose configuration cannot be loaded: capabilities never reads it.
struct BrokenRepo {
  TempDir dir;
  // Fails in two ways: the required version is not the one running, and the last line is not TOML
  // at all.
  BrokenRepo() {
    dir.write("brackwell.toml", "[meta]\nrequired_version = \"=9.9.9\"\nnot toml ]]\n");
  }
  CliOptions in() const { return {.cwd = dir.path()}; }
};

// Does not look at the exit status; output that is not JSON makes the parse throw, which fails the
// calling test.
std::string digest_of(const std::string& operation) {
  CliOutput r = run_brackwell({"capabilities", "--operation", operation, "--json"});
  return Json::parse(r.out)["operation"]["operationDigest"];
}

TEST(Capabilities, TextListsEveryRunnableVerbAnywhere) {
  BrokenRepo repo;
  CliOutput r = run_brackwell({"capabilities"}, repo.in());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  auto lines = lines_of(r.out);
  // One line for the version and one for each of the 34 verbs that the JSON document lists.
  ASSERT_EQ(lines.size(), 35u) << r.out;
  EXPECT_EQ(lines[0], "brackwell 0.30.0");
  for (const char* expected :
       {"capabilities  (--json: capabilities 0.2.0)", "delta  (--json: verdict 1.1.0, delta 0.2.0)",
        "compact", "index", "index render",
        "registry traceability  (--json: read 0.11.0, "
        "traceability 1.0.0)"}) {
    // Whole lines are compared, so `compact` and `index` must appear without a --json note.
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
  // These words only group other verbs, as in `registry traceability`, and must not stand on a
  // line of their own.
  for (const char* group : {"config", "content", "context", "interface", "registry", "scope"}) {
    EXPECT_EQ(std::find(lines.begin(), lines.end(), group), lines.end()) << group;
  }
  // Starts at the second line because the first is the version, which is not part of the sorted
  // list.
  EXPECT_TRUE(std::is_sorted(lines.begin() + 1, lines.end()));
}

TEST(Capabilities, JsonDocumentCarriesItsOwnVersionAndTheCatalog) {
  BrokenRepo repo;
  // Both the --repo path and the working directory are unusable, and the status must still be 0.
  CliOutput r = run_brackwell({"--repo", "/nonexistent", "capabilities", "--json"}, repo.in());
  ASSERT_EQ(r.status, 0) << r.err;
  Json doc = Json::parse(r.out);
  std::vector<std::string> keys;
  // The library walks an object in key order, so the expected list is sorted, and it is complete:
  // a new top-level member fails the comparison.
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"catalog", "schemaVersion", "verbs", "version"}));
  EXPECT_EQ(doc["schemaVersion"], "0.2.0");
  EXPECT_EQ(doc["version"], "0.30.0");
  EXPECT_EQ(doc["catalog"]["compatibility"].size(), 13u);

  const Json& ops = doc["catalog"]["operations"];
  ASSERT_EQ(ops.size(), 42u);
  for (size_t i = 1; i < ops.size(); ++i) {
    // Strictly less, so this rules out duplicate names as well as a wrong order.
    EXPECT_LT(ops[i - 1]["name"].get<std::string>(), ops[i]["name"].get<std::string>());
  }

  ASSERT_EQ(doc["verbs"].size(), 34u);
  for (const Json& verb : doc["verbs"]) {
    for (const Json& flag : verb["flags"]) {
      // The help and repo flags must not be repeated under each verb.
      EXPECT_NE(flag, "help") << verb["path"];
      EXPECT_NE(flag, "repo") << verb["path"];
    }
    if (verb["path"] == "capabilities") {
      // A braced list of plain strings becomes a JSON array, so this compares the exact flags and
      // their order.
      EXPECT_EQ(verb["flags"], Json({"json", "operation"}));
    }
    if (verb["path"] == "capabilities verify") {
      EXPECT_EQ(verb["flags"], Json({"expect", "json"}));
    }
  }

  // The printed catalog is the golden one, byte for byte once re-rendered.
  std::ifstream golden(source_dir() / "tests/data/capability_catalog.json");
  std::ostringstream text;
  text << golden.rdbuf();
  // The catalog is dumped again with a two-space indent and sorted keys, so the golden file must
  // be stored in that form with one final newline.
  EXPECT_EQ(doc["catalog"].dump(2) + "\n", text.str());
}

TEST(Capabilities, OneOperation) {
  BrokenRepo repo;
  CliOutput text = run_brackwell({"capabilities", "--operation", "compile"}, repo.in());
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "compile  stable  reads=clock,config,corpus writes=derived-ledger "
            "authority=ledger-rewrite network=none\n");

  CliOutput json = run_brackwell({"capabilities", "--operation", "capabilities.verify", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  Json doc = Json::parse(json.out);
  EXPECT_EQ(doc.size(), 2u);
  // A single record comes in a document with a version of its own, apart from the 0.2.0 of the
  // full listing.
  EXPECT_EQ(doc["schemaVersion"], "1.0.0");
  EXPECT_EQ(doc["operation"]["name"], "capabilities.verify");

  // With --json even a failed lookup prints a verdict on standard output; the text form below
  // reports on standard error.
  CliOutput missing = run_brackwell({"capabilities", "--operation", "no.such-operation", "--json"});
  EXPECT_EQ(missing.status, 1);
  Json verdict = Json::parse(missing.out);
  EXPECT_EQ(verdict["verb"], "capabilities");
  EXPECT_EQ(verdict["error"]["kind"], "not-found");
  EXPECT_EQ(verdict["error"]["message"],
            "not found: no operation named `no.such-operation` in this binary's catalog");

  // Names are matched by case: `compile` exists and `Compile` does not.
  CliOutput plain = run_brackwell({"capabilities", "--operation", "Compile"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err,
            "brackwell: not found: no operation named `Compile` in this binary's catalog\n");
}

TEST(Capabilities, VerifyJudgesPinsInNameOrder) {
  BrokenRepo repo;
  std::string compile = digest_of("compile");
  CliOutput current =
      run_brackwell({"capabilities", "verify", "--expect", "compile=" + compile}, repo.in());
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_EQ(current.out, "compile: current\n");

  // The pins are given as zz.none, compile, check and come back sorted. Pinning check to the
  // digest of compile shows that a real digest of the wrong operation counts as changed, while an
  // unknown name is missing.
  CliOutput mixed =
      run_brackwell({"capabilities", "verify", "--expect", "zz.none=" + kZeros, "--expect",
                     "compile=" + kZeros, "--expect", "check=" + compile});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, "check: changed (pinned " + compile + ", observed " + digest_of("check") +
                           ")\ncompile: changed (pinned " + kZeros + ", observed " + compile +
                           ")\nzz.none: missing\n");

  // Only the sub-verb's own --json asks for the verdict.
  CliOutput text =
      run_brackwell({"capabilities", "--json", "verify", "--expect", "compile=" + compile});
  EXPECT_EQ(text.out, "compile: current\n");

  CliOutput verdict =
      run_brackwell({"capabilities", "verify", "--expect", "capabilities=" + kZeros, "--json"});
  EXPECT_EQ(verdict.status, 1);
  Json doc = Json::parse(verdict.out);
  EXPECT_EQ(doc["verb"], "capabilities.verify");
  EXPECT_EQ(doc["summary"], "capabilities.verify: finding");
  EXPECT_EQ(doc["report"]["results"][0]["outcome"], "changed");
  CliOutput whole = run_brackwell({"capabilities", "--json"});
  // The verdict names the catalog it judged by the same digest that the full listing prints.
  EXPECT_EQ(doc["report"]["catalogDigest"], Json::parse(whole.out)["catalog"]["catalogDigest"]);
}

TEST(Capabilities, VerifyUsageErrors) {
  // The arguments follow `capabilities`; the message leaves out the `usage error: ` prefix, which
  // both output forms add.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // For `a=b=c` the message speaks of a pin for `a`, so the name ends at the first equals sign.
  // Pinning `a` twice is refused although no such operation need exist, and with --operation the
  // conflict is reported ahead of the malformed pin.
  const Case cases[] = {
      {{"verify", "--expect", "capabilities"},
       "`--expect capabilities`: expected `<operation>=sha256:<hex>`"},
      {{"verify", "--expect", "=" + kZeros},
       "`--expect =" + kZeros + "`: the operation name is empty"},
      {{"verify", "--expect", "a=" + kZeros, "--expect", "a=" + kZeros},
       "`--expect`: `a` is pinned twice"},
      {{"verify", "--expect", "a=b=c"},
       "pin for `a` is not `sha256:` plus 64 lowercase hex digits"},
      {{"verify", "--expect", "compile=sha256:" + std::string(64, 'F')},
       "pin for `compile` is not `sha256:` plus 64 lowercase hex digits"},
      {{"--operation", "compile", "verify", "--expect", "nonsense"},
       "`--operation` shows one record and `verify` checks pins; give one, not both"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"capabilities"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliOutput text = run_brackwell(args);
    EXPECT_EQ(text.status, 3) << c.message;
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "brackwell: usage error: " + c.message + "\n");

    // Repeats the same arguments with --json at the end, where it belongs to `verify`; the error
    // must then arrive as a verdict with the same wording and status.
    args.push_back("--json");
    CliOutput json = run_brackwell(args);
    EXPECT_EQ(json.status, 3) << c.message;
    Json doc = Json::parse(json.out);
    EXPECT_EQ(doc["verb"], "capabilities.verify");
    EXPECT_EQ(doc["error"]["kind"], "usage");
    EXPECT_EQ(doc["error"]["message"], "usage error: " + c.message);
  }
}

}  // namespace
}  // namespace brackwell::testing
