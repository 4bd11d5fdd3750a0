/*
 * Runs the compile command end to end against real directories and pins its exit status, its two
 * output streams and the files it leaves. Most tests write specs into a TempDir, call run_in_repo,
 * then read the shards back or snapshot them with tree_of. A test of a fresh tree has to compile
 * before it runs --check, because --check compares the corpus with what an earlier run wrote.
 * Across the cases, status 0 means success, 1 means stale shards, invalid specs, refused warnings
 * or a spec not found, and 2 means a refused read or write or a config error.
 */
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/hash.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

// The extra text lands inside the frontmatter, right before the closing delimiter, so it has to be
// whole YAML lines that end in a newline. The caller picks the directory separately, which lets a
// test make directory and id disagree.
std::string minimal_spec(std::string_view id, std::string_view extra = "") {
  return fmt::format(
      "---\nid: {}\ntitle: Spec {}\nstatus: draft\ncreated: 2026-01-05\nsummary: What {} is.\n{}"
      "---\nText of the spec.\n",
      id, id, id, extra);
}

// Ends in a slash so that a shard's file name can be appended directly. The path that compile
// prints has no final slash, so those expectations spell it out themselves.
const std::string kShards = ".derived/spec-registry/by-spec/";

// Takes a full path, for files outside a TempDir. Binary mode keeps line ends as they are on disk;
// a file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below dir with its bytes, to show that a run wrote nothing.
std::map<std::string, std::string> tree_of(const TempDir& repo, const std::string& dir) {
  // Directory iteration has no fixed order; the sorted map lets two snapshots be compared with ==.
  std::map<std::string, std::string> out;
  fs::path root = repo.path() / dir;
  // A missing directory gives an empty map, where the iterator would throw. symlink_status looks
  // at the link itself, so a dangling link does not count as missing.
  if (!fs::exists(fs::symlink_status(root))) return out;
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    // Keys are relative to the repository, not to dir, because repo.read takes them in that form.
    std::string key = entry.path().lexically_relative(repo.path()).generic_string();
    // is_regular_file follows links, so the extra symlink test is needed to record a linked file
    // as a link and not by its target's bytes.
    out[key] = entry.is_regular_file() && !entry.is_symlink()
                   ? repo.read(key)
                   : (entry.is_symlink() ? "link" : "dir");
  }
  return out;
}

TEST(CompileE2E, MinimalSpecGivesAThreeMemberShardAndStableBytes) {
  TempDir repo;
  const std::string text = minimal_spec("001-intro");
  repo.write("specs/001-intro/spec.md", text);
  CliOutput first = run_in_repo(repo, {"compile"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, fmt::format("compiled 1 spec(s) -> {} (0 warning(s))\n",
                                   (repo.path() / ".derived/spec-registry/by-spec").string()));
  EXPECT_EQ(first.err, "");

  const std::string bytes = repo.read(kShards + "001-intro.json");
  json shard = json::parse(bytes);
  std::vector<std::string> members, record_members;
  for (auto& [key, value] : shard.items()) members.push_back(key);
  for (auto& [key, value] : shard["record"].items()) record_members.push_back(key);
  // The JSON type iterates its members in key order, so these lists are alphabetical whatever
  // order the file uses. The dump comparison below pins the order in the file.
  EXPECT_EQ(members, (std::vector<std::string>{"record", "shardHash", "specVersion"}));
  EXPECT_EQ(record_members,
            (std::vector<std::string>{"created", "id", "specPath", "status", "summary", "title"}));
  EXPECT_EQ(shard["specVersion"], "1.10.0");
  EXPECT_EQ(shard["record"]["specPath"], "specs/001-intro/spec.md");
  // The hash takes in the spec's path as well as its text, so moving a spec changes its shard too.
  EXPECT_EQ(shard["shardHash"], digest_corpus_files({{"specs/001-intro/spec.md", text}}));
  // Holds only if the file itself has sorted members, two-space indentation and exactly one final
  // newline.
  EXPECT_EQ(bytes, shard.dump(2) + "\n");

  json meta = json::parse(repo.read(".derived/spec-registry/build-meta.json"));
  std::vector<std::string> meta_members;
  for (auto& [key, value] : meta.items()) meta_members.push_back(key);
  EXPECT_EQ(meta["schemaVersion"], "0.1.0");
  EXPECT_EQ(meta["compilerId"], "brackwell");
  EXPECT_EQ(meta["compilerVersion"], "0.30.0");

  // The second run goes over an existing tree and has to reproduce the same bytes.
  ASSERT_EQ(run_in_repo(repo, {"compile"}).status, 0);
  EXPECT_EQ(repo.read(kShards + "001-intro.json"), bytes);
  CliOutput check = run_in_repo(repo, {"compile", "--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "spec-registry is fresh: 1 shard(s) match the corpus\n");

  // Line ends and a byte-order mark do not change the shard.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Nothing is compiled inside this loop, so --check holds each variant against the shard made
  // from the plain text.
  for (const std::string& variant : {crlf, "\xEF\xBB\xBF" + text}) {
    repo.write("specs/001-intro/spec.md", variant);
    CliOutput again = run_in_repo(repo, {"compile", "--check"});
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

TEST(CompileE2E, CheckReportsEditedAndCutsLongReports) {
  TempDir repo;
  // 25 specs exceed the 20 lines that a report lists, so the last part of the test can see the
  // cut.
  for (int i = 1; i <= 25; ++i) {
    // Zero padding makes name order equal number order: 7 gives 007-s, which sorts before 010-s.
    std::string id = fmt::format("{:03}-s", i);
    repo.write("specs/" + id + "/spec.md", minimal_spec(id));
  }
  ASSERT_EQ(run_in_repo(repo, {"compile"}).status, 0);
  // The added line falls in the body, after the frontmatter. The record stays the same, but the
  // hash covers the whole text, so the shard is stale.
  repo.write("specs/007-s/spec.md", minimal_spec("007-s") + "More text.\n");
  CliOutput one = run_in_repo(repo, {"compile", "--check"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out, "");
  EXPECT_EQ(one.err,
            "1 stale shard(s):\nmodified 007-s.json\n"
            "spec-registry is STALE: run `brackwell compile` and commit the result\n");

  // With --json the verdict goes to standard output even though the status is 1. Its actual field
  // holds the same list as the text report, without the closing STALE line.
  CliOutput as_json = run_in_repo(repo, {"compile", "--check", "--json"});
  EXPECT_EQ(as_json.status, 1);
  json verdict = json::parse(as_json.out);
  EXPECT_EQ(verdict["verb"], "compile.check");
  EXPECT_EQ(verdict["outcome"], "finding");
  EXPECT_EQ(verdict["report"], (json{{"fresh", false},
                                     {"expected", "25 shard(s) matching the corpus"},
                                     {"actual", "1 stale shard(s):\nmodified 007-s.json"}}));

  // With no tree left, every shard counts as missing, including 007-s, which was modified before.
  // 25 less the 20 listed gives "and 5 more".
  fs::remove_all(repo.path() / ".derived");
  CliOutput all = run_in_repo(repo, {"compile", "--check"});
  EXPECT_EQ(all.status, 1);
  std::string want = "25 stale shard(s):\n";
  for (int i = 1; i <= 20; ++i) want += fmt::format("missing {:03}-s.json\n", i);
  want += "  and 5 more\n";
  want += "spec-registry is STALE: run `brackwell compile` and commit the result\n";
  EXPECT_EQ(all.err, want);
}

TEST(CompileE2E, CheckJsonFreshAndWarningsOnlyInTheExitCode) {
  TempDir repo;
  // An unresolved dependency is a warning, not an error, so the plain compile below still exits
  // with 0.
  repo.write("specs/001-a/spec.md", minimal_spec("001-a", "depends_on:\n  - 999-missing\n"));
  ASSERT_EQ(run_in_repo(repo, {"compile"}).status, 0);
  CliOutput fresh = run_in_repo(repo, {"compile", "--check", "--json"});
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(json::parse(fresh.out)["report"], (json{{"fresh", true}}));

  // The report still says fresh and carries no trace of the warning; a caller has to look at the
  // exit status to learn of the refusal.
  CliOutput refused = run_in_repo(repo, {"compile", "--check", "--json", "--fail-on-warn"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(json::parse(refused.out)["report"], (json{{"fresh", true}}));

  CliOutput text = run_in_repo(repo, {"compile", "--check", "--fail-on-warn"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err,
            "  V-010 [specs/001-a/spec.md] depends_on '999-missing' does not resolve to an "
            "existing spec\nREFUSED: 1 warning(s) across 1 spec(s) (--fail-on-warn)\n");

  // Without --check the compiled line still appears on standard output, and the refusal follows on
  // standard error.
  CliOutput write = run_in_repo(repo, {"compile", "--fail-on-warn"});
  EXPECT_EQ(write.status, 1);
  EXPECT_NE(write.out.find("compiled 1 spec(s) -> "), std::string::npos);
  EXPECT_NE(write.err.find("REFUSED: 1 warning(s)"), std::string::npos);
}

TEST(CompileE2E, ValidationFailureStillWritesTheTree) {
  TempDir repo;
  repo.write("specs/001-a/spec.md", minimal_spec("001-a"));
  // The directory and the id differ on purpose: the error names the directory, while the shard is
  // named after the id.
  repo.write("specs/002-wrong/spec.md", minimal_spec("002-b"));
  repo.write("specs/003-c/spec.md", "no frontmatter here\n");
  // Three leftovers are planted: an old registry.json and a shard without a spec, which compile
  // removes, and a text file, which it leaves alone.
  repo.write(".derived/spec-registry/registry.json", "{}");
  repo.write(kShards + "099-gone.json", "{}");
  repo.write(kShards + "notes.txt", "kept");

  CliOutput out = run_in_repo(repo, {"compile"});
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(out.out, "");
  // The order is not by path, since 003-c comes before 002-wrong. The summary says 2 specs for
  // three directories because 003-c has no frontmatter to make a record from.
  EXPECT_EQ(out.err,
            "  V-002 [specs/003-c/spec.md] malformed frontmatter: spec.md must begin with a YAML "
            "frontmatter block delimited by '---'\n"
            "  V-001 [specs/002-wrong/spec.md] directory '002-wrong' does not equal id '002-b'\n"
            "validation FAILED: 2 error(s), 0 warning(s) across 2 spec(s)\n");
  EXPECT_TRUE(repo.exists(kShards + "001-a.json"));
  EXPECT_TRUE(repo.exists(kShards + "002-b.json"));
  EXPECT_TRUE(repo.exists(kShards + "notes.txt"));
  EXPECT_FALSE(repo.exists(kShards + "099-gone.json"));
  EXPECT_FALSE(repo.exists(".derived/spec-registry/registry.json"));
  EXPECT_TRUE(repo.exists(".derived/spec-registry/build-meta.json"));

  // An invalid corpus gives an error object in place of a freshness report, with the violations in
  // the same order as in the text output.
  CliOutput check = run_in_repo(repo, {"compile", "--check", "--json"});
  EXPECT_EQ(check.status, 1);
  json verdict = json::parse(check.out);
  EXPECT_EQ(verdict["verb"], "compile.check");
  EXPECT_EQ(verdict["error"]["kind"], "validation");
  ASSERT_EQ(verdict["error"]["violations"].size(), 2u);
  EXPECT_EQ(verdict["error"]["violations"][0]["code"], "V-002");
  EXPECT_EQ(verdict["error"]["violations"][1]["code"], "V-001");
}

TEST(CompileE2E, LinksLeavingTheRepositoryAreRefusedBeforeAnythingIsRead) {
  struct Case {
    const char* what;
    std::string link;            // where the link is made
    bool outside;                // to a directory outside, else inside
    std::string expected_start;  // of standard error; empty: compile succeeds
  };
  const Case cases[] = {
      {"escaping link", "docs/ext", true,
       "brackwell: refused: refused to read the repository: 'docs/ext' is a link to "},
      {"derived directory", ".derived", true,
       "brackwell: refused: refused to read the repository: '.derived' is a link to "},
      {"inside link", "docs/in", false, ""},
      {"link to an ancestor", "specs/001-a/up", false, ""},
  };
  for (const Case& c : cases) {
    TempDir repo, elsewhere;
    repo.write("specs/001-a/spec.md", minimal_spec("001-a"));
    // The link's parent has to exist before the link can be made. For specs/001-a/up it already
    // does, and the call changes nothing.
    fs::create_directories((repo.path() / c.link).parent_path());
    // An inside link climbs back to the root from where it stands.
    fs::path root = ".";
    // Adds one step up for each directory above the link: specs/001-a/up gives ./../.., and
    // docs/in gives ./.. instead. A relative target is resolved from the link's own directory, so
    // both reach the root.
    for (fs::path at = fs::path(c.link).parent_path(); !at.empty(); at = at.parent_path())
      root /= "..";
    fs::create_symlink(c.outside ? elsewhere.path() : root, repo.path() / c.link);
    // Present in every case, so the successful ones also show that a dangling link alone does not
    // stop compile.
    fs::create_symlink("gone", repo.path() / "dangling");
    CliOutput out = run_in_repo(repo, {"compile"});
    // The inside links point back at the root and so form a cycle; compile still has to finish
    // with status 0.
    if (c.expected_start.empty()) {
      EXPECT_EQ(out.status, 0) << c.what << out.err;
      continue;
    }
    EXPECT_EQ(out.status, 2) << c.what;
    EXPECT_TRUE(out.err.starts_with(c.expected_start + elsewhere.path().string() + ", outside it"))
        << c.what << ": " << out.err;
    EXPECT_NE(out.err.find(c.link == ".derived" ? "(spec 147)" : "(spec 144)"), std::string::npos)
        << out.err;
    // For the .derived case this path leads through the link, so it also shows that nothing was
    // created in the outside directory.
    EXPECT_FALSE(fs::exists(repo.path() / ".derived/spec-registry")) << c.what;
  }
}

TEST(CompileE2E, WriterRefusalsWriteNothing) {
  {
    // A link inside the repository passes the link guard; the writer refuses it.
    TempDir repo;
    repo.write("specs/001-a/spec.md", minimal_spec("001-a"));
    repo.write("elsewhere/keep.txt", "kept");
    fs::create_symlink("elsewhere", repo.path() / ".derived");
    CliOutput out = run_in_repo(repo, {"compile"});
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.err.find("`.derived` is a symbolic link"), std::string::npos) << out.err;
    // Looks at the link's target, not the link: a write through it would have added entries beside
    // keep.txt.
    EXPECT_EQ(tree_of(repo, "elsewhere").size(), 1u);
  }
  {
    // One pointing outside is refused before anything is compiled.
    TempDir repo, elsewhere;
    repo.write("specs/001-a/spec.md", minimal_spec("001-a"));
    fs::create_symlink(elsewhere.path(), repo.path() / ".derived");
    CliOutput out = run_in_repo(repo, {"compile"});
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.err.find("brackwell: refused: "), std::string::npos) << out.err;
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  }
  {
    TempDir repo;
    repo.write("specs/001-a/spec.md", minimal_spec("001-a"));
    repo.write("specs/002-b/spec.md", minimal_spec("002-b"));
    // Puts a directory where the shard file 001-a.json belongs.
    fs::create_directories(repo.path() / kShards / "001-a.json");
    // This shard has no spec, so a normal run would delete it. It has to survive here, which shows
    // that the refusal comes before any cleanup.
    repo.write(kShards + "099-old.json", "{}");
    auto before = tree_of(repo, ".derived");
    CliOutput out = run_in_repo(repo, {"compile"});
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.err.find("`.derived/spec-registry/by-spec/001-a.json` exists and is not one, "
                           "where the derived tree expects a file"),
              std::string::npos)
        << out.err;
    // Equal snapshots mean that 002-b.json was not added either, though nothing blocked that one.
    EXPECT_EQ(tree_of(repo, ".derived"), before);
  }
  {
    TempDir repo;
    // The id becomes the file name con.json, and con is a reserved device name on Windows. The
    // writer refuses it with status 2, before it creates .derived.
    repo.write("specs/con/spec.md", minimal_spec("con"));
    CliOutput out = run_in_repo(repo, {"compile"});
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.err.find("brackwell: refused: refused to write con.json into "),
              std::string::npos)
        << out.err;
    EXPECT_FALSE(repo.exists(".derived"));
    // --check writes nothing and names the id's violations instead.
    CliOutput check = run_in_repo(repo, {"compile", "--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("  V-012 [specs/con/spec.md] id 'con' does not match"),
              std::string::npos)
        << check.err;
  }
}

TEST(CompileE2E, DerivedDirNamingTheRootIsRefused) {
  // The spelling ./. names the root just as a single dot does, so comparing the setting with one
  // fixed string would not be enough.
  for (const std::string dir : {".", "", "./."}) {
    SCOPED_TRACE(dir);
    TempDir repo;
    repo.write("brackwell.toml", "[layout]\nderived_dir = \"" + dir + "\"\n");
    repo.write("specs/001-a/spec.md", minimal_spec("001-a"));
    repo.write("keep.json", "{}");
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"compile"}, {"compile", "--check"}}) {
      CliOutput out = run_in_repo(repo, args);
      EXPECT_EQ(out.status, 2);
      EXPECT_TRUE(out.err.starts_with("brackwell: config error: layout.derived_dir")) << out.err;
    }
    // With the root as derived directory, spec-registry would appear right beside keep.json.
    // Neither a write nor a deletion may happen there.
    EXPECT_TRUE(repo.exists("keep.json"));
    EXPECT_FALSE(repo.exists("spec-registry"));
  }
}

TEST(CompileE2E, DuplicateIdsWriteOneShardHoldingTheLaterSpec) {
  TempDir repo;
  repo.write("specs/001-a/spec.md", minimal_spec("001-a"));
  repo.write("specs/001-b/spec.md", minimal_spec("001-a"));
  CliOutput out = run_in_repo(repo, {"compile"});
  EXPECT_EQ(out.status, 1);
  // Searches for the one code instead of comparing the whole output, since directory 001-b also
  // differs from its id.
  EXPECT_NE(out.err.find("V-003"), std::string::npos) << out.err;
  EXPECT_EQ(tree_of(repo, kShards).size(), 1u);
  // The one file holds the later spec, as a plain second write would.
  EXPECT_EQ(json::parse(repo.read(kShards + "001-a.json"))["record"]["specPath"],
            "specs/001-b/spec.md");
}

TEST(CompileE2E, OneSpecAgainstTheCommittedRegistry) {
  TempDir repo;
  repo.write("specs/010-base/spec.md", minimal_spec("010-base"));
  // Two specs share the ordinal 049, so the bare number cannot pick one; the error lists both
  // candidates.
  repo.write("specs/049-a/spec.md", minimal_spec("049-a"));
  repo.write("specs/049-b/spec.md", minimal_spec("049-b"));
  repo.write("specs/050-user/spec.md",
             minimal_spec("050-user", "depends_on:\n  - \"010\"\n  - 060-later\n"));

  CliOutput ambiguous = run_in_repo(repo, {"compile", "--spec", "049"});
  EXPECT_EQ(ambiguous.status, 1);
  EXPECT_EQ(ambiguous.err,
            "brackwell: not found: spec '049' is ambiguous: 2 specs share that ordinal (049-a, "
            "049-b)\n");
  // The JSON message leaves out the program name that starts the text form.
  CliOutput unknown = run_in_repo(repo, {"compile", "--spec", "777", "--json"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(json::parse(unknown.out)["error"]["message"], "not found: spec '777'");

  // Never compiled: the base is not in the registry yet, so both entries warn.
  CliOutput before = run_in_repo(repo, {"compile", "--spec", "050"});
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.err,
            "  V-010 [specs/050-user/spec.md] depends_on '010' does not resolve to an existing "
            "spec\n"
            "  V-010 [specs/050-user/spec.md] depends_on '060-later' does not resolve to an "
            "existing spec\n");
  EXPECT_EQ(before.out, "050-user: valid (2 warning(s), nothing written)\n");
  EXPECT_EQ(run_in_repo(repo, {"compile", "--spec", "050", "--fail-on-warn"}).status, 1);

  // The run fails but still writes the shards, as in the validation test above. That is what lets
  // '010' resolve in the next call, leaving only the warning for 060-later.
  ASSERT_EQ(run_in_repo(repo, {"compile"}).status, 1);  // V-004 on the shared ordinal
  CliOutput after = run_in_repo(repo, {"compile", "--spec", "050-user", "--json"});
  EXPECT_EQ(after.status, 0);
  json verdict = json::parse(after.out);
  EXPECT_EQ(verdict["verb"], "compile.spec");
  EXPECT_EQ(verdict["report"]["specId"], "050-user");
  EXPECT_EQ(verdict["report"]["specPath"], "specs/050-user/spec.md");
  EXPECT_EQ(verdict["report"]["passed"], true);
  ASSERT_EQ(verdict["report"]["violations"].size(), 1u);
  EXPECT_EQ(verdict["report"]["violations"][0]["message"],
            "depends_on '060-later' does not resolve to an existing spec");

  // The block is opened and never closed. The ordinal 050 still finds the spec, so the selection
  // cannot depend on frontmatter that parses.
  repo.write("specs/050-user/spec.md", "---\nid: 050-user\n");
  CliOutput broken = run_in_repo(repo, {"compile", "--spec", "050"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err,
            "  V-002 [specs/050-user/spec.md] malformed frontmatter: unterminated frontmatter "
            "block (missing closing '---')\n"
            "050-user: INVALID: 1 error(s)\n");
}

// The demo's committed registry must keep up with the compiler: when this
// fails, run `scripts/run --repo examples/demo compile` and commit the result.
TEST(CompileE2E, DemoRepositoryIsFresh) {
  // Runs on the source tree itself, not on a copy, which works because --check writes nothing. The
  // count of 4 below has to follow when the demo gains or loses a spec.
  fs::path demo = source_dir() / "examples/demo";
  CliOutput out = run_brackwell({"--repo", demo.string(), "compile", "--check"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, "spec-registry is fresh: 4 shard(s) match the corpus\n");
  EXPECT_EQ(out.err, "");
}

TEST(CompileE2E, DemoCompilesInAFreshCopy) {
  TempDir copy;
  const fs::path demo = source_dir() / "examples/demo";
  fs::copy(demo, copy.path(), fs::copy_options::recursive);
  // Drops the copied registry, so that the shards compared below can only come from this run.
  fs::remove_all(copy.path() / ".derived");
  CliOutput out = run_in_repo(copy, {"compile"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, fmt::format("compiled 4 spec(s) -> {} (0 warning(s))\n",
                                 (copy.path() / ".derived/spec-registry/by-spec").string()));
  // The copy lies at a different path, so equal bytes also show that a shard does not depend on
  // where its repository is.
  for (const auto& entry : fs::directory_iterator(demo / kShards)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(copy.read(kShards + name), file_bytes(entry.path())) << name;
  }
}

}  // namespace
}  // namespace brackwell::testing
