/*
 * Drives the `scope evaluate` and `scope compare` verbs through the built command line and checks
 * exact text, JSON and exit codes. The fixture writes a small crate with two specs, then compiles,
 * indexes and commits, so a test starts from a fresh index and can spoil one thing at a time.
 * Scope documents are written to a second temporary directory or fed through standard input.
 * Evaluation needs the registry and an index that matches the tree, while comparison works from
 * the two documents alone.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// Two specs owning one file each of a crate, compiled, indexed and committed.
class ScopeE2e : public RepoTest {
 protected:
  // The crate's two source files have different owners, so a scope for one spec that names both
  // files must yield a finding. ASSERT stops the setup when compile or index fails, before a
  // half-built tree is committed.
  void SetUp() override {
    write({
        {"Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n"},
        {"crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
        {"crates/core/src/lib.rs", "pub mod other;\n"},
        {"crates/core/src/other.rs", "pub fn f() {}\n"},
        {"specs/001-a/spec.md", index_spec("001-a", "establishes:\n  - crates/core/src/lib.rs\n")},
        {"specs/002-b/spec.md",
         index_spec("002-b", "establishes:\n  - crates/core/src/other.rs\n")},
    });
    ASSERT_EQ(run({"compile"}).status, 0);
    CliOutput indexed = run({"index"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    repo.commit_all("build");
  }

  // Scope documents live outside the repository, as a caller's would.
  std::string document(const std::string& name, const std::string& text) const {
    // Returns the full path of the file, so the argument means the same whatever directory the
    // program runs in. A second call with the same name targets the same file.
    docs.write(name, text);
    return (docs.path() / name).string();
  }

  // Puts `--repo` in front itself because it calls run_brackwell directly. The input reaches a
  // verb that is given `-` in place of a file name.
  CliOutput run_with_stdin(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), {"--repo", repo.path().string()});
    return run_brackwell(args, {.cwd = std::nullopt, .env = {}, .stdin_data = input});
  }

  TempDir docs;
};

// The owner is given in the short form `001`, which the answers report as `001-a`. The second
// mutable path belongs to 002-b, and that is the one S-002 finding.
constexpr const char* kScope =
    R"({"id": "w-1", "ownSpec": "001", "mutable": ["crates/core/src/lib.rs",
        "crates/core/src/other.rs"], "readOnly": ["Cargo.toml"]})";

TEST_F(ScopeE2e, EvaluatePrintsEntriesThenFindings) {
  CliOutput text = run({"scope", "evaluate", "--scope", document("s.json", kScope)});
  // Entries come out in path order, not in the order of the request: `Cargo.toml` is listed last
  // in kScope but printed first, as a capital C sorts before a small one in byte order.
  EXPECT_EQ(text.out,
            "readOnly  Cargo.toml  owners=[]\n"
            "mutable  crates/core/src/lib.rs  owners=[001-a]\n"
            "mutable  crates/core/src/other.rs  owners=[002-b]\n"
            "S-002  crates/core/src/other.rs  ownSpec=001-a  owners=[002-b]\n");
  EXPECT_EQ(text.err, "");
  // A finding is an answer and not a failure, so the status stays 0 even with S-002 printed.
  EXPECT_EQ(text.status, 0);

  CliOutput json = run_with_stdin({"scope", "evaluate", "--scope", "-", "--json"}, kScope);
  ASSERT_EQ(json.status, 0) << json.err;
  const auto answer = nlohmann::json::parse(json.out);
  EXPECT_EQ(answer["schemaVersion"], "0.11.0");
  EXPECT_EQ(answer["id"], "w-1");
  EXPECT_EQ(answer["ownSpec"], "001-a");
  EXPECT_EQ(answer["indexHash"].get<std::string>().size(), 64u);
  // The parsed object keeps its keys sorted, so this string fixes the members and values but not
  // the order in which the program printed them.
  EXPECT_EQ(answer["findings"].dump(), R"([{"code":"S-002","ownSpec":"001-a","owners":["002-b"],)"
                                       R"("path":"crates/core/src/other.rs"}])");

  // Refusals: the document's own fault with its position, then a reference
  // that names no spec.
  CliOutput unknown = run({"scope", "evaluate", "--scope",
                           document("u.json", R"({"ownSpec": "001", "readonly": ["a"]})")});
  EXPECT_TRUE(unknown.err.starts_with(
      "brackwell: usage error: invalid scope request: unknown field `readonly`, expected one of "))
      << unknown.err;
  // Column 29 is the closing quote of the unknown name: `"ownSpec": "001", ` fills columns 2 to
  // 19, the opening quote is 20 and `readonly` takes 21 to 28.
  EXPECT_TRUE(unknown.err.ends_with(" at line 1 column 29\n")) << unknown.err;
  EXPECT_EQ(unknown.status, 3);
  CliOutput missing = run({"scope", "evaluate", "--scope",
                           document("m.json", R"({"ownSpec": "9", "mutable": ["x"]})"), "--json"});
  // With `--json` the failure is a document on standard output. An unresolved reference exits 1,
  // where the malformed request above exits 3.
  const auto verdict = nlohmann::json::parse(missing.out);
  EXPECT_EQ(verdict["verb"], "scope.evaluate");
  EXPECT_EQ(verdict["error"]["message"],
            "not found: scope references that do not resolve: ownSpec '9': not found: spec '9'");
  EXPECT_EQ(missing.status, 1);
}

TEST_F(ScopeE2e, AStaleIndexIsRefusedBeforeAnyPathIsLookedAt) {
  // The version moves from 0.1.0 to 0.2.0 after the index was built, so the stored content hash no
  // longer fits the tree.
  repo.write("crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.2.0\"\n");
  // Both paths are unacceptable, one absolute and one climbing out. If paths were checked before
  // freshness, the first run would exit 3 and not 1.
  const std::string bad = document("bad.json", R"({"ownSpec": "001", "mutable": ["/etc/passwd",
      "../x"]})");
  CliOutput stale = run({"scope", "evaluate", "--scope", bad});
  EXPECT_TRUE(stale.err.starts_with("brackwell: index is stale: expected content-hash "))
      << stale.err;
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.status, 1);

  // Only the index changes between the two runs. The same document now gets past the freshness
  // check, and the refusal names the first bad path.
  ASSERT_EQ(run({"index"}).status, 0);
  CliOutput refused = run({"scope", "evaluate", "--scope", bad});
  EXPECT_EQ(refused.err,
            "brackwell: usage error: scope path '/etc/passwd' is absolute: paths are "
            "repo-relative\n");
  EXPECT_EQ(refused.status, 3);
}

TEST_F(ScopeE2e, NoReaderOfTheRegistryGoesThroughALink) {
  const std::string shard = ".derived/spec-registry/by-spec/001-a.json";
  // The marker text exists only outside the repository, so finding it in an error would show that
  // the link had been followed.
  docs.write("001-a.json", "{\"outsideOnly\": 1}\n");
  // The shard has to go first, because create_symlink fails when something already stands at the
  // new path.
  fs::remove(repo.path() / shard);
  fs::create_symlink(docs.path() / "001-a.json", repo.path() / shard);
  const std::string scope = document("s.json", kScope);
  for (const std::vector<std::string>& verb : std::vector<std::vector<std::string>>{
           {"registry", "list"},
           {"registry", "traceability"},
           {"scope", "evaluate", "--scope", scope},
           {"couple", "--base", "main", "--include-uncommitted"}}) {
    CliOutput out = run(verb);
    EXPECT_EQ(out.status, 2) << verb[0] << " " << verb[1] << ": " << out.out << out.err;
    EXPECT_TRUE(out.err.starts_with("brackwell: refused: refused to read `" +
                                    (repo.path() / shard).string() + "`: it is a symbolic link"))
        << out.err;
    EXPECT_NE(out.err.find("(spec 127)"), std::string::npos) << out.err;
    EXPECT_EQ(out.err.find("outsideOnly"), std::string::npos) << out.err;
  }

  // The whole derived directory moved out, a link left in its place.
  fs::remove(repo.path() / shard);
  // Compiling again puts back a regular shard, so the directory link made next is the only thing
  // left to refuse.
  ASSERT_EQ(run({"compile"}).status, 0);
  // A rename cannot cross file systems, so this step needs both temporary directories on the same
  // one.
  fs::rename(repo.path() / ".derived", docs.path() / "derived");
  fs::create_symlink(docs.path() / "derived", repo.path() / ".derived");
  CliOutput listed = run({"registry", "list"});
  EXPECT_EQ(listed.status, 2) << listed.out;
  EXPECT_EQ(listed.out, "");
  // The message gives the resolved target, so the expected text goes through canonical in case the
  // temporary directory is itself reached by a link.
  EXPECT_TRUE(listed.err.starts_with(
      "brackwell: refused: refused to read the repository: '.derived' is a link to " +
      fs::canonical(docs.path() / "derived").string() + ", outside it"))
      << listed.err;
  EXPECT_NE(listed.err.find("(spec 147)"), std::string::npos) << listed.err;
}

TEST_F(ScopeE2e, CompareReadsBothDocumentsAndResolvesNothing) {
  // `nowhere` names no spec, yet the comparison succeeds. Its `crates/` is a directory prefix,
  // which covers `crates/core/src/lib.rs` in the other document.
  const std::string a = document(
      "a.json", R"({"ownSpec": "nowhere", "mutable": ["crates/"], "readOnly": ["Cargo.toml"]})");
  const std::string b = R"({"ownSpec": "001", "mutable": ["Cargo.toml"],
      "readOnly": ["crates/core/src/lib.rs"], "shared": [{"path": "docs", "with": ["2"]}]})";
  CliOutput text = run_with_stdin({"scope", "compare", a, "-"}, b);
  // One side's write meets the other's read twice, once in each direction. The shared `docs` entry
  // overlaps nothing, so the count is 2, and conflicts still exit 0.
  EXPECT_EQ(text.out,
            "changed-under-read  Cargo.toml (readOnly)  Cargo.toml (mutable)\n"
            "changed-under-read  crates/ (mutable)  crates/core/src/lib.rs (readOnly)\n"
            "conflicts: 2\n");
  EXPECT_EQ(text.status, 0);
  // Compared with itself, the document conflicts only on `crates/`, mutable on both sides.
  // `Cargo.toml` is read-only on both, and two readers do not conflict.
  const auto json = nlohmann::json::parse(run({"scope", "compare", a, a, "--json"}).out);
  EXPECT_EQ(json.dump(),
            R"({"a":{"ownSpec":"nowhere"},"b":{"ownSpec":"nowhere"},"conflicts":[)"
            R"({"a":{"path":"crates/","role":"mutable"},"b":{"path":"crates/","role":"mutable"},)"
            R"("kind":"both-mutable"}],"schemaVersion":"0.11.0"})");

  // Both documents are read before either is parsed.
  CliOutput unread = run(
      {"scope", "compare", document("broken.json", "{"), (docs.path() / "absent.json").string()});
  // The first document is a lone brace and the second does not exist. Parsing the first as soon as
  // it was read would report its syntax instead of this read error with status 4.
  EXPECT_TRUE(unread.err.starts_with("brackwell: io error: read scope ")) << unread.err;
  EXPECT_EQ(unread.status, 4);
}

}  // namespace
}  // namespace brackwell::testing
