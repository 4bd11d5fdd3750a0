// `registry traceability` on a compiled corpus: units unknown until a fresh
// index is committed, documentation and test targets judged in the working
// tree, the state filter, and both printed forms.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// Follows one obligation through four relations, each with a target that ends in a different
// state. The steps build on each other: compile, report without an index, index, report again,
// then damage the index.
TEST(TraceabilityE2e, StatesFromTheIndexAndTheWorkingTree) {
  GitRepo repo;
  repo.write("Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n");
  repo.write("src/lib.rs", "pub fn run() {}\n");
  repo.write("docs/guide.md", "# Guide\n");
  // `001#req` and `001-a#req` name the same obligation, and the report prints both in the long
  // form. `docs/gone.md` is never written, which makes `gone` the unresolved relation.
  repo.write("specs/001-a/spec.md",
             index_spec("001-a",
                        "establishes:\n  - src/lib.rs\n"
                        "obligations:\n"
                        "  - {id: req, kind: requirement, text: T., anchor: scope}\n"
                        "traceability:\n"
                        "  - {id: code, obligation: \"001#req\", relation: implemented-by,\n"
                        "     target: {kind: unit, spec: \"001\", unit: src/lib.rs}}\n"
                        "  - {id: docs, obligation: 001-a#req, relation: documented-by,\n"
                        "     target: {kind: documentation,\n"
                        "              selector: {kind: file, path: docs/guide.md}}}\n"
                        "  - {id: gone, obligation: 001-a#req, relation: documented-by,\n"
                        "     target: {kind: documentation,\n"
                        "              selector: {kind: file, path: docs/gone.md}}}\n"
                        "  - {id: test, obligation: 001-a#req, relation: tested-by,\n"
                        "     target: {kind: test, selector: cargo test}}\n"));
  // Takes the arguments by value so that they can be moved on, and binds them to this test's
  // repository.
  auto run = [&](std::vector<std::string> args) { return run_in_repo(repo, std::move(args)); };
  CliOutput compiled = run({"compile"});
  ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;

  CliOutput text = run({"registry", "traceability"});
  // Unresolved and unknown relations are reported, not treated as errors, so the status is 0.
  ASSERT_EQ(text.status, 0) << text.err;
  // States are padded to 11 characters, the length of `unsupported`, followed by two spaces. A
  // reason in parentheses follows each state except `resolved`. The documentation targets are
  // settled here although no index exists yet.
  EXPECT_EQ(text.out,
            "unknown      001-a#trace:code  001-a#req implemented-by -> "
            "unit:001-a:{\"kind\":\"file\",\"path\":\"src/lib.rs\"}  (no fresh committed codebase "
            "index is available)\n"
            "resolved     001-a#trace:docs  001-a#req documented-by -> "
            "documentation:{\"kind\":\"file\",\"path\":\"docs/guide.md\"}\n"
            "unresolved   001-a#trace:gone  001-a#req documented-by -> "
            "documentation:{\"kind\":\"file\",\"path\":\"docs/gone.md\"}  (path 'docs/gone.md' "
            "does not exist)\n"
            "unsupported  001-a#trace:test  001-a#req tested-by -> "
            "test:{\"id\":\"cargo test\",\"kind\":\"test\"}  (test selectors require a resolver "
            "that binds test attributes to nested functions)\n");

  // Only the unit target depended on the index, so `code` moves from unknown to resolved and joins
  // `docs` in the filtered list. No git commit is made in this test.
  ASSERT_EQ(run({"index"}).status, 0);
  CliOutput json = run({"registry", "traceability", "--state", "resolved", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["schemaVersion"], "0.11.0");
  EXPECT_EQ(report["traceabilityVersion"], "1.0.0");
  ASSERT_EQ(report["relations"].size(), 2u);
  EXPECT_EQ(report["relations"][0]["id"], "code");
  // A resolved relation has nothing to explain, so the member is left out and not written empty.
  EXPECT_FALSE(report["relations"][0].contains("detail"));
  EXPECT_EQ(report["summary"]["resolved"], 2);
  EXPECT_EQ(report["summary"]["unknown"], 0);

  // A stale index counts as none.
  fs::remove(repo.path() / ".derived/codebase-index/by-spec/001-a.json");
  // Losing one spec's shard is enough to make `code` unknown again, and the command still exits 0.
  CliOutput stale = run({"registry", "traceability", "--state", "unknown"});
  EXPECT_EQ(stale.status, 0) << stale.err;
  EXPECT_TRUE(stale.out.starts_with("unknown      001-a#trace:code")) << stale.out;

  // A filter value outside the six states is a usage error with status 3, so a misspelt state
  // cannot pass for an empty result.
  CliOutput bad = run({"registry", "traceability", "--state", "fine"});
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.err,
            "brackwell: usage error: --state 'fine' is not one of resolved, unresolved, ambiguous, "
            "unsupported, unknown, withdrawn\n");
}

}  // namespace
}  // namespace brackwell::testing
