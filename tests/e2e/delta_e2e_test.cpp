/*
 * Runs `delta` between branches of a small repository and checks the classes it gives each changed
 * path, the relocations it proves, and when it calls for the prior policy. Set-up commits a
 * compiled and indexed base on main; scenario branches then add commits without rebuilding, so the
 * merge base is fresh unless a test makes it stale on purpose. JSON reports are looked up by path,
 * and one scenario also compares the text output. The remaining tests cover refusals: a spec
 * linked out of the tree, a stale merge base and an unknown revision.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

// Tests edit this text by exact match. The Moved section is what the relocation carries to another
// spec, and the two commands are what the swap reorders, so a change of wording here must be
// repeated there.
const std::string kCoreBody =
    "# Core\n\n## Scope\n\nText.\n\n## Moved\n\nThe moved text.\n\n## Verification\n\n"
    "```verify:cli\necho one\necho two\n```\n";

// `declarations` goes into the front matter as it stands and must end with its own newline; an
// empty one leaves the closing `---` right after the summary.
std::string delta_spec(const std::string& id, const std::string& declarations,
                       const std::string& body, const std::string& status = "draft") {
  return "---\nid: " + id + "\ntitle: T\nstatus: " + status +
         "\ncreated: 2026-01-01\nsummary: s\n" + declarations + "---\n" + body;
}

// Only src/lib.rs is claimed. notes.txt and the two directories have no owner, and the directories
// hold different text so that one can later become a link to the other.
Files delta_fixture() {
  return {
      {"Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n"},
      {"src/lib.rs", "pub fn f() {}\n"},
      {"notes.txt", "n\n"},
      {"d/f.txt", "in d\n"},
      {"e/f.txt", "in e\n"},
      {"specs/001-core/spec.md",
       delta_spec("001-core", "establishes:\n  - src/lib.rs\n", kCoreBody)},
      {"specs/002-next/spec.md", delta_spec("002-next", "", "# Next\n\n## Scope\n\nOther.\n")},
  };
}

// Text that is not found records a failure and comes back unchanged, since `replace` at `npos`
// would throw and hide which string was missing.
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class DeltaE2e : public RepoTest {
 protected:
  void SetUp() override {
    write(delta_fixture());
    ASSERT_EQ(run({"compile"}).status, 0);
    ASSERT_EQ(run({"index"}).status, 0);
    repo.commit_all("base");
  }
  // A branch from main holding one more commit.
  void branch(const std::string& name, const Files& files,
              const std::vector<std::string>& removed = {}) {
    // Branches start from main whatever is checked out, so scenarios do not see each other's
    // commits.
    repo.git({"checkout", "-q", "-b", name, "main"});
    // Removal comes before writing because a path may change its kind: notes.txt has to be gone
    // before notes.txt/a.txt can be created.
    for (const std::string& path : removed) std::filesystem::remove_all(repo.path() / path);
    write(files);
    // The registry and index are not rebuilt, so the head keeps main's derived files and they add
    // no paths to the report.
    repo.commit_all(name);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value.
  json report(const std::string& head, const std::string& base = "main") {
    CliOutput out = run({"delta", "--base", base, "--head", head, "--json"});
    EXPECT_EQ(out.status, 0) << out.err;
    json verdict = json::parse(out.out);
    EXPECT_EQ(verdict["outcome"], "ok");
    EXPECT_EQ(verdict["verb"], "delta");
    return verdict["report"];
  }
  static json change(const json& report, const std::string& path) {
    for (const json& c : report["changes"])
      if (c["path"] == path) return c;
    // The null returned here can still be indexed by key, so a missing path fails the caller's
    // comparison instead of throwing.
    ADD_FAILURE() << "no change for " << path;
    return json();
  }
};

TEST_F(DeltaE2e, ClassifiesUnderTheMergeBase) {
  const std::string core = repo.read("specs/001-core/spec.md");
  // The head adds a bypass prefix for notes.txt; the merge base's rules still classify it.
  branch("work",
         {{"specs/001-core/spec.md", replaced_once(core, "status: draft", "status: approved")},
          {"src/lib.rs", "pub fn f() {}\npub fn g() {}\n"},
          {"notes.txt", "changed\n"},
          {"dé/é.txt", "x\n"},
          {"brackwell.toml", "[coupling]\nbypass_prefixes = [\"notes.txt\"]\n"}});
  json work = report("work");
  // The branch produces four classes, yet the counts have twelve entries: classes without a change
  // are listed too.
  EXPECT_EQ(work["counts"].size(), 12u);
  EXPECT_EQ(work["counts"]["unowned"], 2);
  EXPECT_EQ(work["classifiedUnder"], "base");
  EXPECT_EQ(change(work, "notes.txt")["classes"], json::array({"unowned"}));
  EXPECT_EQ(change(work, "brackwell.toml")["classes"], json::array({"policy"}));
  EXPECT_EQ(change(work, "src/lib.rs")["classes"], json::array({"implementation"}));
  json lifecycle = change(work, "specs/001-core/spec.md");
  EXPECT_EQ(lifecycle["classes"], json::array({"lifecycle"}));
  EXPECT_EQ(lifecycle["lifecycle"]["status"], json({{"base", "draft"}, {"head", "approved"}}));
  // Implementation and unowned changes are in the report as well but do not call for the prior
  // policy.
  EXPECT_EQ(work["priorPolicy"], json({{"required", true}, {"classes", {"lifecycle", "policy"}}}));
  EXPECT_FALSE(work.contains("relocations"));

  CliOutput text = run({"delta", "--base", "main", "--head", "work"});
  EXPECT_EQ(text.status, 0);
  // The first line is cut off and the rest compared whole. Padding counts characters, not bytes:
  // `dé/é.txt` is 8 characters in 10 bytes and gets 16 spaces to reach the same column as the
  // others.
  EXPECT_EQ(text.out.substr(text.out.find('\n') + 1),
            "  brackwell.toml          policy\n"
            "  dé/é.txt                unowned\n"
            "  notes.txt               unowned\n"
            "  specs/001-core/spec.md  lifecycle\n"
            "  src/lib.rs              implementation\n"
            "prior policy: REQUIRED for lifecycle, policy (judge these under the base "
            "revision's policy)\n");

  // A config that does not parse is still a policy change, with `unknown` added, and the run still
  // ends with 0.
  branch("broken-toml", {{"brackwell.toml", "[layout\n"}});
  EXPECT_EQ(change(report("broken-toml"), "brackwell.toml")["classes"],
            json::array({"policy", "unknown"}));

  // Both ends hold the same two commands, so neither has one of its own; only the order differs,
  // and the plan hash has to show that.
  branch("swap", {{"specs/001-core/spec.md",
                   replaced_once(core, "echo one\necho two", "echo two\necho one")}});
  json swap = change(report("swap"), "specs/001-core/spec.md");
  EXPECT_EQ(swap["classes"], json::array({"verification"}));
  EXPECT_EQ(swap["verification"]["commandsOnlyInBase"], 0);
  EXPECT_EQ(swap["verification"]["commandsOnlyInHead"], 0);
  EXPECT_NE(swap["verification"]["basePlanHash"], swap["verification"]["headPlanHash"]);

  // The section leaves 001-core and appears word for word in 002-next, which declares where it
  // came from. With the move proven, the loss in 001-core is classed as a relocation alone.
  branch("reloc",
         {{"specs/001-core/spec.md", replaced_once(core, "## Moved\n\nThe moved text.\n\n", "")},
          {"specs/002-next/spec.md",
           delta_spec("002-next", "relocates:\n  - spec: 001-core\n    from: moved\n",
                      "# Next\n\n## Scope\n\nOther.\n\n## Moved\n\nThe moved text.\n")}});
  json reloc = report("reloc");
  EXPECT_EQ(reloc["relocations"], json::array({{{"spec", "002-next"},
                                                {"fromSpec", "001-core"},
                                                {"from", "moved"},
                                                {"to", "moved"},
                                                {"proven", true}}}));
  EXPECT_EQ(reloc["counts"]["relocation"], 1);
  EXPECT_EQ(change(reloc, "specs/001-core/spec.md")["classes"], json::array({"relocation"}));

  // A file that became a directory, and a directory that became a link to
  // another one: an entry below a file or a link holds no bytes.
  branch("reshaped", {{"notes.txt/a.txt", "a\n"}}, {"notes.txt", "d"});
  // The link can be made only once the branch has removed the real `d`. On disk d/f.txt then still
  // opens, as e/f.txt, but the report must call it deleted.
  std::filesystem::create_directory_symlink("e", repo.path() / "d");
  repo.commit_all("link");
  json reshaped = report("reshaped");
  EXPECT_EQ(change(reshaped, "notes.txt")["change"], "deleted");
  EXPECT_EQ(change(reshaped, "notes.txt/a.txt")["change"], "added");
  EXPECT_EQ(change(reshaped, "d/f.txt")["change"], "deleted");
  EXPECT_EQ(change(reshaped, "d")["change"], "added");

  json none = report("main");
  EXPECT_TRUE(none["changes"].empty());
  EXPECT_EQ(none["priorPolicy"], json({{"required", false}, {"classes", json::array()}}));
}

// A head's spec document that is a relative link out of the tree is refused
// though the file it names exists beside the repository and not beside the
// exported tree: the text is judged, not what the export finds there.
TEST_F(DeltaE2e, AHeadLinkOutOfTheTreeIsRefusedWhereverTheTreeIsExported) {
  TempDir outside, scratch;
  outside.write("003-x/spec.md", delta_spec("003-x", "", "# X\n\n## Scope\n\nOut.\n"));
  // The link sits in specs/003-x, so three steps up lead to the directory that holds the
  // repository. This works only while both temporary directories share a parent, which the
  // existence check below confirms.
  const std::string target = "../../../" + outside.path().filename().string() + "/003-x/spec.md";
  repo.git({"checkout", "-q", "-b", "link-out", "main"});
  std::filesystem::create_directories(repo.path() / "specs/003-x");
  std::filesystem::create_symlink(target, repo.path() / "specs/003-x/spec.md");
  ASSERT_TRUE(std::filesystem::exists(repo.path() / "specs/003-x/spec.md"));
  repo.commit_all("link out");
  const std::string refusal =
      "brackwell: refused: refused to read the repository: 'specs/003-x/spec.md' is a link to " +
      target + ", outside it (spec 144)";
  // The link's target is absent next to a tree exported into the empty scratch directory, but
  // present next to one exported into the parent of `outside`. The refusal must read the same in
  // both.
  for (const std::filesystem::path& tmpdir : {scratch.path(), outside.path().parent_path()}) {
    CliOutput out = run_brackwell(
        {"--repo", repo.path().string(), "delta", "--base", "main", "--head", "link-out"},
        {.env = {{"TMPDIR", tmpdir.string()}}});
    EXPECT_EQ(out.status, 2) << tmpdir << out.out;
    EXPECT_TRUE(out.err.starts_with(refusal)) << out.err;
  }
  // A refused run must also remove the tree it exported.
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

TEST_F(DeltaE2e, RefusesAStaleMergeBaseAndUnknownRevisions) {
  const std::string core = repo.read("specs/001-core/spec.md");
  // The claim moves to Cargo.toml without a recompile, so the committed shard of 001-core no
  // longer matches its spec while that of 002-next does: one stale shard.
  branch("stale", {{"specs/001-core/spec.md", replaced_once(core, "src/lib.rs", "Cargo.toml")}});
  // Branches from `stale` directly, since the helper would start from main; this makes the `stale`
  // commit itself the merge base.
  repo.git({"checkout", "-q", "-b", "on-stale"});
  write({{"notes.txt", "changed\n"}});
  repo.commit_all("on stale");
  CliOutput stale = run({"delta", "--base", "stale", "--head", "on-stale"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.err.find("shard(s) matching the corpus at the merge base, got 1 stale shard(s)"),
            std::string::npos)
      << stale.err;

  // With `--json` the failure is a verdict on standard output that still names the verb, and its
  // exit code 4 differs from the 1 of a stale base.
  CliOutput unknown = run({"delta", "--base", "nope", "--json"});
  EXPECT_EQ(unknown.status, 4);
  json verdict = json::parse(unknown.out);
  EXPECT_EQ(verdict["verb"], "delta");
  EXPECT_EQ(verdict["error"]["message"], "io error: git: 'nope' does not name a commit");
}

}  // namespace
}  // namespace brackwell::testing
