// `registry` on small compiled corpora: each sub-verb's text and JSON
// answers, the exit codes of its failures, and that nothing is written.

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

// `extra` is pasted straight before the closing `---`, so it must be empty or end with a newline.
// The default body has a `Scope` heading, which gives each spec that uses it a section with the
// anchor `scope`.
std::string spec(const std::string& id, const std::string& status, const std::string& extra,
                 const std::string& body = "# T\n\n## Scope\n\nText.\n") {
  // The summary is written with spaces at both ends; `registry show` is expected to print it
  // trimmed, as "About 001-alpha.".
  return fmt::format(
      "---\nid: {}\ntitle: Title {}\nstatus: {}\ncreated: 2026-01-01\nsummary: \"  About {}. "
      " \"\n{}---\n{}",
      id, id, status, id, extra, body);
}

// 001-alpha: obligations, a relocation; 002-beta: complete, impacts and a
// conflict on alpha; 003-gamma: blocked on alpha; 004-delta: ready, its
// territory inside alpha's, and the other half of an ambiguous move.
class RegistryCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two obligations hang on different sections, `scope` and `rules`, so their digests can be
    // told apart. `old` is withdrawn but stays declared, and later tests still ask for it.
    repo.write("specs/001-alpha/spec.md",
               spec("001-alpha", "draft",
                    "intent:\n  goal: Be first.\n  non_goals:\n    - Be last.\n"
                    "obligations:\n"
                    "  - {id: req-1, kind: requirement, text: Keep it sorted., anchor: scope, "
                    "inputs: [tests/alpha.rs]}\n"
                    "  - {id: old, kind: invariant, text: Retired rule., anchor: rules, "
                    "withdrawn: true}\n"
                    "establishes:\n  - {kind: directory, path: src/alpha}\n"
                    "moves:\n  - {from: src/a.rs, to: src/b.rs, kind: relocated}\n"
                    "  - {from: src/c.rs, to: src/d.rs, kind: relocated}\n",
                    "# Alpha\n\n## Scope\n\nText.\n\n## Rules\n\nMore.\n"));
    // The impact names its target by ordinal, `001#req-1`, and the conflict by full id. The
    // answers give the full id for both.
    repo.write("specs/002-beta/spec.md",
               spec("002-beta", "approved",
                    "implementation: complete\ndepends_on: [001-alpha]\n"
                    "impacts:\n  - {obligation: \"001#req-1\", nature: refines, successor: "
                    "003-gamma}\n"
                    "conflicts:\n  - {obligation: 001-alpha#old, reason: r, resolution: "
                    "deliberate}\n"));
    repo.write("specs/003-gamma/spec.md", spec("003-gamma", "draft", "depends_on: [001-alpha]\n"));
    // `src/c.rs` already moves to `src/d.rs` in alpha; a second destination here makes the move
    // ambiguous. No dependency is declared, so the shared territory does not block the spec.
    repo.write("specs/004-delta/spec.md",
               spec("004-delta", "draft",
                    "establishes:\n  - src/alpha/lib.rs\n"
                    "moves:\n  - {from: src/c.rs, to: src/e.rs, kind: relocated}\n"));
    CliOutput compiled = run({"compile"});
    // Exit 1 is let through as well. The check for the last spec's shard is what shows that the
    // registry was written.
    ASSERT_LE(compiled.status, 1) << compiled.err;
    ASSERT_TRUE(repo.exists(".derived/spec-registry/by-spec/004-delta.json")) << compiled.err;
  }

  // `--repo` goes in front of the sub-verb. The arguments are taken by value, so a table row
  // passed in stays as it was and can still label a failure.
  CliOutput run(std::vector<std::string> args, const std::string& stdin_data = "") const {
    args.insert(args.begin(), {"--repo", repo.path().string()});
    CliOptions options;
    options.stdin_data = stdin_data;
    return run_brackwell(args, options);
  }

  // Besides the exit code this pins the form of the output: two-space indent, one final newline
  // and keys in sorted order, since nlohmann's default object sorts its keys when it is dumped
  // again. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  // Output that is not JSON makes `parse` throw, which fails the test.
  json run_json(std::vector<std::string> args, int status = 0) const {
    args.push_back("--json");
    CliOutput out = run(args);
    EXPECT_EQ(out.status, status) << out.err;
    json document = json::parse(out.out);
    EXPECT_EQ(document["schemaVersion"], "0.11.0");
    EXPECT_EQ(out.out, document.dump(2) + "\n");
    return document;
  }

  // Takes the full id, since that is the shard's file name; an ordinal such as "001" would not
  // find it. Reading the hash from disk lets the tests expect the compiled value without fixing it
  // in the source.
  std::string shard_hash(const std::string& id) const {
    return json::parse(repo.read(".derived/spec-registry/by-spec/" + id + ".json"))["shardHash"];
  }

  TempDir repo;
};

TEST_F(RegistryCorpus, TextAnswers) {
  const std::string alpha_hash = shard_hash("001-alpha");
  // The plan row adds up as follows: beta is complete and so not schedulable, gamma waits for
  // alpha, and alpha and delta are ready, which makes 2 + 1 + 1 = 4. Alpha and delta overlap
  // because `src/alpha/lib.rs` lies inside `src/alpha`. For moves, `src/b.rs` is only ever a
  // destination, so it is unmapped, and that is an answer with exit 0.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    // Rows leave this out when they expect success; only the ambiguous move sets it to 1.
    int status = 0;
  } cases[] = {
      {{"registry", "list"},
       "001-alpha  draft        Title 001-alpha\n002-beta  approved     Title 002-beta\n"
       "003-gamma  draft        Title 003-gamma\n004-delta  draft        Title 004-delta\n"},
      {{"registry", "list", "--status", "approved", "--ids-only"}, "002-beta\n"},
      {{"registry", "list", "--status", "retired", "--ids-only"}, ""},
      {{"registry", "list", "--status", "retired"}, "(no specs)\n"},
      {{"registry", "show", "001"},
       "id:      001-alpha\ntitle:   Title 001-alpha\nstatus:  draft\ncreated: 2026-01-01\n"
       "path:    specs/001-alpha/spec.md\nsummary: About 001-alpha.\nintent:  Be first.\n"
       "  not:   Be last.\ncontentHash: " +
           alpha_hash +
           "  (sha256 over path + NUL + normalized spec.md bytes; not the bare file digest)\n"},
      {{"registry", "status-report", "--nonzero-only"},
       "total:      4\ndraft:      3\napproved:   1\n"},
      {{"registry", "relationships", "001-alpha"},
       "001-alpha\n  depended_on_by (incoming): 002-beta, 003-gamma\n"},
      {{"registry", "impacts", "--target", "001"},
       "impact    002-beta -> 001-alpha#req-1  refines  successor=003-gamma\n"
       "conflict  002-beta -> 001-alpha#old  deliberate  (target withdrawn)\n"},
      {{"registry", "moves"},
       "001-alpha  src/a.rs -> src/b.rs  (relocated)\n"
       "001-alpha  src/c.rs -> src/d.rs  (relocated)\n"
       "004-delta  src/c.rs -> src/e.rs  (relocated)\n"},
      {{"registry", "moves", "src/a.rs"},
       "src/a.rs  resolved\n  src/a.rs -> src/b.rs  (relocated, declared by 001-alpha)\n"
       "  terminal: src/b.rs\n"},
      {{"registry", "moves", "src/c.rs"},
       "src/c.rs  ambiguous at 'src/c.rs'\n  001-alpha declares src/d.rs  (relocated)\n"
       "  004-delta declares src/e.rs  (relocated)\n",
       1},
      {{"registry", "moves", "src/b.rs"}, "src/b.rs  unmapped\n"},
      {{"registry", "plan"},
       "ready (2):\n  001-alpha  Title 001-alpha\n  004-delta  Title 004-delta\n\n"
       "blocked (1):\n  003-gamma  Title 003-gamma\n       blocked by 001-alpha (pending)\n\n"
       "overlapping territory (1 pair(s), a lower bound on what the corpus declares; an absent "
       "pair is not a safety verdict):\n  001-alpha + 004-delta\n       directory:src/alpha\n"
       "       file:src/alpha/lib.rs\n\n4 specs: 2 ready, 1 blocked, 1 not schedulable\n"},
      {{"registry", "plan", "--next"}, "001-alpha  Title 001-alpha\n"},
  };
  for (const Case& c : cases) {
    CliOutput out = run(c.args);
    EXPECT_EQ(out.out, c.out) << fmt::format("{}", fmt::join(c.args, " "));
    // An answer leaves stderr empty even when it exits 1, as the ambiguous move does.
    EXPECT_EQ(out.err, "") << fmt::format("{}", fmt::join(c.args, " "));
    EXPECT_EQ(out.status, c.status) << fmt::format("{}", fmt::join(c.args, " "));
  }

  // Asked outside the table because the expected text needs the digest of alpha's `scope` section,
  // read from the shard. The section digest and the content hash are separate values: one covers
  // the section the obligation is anchored to, the other is the shard's hash.
  CliOutput obligation = run({"registry", "obligation", "001#req-1"});
  EXPECT_EQ(obligation.status, 0) << obligation.err;
  json shard = json::parse(repo.read(".derived/spec-registry/by-spec/001-alpha.json"));
  const std::string scope = shard["record"]["sectionDigests"]["scope"];
  EXPECT_EQ(obligation.out,
            "001-alpha#req-1\nkind:    requirement\ntext:    Keep it sorted.\n"
            "anchor:  specs/001-alpha/spec.md#scope\nsectionDigest: " +
                scope + "\ncontentHash:   " + alpha_hash + "\ninput:   tests/alpha.rs\n");
}

TEST_F(RegistryCorpus, JsonAnswers) {
  json list = run_json({"registry", "list"});
  // Fatal, since the checks below index into the items.
  ASSERT_EQ(list["items"].size(), 4u);
  EXPECT_EQ(list["items"][0]["id"], "001-alpha");
  // The list leaves the hash out; `show` below carries it.
  EXPECT_FALSE(list["items"][0].contains("contentHash"));
  // The whole object is compared, so an added or missing key fails too. The extra parentheses are
  // needed because the preprocessor would otherwise split the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(list["items"][0]["obligations"][1], (json{{"id", "old"},
                                                      {"kind", "invariant"},
                                                      {"text", "Retired rule."},
                                                      {"anchor", "rules"},
                                                      {"withdrawn", true}}));
  EXPECT_EQ(run_json({"registry", "list", "--ids-only"})["items"],
            (json{"001-alpha", "002-beta", "003-gamma", "004-delta"}));

  json show = run_json({"registry", "show", "002"});
  EXPECT_EQ(show["contentHash"], shard_hash("002-beta"));
  // Written as `001#req-1` in the spec, answered with the full id.
  EXPECT_EQ(show["impacts"][0]["obligation"], "001-alpha#req-1");

  // The zero counts are dropped: superseded and retired do not appear at all. Every inner list is
  // a pair led by a string, so this builds an object and not an array.
  EXPECT_EQ(run_json({"registry", "status-report", "--nonzero-only"}),
            (json{{"total", 4}, {"draft", 3}, {"approved", 1}, {"schemaVersion", "0.11.0"}}));
  EXPECT_EQ(run_json({"registry", "relationships", "002"})["dependsOn"], (json{"001-alpha"}));

  // A withdrawn obligation still resolves, with its section's digest and a flag that says so.
  json obligation = run_json({"registry", "obligation", "001-alpha#old"});
  EXPECT_TRUE(obligation["sectionDigest"].is_string());
  EXPECT_EQ(obligation["obligation"]["withdrawn"], true);
  EXPECT_EQ(obligation["contentHash"], shard_hash("001-alpha"));

  json impacts = run_json({"registry", "impacts", "--declared-by", "002-beta"});
  // The conflict aims at alpha's `old`, which is the withdrawn one.
  EXPECT_EQ(impacts["conflicts"][0]["targetWithdrawn"], true);
  EXPECT_EQ(impacts["impacts"][0]["successor"], "003-gamma");

  EXPECT_EQ(run_json({"registry", "moves"})["items"].size(), 3u);
  // Exit 1 here still comes with a full document on stdout, the candidates `src/d.rs` and
  // `src/e.rs`, and not with an error object.
  json ambiguous = run_json({"registry", "moves", "src/c.rs"}, 1);
  EXPECT_EQ(ambiguous["outcome"], "ambiguous");
  EXPECT_EQ(ambiguous["candidates"].size(), 2u);

  json plan = run_json({"registry", "plan"});
  // Beta alone, as its implementation is complete. The JSON gives the count.
  EXPECT_EQ(plan["notSchedulable"], 1);
  EXPECT_FALSE(plan.contains("planned"));
  EXPECT_EQ(plan["overlaps"][0]["specs"], (json{"001-alpha", "004-delta"}));
  EXPECT_EQ(run_json({"registry", "plan", "--next"})["next"]["id"], "001-alpha");
}

TEST_F(RegistryCorpus, FailuresAndTheirExitCodes) {
  // The codes tell the kinds apart: 1 when a well-formed question finds nothing, 3 when the
  // reference itself is malformed. So `001#REQ-1` exits 1, because ids are matched by case, while
  // `001 #req-1`, with its space, exits 3. An unknown status counts as not found.
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"registry", "show", "009"}, "brackwell: not found: spec '009'\n", 1},
      {{"registry", "relationships", "099-x"}, "brackwell: not found: spec '099-x'\n", 1},
      {{"registry", "list", "--status", "Draft"},
       "brackwell: not found: unknown status 'Draft' (expected "
       "draft|approved|superseded|retired)\n",
       1},
      {{"registry", "obligation", "req-1"},
       "brackwell: usage error: 'req-1' is not a qualified obligation reference: a qualified form "
       "<spec-id>#<obligation-id> is required, and an unqualified id is never resolved against a "
       "spec\n",
       3},
      {{"registry", "obligation", "001#REQ-1"},
       "brackwell: not found: spec '001-alpha' declares no obligation 'REQ-1'\n",
       1},
      {{"registry", "impacts", "--target", "001 #req-1"},
       "brackwell: usage error: '001 #req-1' is not a qualified obligation reference: a qualified "
       "form <spec-id>#<obligation-id> is required, and an unqualified id is never resolved "
       "against a spec\n",
       3},
  };
  for (const Case& c : cases) {
    CliOutput out = run(c.args);
    EXPECT_EQ(out.err, c.err);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.status, c.status);
  }

  // With --json the failure becomes a document on stdout, the exit code stays the same, and the
  // verb is named with a dot.
  CliOutput as_json = run({"registry", "show", "009", "--json"});
  EXPECT_EQ(as_json.status, 1);
  json verdict = json::parse(as_json.out);
  EXPECT_EQ(verdict["verb"], "registry.show");
  EXPECT_EQ(verdict["error"]["kind"], "not-found");

  // An ambiguous ordinal.
  repo.write("specs/004-omega/spec.md", spec("004-omega", "draft", ""));
  // Omega shares the ordinal 004 with delta. The registry has to be compiled again before `show`
  // can see both.
  ASSERT_LE(run({"compile"}).status, 1);
  CliOutput ambiguous = run({"registry", "show", "004"});
  EXPECT_EQ(ambiguous.err,
            "brackwell: not found: spec '004' is ambiguous: 2 specs share that ordinal "
            "(004-delta, 004-omega)\n");
  EXPECT_EQ(ambiguous.status, 1);

  // A shard that does not read stops every sub-verb before its options.
  repo.write(".derived/spec-registry/by-spec/002-beta.json", "{\"specVersion\":");
  // The same bad status gave exit 1 above. Exit 4 now shows that the registry is read before the
  // option is judged.
  CliOutput invalid = run({"registry", "list", "--status", "Draft"});
  EXPECT_EQ(invalid.status, 4);
  // `rfind` with position 0 asks whether the text starts with the prefix. What follows it is the
  // reader's own detail and is left open.
  EXPECT_EQ(invalid.err.rfind("brackwell: schema error: invalid registry shard 002-beta.json: ", 0),
            0u)
      << invalid.err;
  // With the whole directory gone the exit code is again 4, but the error is an io error that
  // names the registry's directory and points to `brackwell compile`.
  fs::remove_all(repo.path() / ".derived");
  CliOutput missing = run({"registry", "plan"});
  EXPECT_EQ(missing.status, 4);
  EXPECT_EQ(missing.err, fmt::format("brackwell: io error: read {} (run `brackwell compile` "
                                     "first?): not found\n",
                                     (repo.path() / ".derived/spec-registry").string()));
}

TEST_F(RegistryCorpus, ShowOfAShardStoredUnderAnotherName) {
  // Only the file name changes; the record inside still says 003-gamma. The spec is therefore
  // still found, and what is lost is the content hash, in the text and in the JSON alike.
  fs::rename(repo.path() / ".derived/spec-registry/by-spec/003-gamma.json",
             repo.path() / ".derived/spec-registry/by-spec/zz-renamed.json");
  CliOutput out = run({"registry", "show", "003"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out.find("contentHash"), std::string::npos);
  EXPECT_FALSE(run_json({"registry", "show", "003"}).contains("contentHash"));
}

TEST_F(RegistryCorpus, ClosureDigestFromFileOrStdinIgnoresOrderRepetitionAndSpelling) {
  // The spec is listed first and `req-1` before `old`, which is not the order of the answer, so
  // the text below also checks the sorting.
  repo.write("request.json",
             R"({"specs":["001-alpha"],"sections":[{"spec":"002-beta","anchor":"scope"}],
                                "obligations":["001-alpha#req-1","001-alpha#old"],"rationale":"why"})");
  // A relative path is taken from the working directory, not the repository.
  const std::string request = (repo.path() / "request.json").string();
  CliOutput text = run({"registry", "closure", "--request", request});
  ASSERT_EQ(text.status, 0) << text.err;
  json beta = json::parse(repo.read(".derived/spec-registry/by-spec/002-beta.json"));
  const std::string beta_scope = beta["record"]["sectionDigests"]["scope"];
  json alpha = json::parse(repo.read(".derived/spec-registry/by-spec/001-alpha.json"));
  const std::string rules = alpha["record"]["sectionDigests"]["rules"];
  const std::string scope = alpha["record"]["sectionDigests"]["scope"];
  json document = run_json({"registry", "closure", "--request", request});
  const std::string digest = document["digest"];
  // Members come sorted by kind, obligation, section, spec, and then by name, which puts `old`
  // before `req-1`. An obligation shows the digest of the section it is anchored to, a section its
  // own digest, and a spec its shard's hash.
  EXPECT_EQ(text.out, "obligation  001-alpha#old  " + rules + "  (withdrawn)\n" +
                          "obligation  001-alpha#req-1  " + scope + "\n" +
                          "section     002-beta#scope  " + beta_scope + "\n" +
                          "spec        001-alpha  " + shard_hash("001-alpha") + "\n" +
                          "digest: " + digest + "\n");
  // The rationale is handed back but does not enter the digest: the requests below have none and
  // must reach the same value.
  EXPECT_EQ(document["rationale"], "why");
  EXPECT_EQ(document["members"][0]["kind"], "obligation");

  // The first request is the positional form, specs, sections, obligations, and repeats members by
  // ordinal and by full id: "001" and "001-alpha" count once. The second has the keys in another
  // order and names each member once, by ordinal. Both give sections as pairs instead of objects.
  for (
      const char* same : {
          R"([["001","001-alpha"],[["002","scope"],["002-beta","scope"]],["001#old","001#req-1","001-alpha#old"]])",
          R"({"obligations":["001#req-1","001#old"],"sections":[["002","scope"]],"specs":["001"]})",
      }) {
    CliOutput piped = run({"registry", "closure", "--request", "-", "--json"}, same);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(json::parse(piped.out)["digest"], digest) << same;
  }

  // The rows go from reading to resolving: empty input, an unknown key, a byte that UTF-8 never
  // contains, a file that is absent, a request that names nothing, and references that do not
  // resolve. The last row has two bad references and expects both in one message, so the first
  // does not hide the second.
  struct Failure {
    std::vector<std::string> args;
    std::string stdin_data;
    // Only the start is compared, because some messages go on with the parser's or the system's
    // own words.
    std::string err_prefix;
    int status;
  } failures[] = {
      {{"--request", "-"},
       "",
       "brackwell: usage error: invalid closure request: EOF while parsing a value",
       3},
      {{"--request", "-"},
       "{\"spec\":[]}",
       "brackwell: usage error: invalid closure request: unknown field `spec`",
       3},
      {{"--request", "-"},
       "\xff",
       "brackwell: io error: read closure request from stdin: stream did not contain valid UTF-8",
       4},
      {{"--request", "absent.json"},
       "",
       "brackwell: io error: read closure request absent.json: ",
       4},
      {{"--request", "-"},
       "{}",
       "brackwell: usage error: a closure names at least one spec, section or obligation\n",
       3},
      {{"--request", "-"},
       R"({"specs":["009"],"sections":[["001","nope"]]})",
       "brackwell: not found: closure references that do not resolve: spec '009': not found: "
       "spec '009'; section '001-alpha#nope': no such heading\n",
       1},
  };
  for (const Failure& f : failures) {
    std::vector<std::string> args{"registry", "closure"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    CliOutput out = run(args, f.stdin_data);
    EXPECT_EQ(out.err.rfind(f.err_prefix, 0), 0u) << out.err;
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.status, f.status) << out.err;
  }
}

// On a fresh registry `{}` is a usage error with exit 3, as the test above shows. Here it gets the
// stale answer with exit 1, just as a good request does, so staleness is judged before the
// request's content.
TEST_F(RegistryCorpus, ClosureRefusesAStaleRegistryWhateverTheRequest) {
  // The edit touches only the body and is not compiled, so gamma's shard no longer matches its
  // spec. The request asks for alpha alone and is refused all the same: one stale shard out of 4
  // is enough.
  repo.write("specs/003-gamma/spec.md",
             spec("003-gamma", "draft", "depends_on: [001-alpha]\n") + "Edited.\n");
  for (const char* request : {"{}", R"({"specs":["001"]})"}) {
    CliOutput out = run({"registry", "closure", "--request", "-"}, request);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err,
              "brackwell: index is stale: expected content-hash 4 shard(s) matching the corpus, "
              "got 1 stale shard(s):\nmodified 003-gamma.json\n");
  }
  CliOutput as_json = run({"registry", "closure", "--request", "-", "--json"}, "{}");
  EXPECT_EQ(as_json.status, 1);
  EXPECT_EQ(json::parse(as_json.out)["error"]["kind"], "stale");
}

TEST_F(RegistryCorpus, NoSubVerbWritesAFile) {
  // Maps each file's path to its content, so comparing the two maps shows a file that was added,
  // removed or changed.
  std::map<std::string, std::string> before;
  for (auto& entry : fs::recursive_directory_iterator(repo.path()))
    if (entry.is_regular_file())
      before[entry.path().string()] =
          repo.read(entry.path().lexically_relative(repo.path()).string());
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"list"},
                                             {"show", "001"},
                                             {"status-report"},
                                             {"relationships", "001"},
                                             {"obligation", "001#req-1"},
                                             {"impacts"},
                                             {"moves"},
                                             {"plan"}}) {
    args.insert(args.begin(), "registry");
    // Exit 0 shows that the sub-verb ran through to its answer; one that failed early would prove
    // little about writing.
    EXPECT_EQ(run(args).status, 0);
  }
  // Outside the loop because it needs its request on stdin.
  EXPECT_EQ(run({"registry", "closure", "--request", "-"}, R"({"specs":["001"]})").status, 0);
  std::map<std::string, std::string> after;
  for (auto& entry : fs::recursive_directory_iterator(repo.path()))
    if (entry.is_regular_file())
      after[entry.path().string()] =
          repo.read(entry.path().lexically_relative(repo.path()).string());
  EXPECT_EQ(after, before);
}

// Does without the fixture, whose set-up would fill the corpus with four specs. It starts with
// none and adds the two of the cycle later.
TEST(RegistryE2e, PlanRefusesADependsOnCycleAndAnEmptyRegistryAnswers) {
  TempDir repo;
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--repo", repo.path().string()});
    return run_brackwell(args);
  };
  // Creates the `specs` directory without a spec in it, and compiling that succeeds.
  repo.write("specs/README", "none yet");
  ASSERT_EQ(run({"compile"}).status, 0);
  EXPECT_EQ(run({"registry", "list"}).out, "(no specs)\n");
  EXPECT_EQ(run({"registry", "list", "--ids-only"}).out, "");
  EXPECT_EQ(run({"registry", "plan"}).out,
            "(nothing ready), blocked: 0\n\n0 specs: 0 ready, 0 blocked, 0 not schedulable\n");
  // Nothing to schedule is an answer, not a failure: `next` is present as null and the exit code
  // is 0.
  CliOutput next = run({"registry", "plan", "--next", "--json"});
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.out, "{\n  \"next\": null,\n  \"schemaVersion\": \"0.11.0\"\n}\n");
  EXPECT_EQ(run({"registry", "plan", "--next"}).out, "(nothing ready)\n");

  // Each spec depends on the other. The first is retired, yet it still counts as part of the
  // cycle.
  repo.write("specs/001-a/spec.md", spec("001-a", "retired", "depends_on: [002-b]\n"));
  repo.write("specs/002-b/spec.md", spec("002-b", "draft", "depends_on: [001-a]\n"));
  run({"compile"});
  // The plan is refused as a whole: nothing on stdout, and the cycle spelled out on stderr, ending
  // with the id it began with.
  CliOutput cycle = run({"registry", "plan"});
  EXPECT_EQ(cycle.status, 1);
  EXPECT_EQ(cycle.out, "");
  EXPECT_EQ(cycle.err,
            "brackwell: validation failed: 1 violation(s)\n"
            "  V-014 depends_on cycle refuses scheduling: 001-a -> 002-b -> 001-a\n");
}

}  // namespace
}  // namespace brackwell::testing
