/*
 * Hands the same path to the program in three ways, as the argument of `index owner`, as a
 * `mutable` entry of a scope file and as a line of a `--paths-from` list, and checks that all
 * three normalise or refuse it alike. The first test takes the plain spelling's answer as the
 * reference for the odd spellings; the second compares refusals with fixed messages. The fixture
 * compiles, then indexes, then commits, so that `couple --base HEAD` has a commit to start from.
 * Request files go into a directory of their own.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// One crate file owned by 001-a, compiled, indexed and committed, so that
// every spelling of a path has an owner to find or to miss.
class PathArgumentsE2e : public RepoTest {
 protected:
  // A failed assertion here keeps the test body from running, so the tests may rely on a built
  // index and a commit.
  void SetUp() override {
    write({
        {"Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n"},
        {"crates/core/Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
        {"crates/core/src/lib.rs", "pub fn f() {}\n"},
        {"specs/001-a/spec.md", index_spec("001-a", "establishes:\n  - crates/core/src/\n")},
    });
    ASSERT_EQ(run({"compile"}).status, 0);
    CliOutput indexed = run({"index"});
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    repo.commit_all("build");
  }

  CliOutput owner(const std::string& path) const { return run({"index", "owner", path}); }

  // The path under test is the one mutable entry. Each inner list is a pair that starts with a
  // string, so the outer list becomes a JSON object, and `{path}` becomes an array of one.
  CliOutput scope(const std::string& path) const {
    docs.write("scope.json",
               nlohmann::json{{"ownSpec", "001"}, {"mutable", {path}}, {"readOnly", {"Cargo.toml"}}}
                   .dump());
    return run({"scope", "evaluate", "--json", "--scope", (docs.path() / "scope.json").string()});
  }

  CliOutput paths_from(const std::string& path) const {
    docs.write("paths.txt", "Cargo.toml\n" + path + "\n");
    return run({"couple", "--base", "HEAD", "--json", "--paths-from",
                (docs.path() / "paths.txt").string()});
  }

  // Kept apart from `repo`, so that the request files never join the tree being asked about.
  TempDir docs;
};

TEST_F(PathArgumentsE2e, EverySpellingOfAPathGetsThePlainPathsAnswer) {
  struct Plain {
    const char* plain;
    std::vector<const char*> spellings;
  };
  for (const Plain& p : std::initializer_list<Plain>{
           {"crates/core/src/lib.rs",
            {"./crates/core/src/lib.rs", "crates//core/./src/lib.rs", ".//crates/core/src/./lib.rs",
             "crates/core/src/lib.rs/."}},
           // The trailing '/' stays: it marks a directory, as in a claim.
           {"crates/core/src/", {"crates//core/src//", "./crates/core/./src/./"}},
           // Nothing on disk is asked: the path need not exist.
           {"crates/core/src/new.rs", {"crates/core//src/./new.rs"}},
       }) {
    const CliOutput owner_plain = owner(p.plain), scope_plain = scope(p.plain),
                    listed_plain = paths_from(p.plain);
    ASSERT_EQ(owner_plain.status, 0) << owner_plain.err;
    ASSERT_EQ(scope_plain.status, 0) << scope_plain.err;
    // Without this, two equal answers that name no owner would pass as agreement.
    EXPECT_TRUE(owner_plain.out.find("001-a") != std::string::npos) << owner_plain.out;
    for (const char* spelling : p.spellings) {
      const CliOutput asked = owner(spelling);
      EXPECT_EQ(asked.out, owner_plain.out) << spelling;
      EXPECT_EQ(asked.status, 0) << spelling;
      EXPECT_EQ(scope(spelling).out, scope_plain.out) << spelling;
      const CliOutput listed = paths_from(spelling);
      EXPECT_EQ(listed.out, listed_plain.out) << spelling;
      // Compared with the plain path's status rather than with 0: what matters is that the
      // spelling changes nothing.
      EXPECT_EQ(listed.status, listed_plain.status) << spelling;
    }
  }
}

TEST_F(PathArgumentsE2e, EmptyAbsoluteAndDotDotPathsAreUsageErrors) {
  const std::string plain = "; name a path relative to the repository root\n";
  // Each message keeps the newline that ends it on stderr. The JSON form carries none, so the
  // checks below cut the last character: "a scope path may not be empty\n" is expected as "usage
  // error: a scope path may not be empty".
  struct Refused {
    std::string path;
    std::string owner;       // after "brackwell: usage error: index owner "
    std::string scope;       // after "brackwell: usage error: "
    std::string paths_from;  // after "--paths-from FILE "; empty: the line is blank
  };
  for (const Refused& r : std::initializer_list<Refused>{
           {"", "'' is empty" + plain, "a scope path may not be empty\n", ""},
           {"/crates/core/src/lib.rs", "'/crates/core/src/lib.rs' is an absolute path" + plain,
            "scope path '/crates/core/src/lib.rs' is absolute: paths are repo-relative\n",
            "line 2: '/crates/core/src/lib.rs' is an absolute path" + plain},
           {"../x", "'../x' has a '..' segment" + plain,
            "scope path '../x' carries a '..' segment\n",
            "line 2: '../x' has a '..' segment" + plain},
           // A '..' that would land inside is refused too: the path is never resolved.
           {"crates/../crates/core/src/lib.rs",
            "'crates/../crates/core/src/lib.rs' has a '..' segment" + plain,
            "scope path 'crates/../crates/core/src/lib.rs' carries a '..' segment\n",
            "line 2: 'crates/../crates/core/src/lib.rs' has a '..' segment" + plain},
           {"./", "'./' names the repository root, not a path in it" + plain,
            "scope path './' names the repository root, not a path in it\n",
            "line 2: './' names the repository root, not a path in it" + plain},
       }) {
    const CliOutput asked = owner(r.path);
    EXPECT_EQ(asked.err, "brackwell: usage error: index owner " + r.owner) << r.path;
    EXPECT_EQ(asked.out, "") << r.path;
    EXPECT_EQ(asked.status, 3) << r.path;

    const CliOutput scoped = scope(r.path);
    // Under --json the refusal comes on stdout inside the document, while `index owner` above
    // leaves stdout empty and writes to stderr.
    EXPECT_EQ(nlohmann::json::parse(scoped.out)["error"]["message"],
              "usage error: " + r.scope.substr(0, r.scope.size() - 1))
        << r.path;
    EXPECT_EQ(scoped.status, 3) << r.path;

    // A blank line is not expected to be refused, so the empty path has no message to compare
    // here.
    if (r.paths_from.empty()) continue;
    const CliOutput listed = paths_from(r.path);
    EXPECT_EQ(nlohmann::json::parse(listed.out)["error"]["message"],
              "usage error: --paths-from " + (docs.path() / "paths.txt").string() + " " +
                  r.paths_from.substr(0, r.paths_from.size() - 1))
        << r.path;
    EXPECT_EQ(listed.status, 3) << r.path;
  }

  // index coverage reads the same list the same way.
  repo.write("brackwell.toml", "[coverage]\ngoverned_scope = [\"crates/**/*.rs\"]\n");
  // The governed scope has just been configured, so the index is built again before coverage is
  // asked.
  ASSERT_EQ(run({"index"}).status, 0);
  // One refused line is enough to fail the whole list, though the line before it is good.
  docs.write("list.txt", "crates/core/src/lib.rs\n../outside.rs\n");
  CliOutput coverage =
      run({"index", "coverage", "--paths-from", (docs.path() / "list.txt").string()});
  EXPECT_EQ(coverage.err, "brackwell: usage error: --paths-from " +
                              (docs.path() / "list.txt").string() +
                              " line 2: '../outside.rs' has a '..' segment" + plain);
  EXPECT_EQ(coverage.status, 3);
}

}  // namespace
}  // namespace brackwell::testing
