// Links the readers of a repository meet where the walk that guards it does
// not look: the derived directory itself, the directories the walk skips,
// one spec read alone, and a snapshot exported from git.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string linked_entry(const std::string& path) {
  return "brackwell: refused: refused to read `" + path +
         "`: it is a symbolic link, and the derived tree holds only the files brackwell writes "
         "there (spec 127). Remove it and run the verb that writes it\n";
}

std::string link_out(const std::string& rel, const std::string& target) {
  return "brackwell: refused: refused to read the repository: '" + rel + "' is a link to " +
         target +
         ", outside it (spec 144). A governed read through it would judge content the repository "
         "does not hold; remove the link or point it inside the repository\n";
}

const std::vector<Lines>& writers() {
  static const std::vector<Lines> verbs = {
      {"compile"}, {"index"}, {"attest"}, {"attest", "--spec", "042"}, {"attest", "--snapshot"}};
  return verbs;
}

class DerivedLinkReaders : public RepoTest {
 protected:
  void build(const std::string& derived_dir = "") {
    if (!derived_dir.empty())
      write({{"brackwell.toml", "[layout]\nderived_dir = \"" + derived_dir + "\"\n"}});
    write({{"src/a.rs", "pub fn a() {}\n"},
           {"specs/042-alpha/spec.md", index_spec("042-alpha", "establishes:\n  - src/a.rs\n")}});
    for (const Lines& verb : writers()) ASSERT_EQ(run(verb).status, 0) << verb.back();
    repo.commit_all("init");
  }
  TempDir outside;
};

// A derived directory (or a directory above it) that is a link, even one
// that stays inside the repository, is refused by every reader as the
// writers refuse it: what lies behind it is not what they wrote there.
TEST_F(DerivedLinkReaders, EveryReaderRefusesALinkAtOrAboveTheDerivedDirectory) {
  struct Layout {
    std::string derived_dir;  // "" for the default
    std::string moved;        // the directory made a link to a copy inside
  };
  const Lines readers[] = {
      {"check"},
      {"compile", "--check"},
      {"compile", "--spec", "042"},
      {"index", "check"},
      {"index", "coverage"},
      {"index", "orphans"},
      {"index", "owner", "src/a.rs"},
      {"index", "diagnostics"},
      {"index", "render"},
      {"registry", "list"},
      {"registry", "show", "042"},
      {"registry", "status-report"},
      {"registry", "relationships", "042"},
      {"registry", "moves"},
      {"registry", "plan"},
      {"registry", "traceability"},
      {"interface", "verify"},
      {"couple", "--base", "HEAD", "--include-uncommitted"},
      {"verify-attestation", "--recompute"},
      {"verify-attestation", "--recompute", "--spec", "042"},
      {"verify-attestation", "--recompute", "--snapshot"},
  };
  for (const Layout& layout : {Layout{"", ".derived"}, Layout{"out/.derived", "out"}}) {
    SCOPED_TRACE(layout.moved);
    build(layout.derived_dir);
    ASSERT_EQ(run({"check"}).status, 0) << run({"check"}).err;
    fs::rename(repo.path() / layout.moved, repo.path() / "kept");
    fs::create_symlink("kept", repo.path() / layout.moved);
    const std::string refusal = linked_entry((repo.path() / layout.moved).string());
    for (const Lines& verb : readers) {
      CliOutput out = run(verb);
      EXPECT_EQ(out.status, 2) << verb[0] << " " << verb[1] << ": " << out.out;
      EXPECT_EQ(out.err, refusal) << verb[0] << " " << verb[1];
    }
    for (const Lines& verb : writers()) EXPECT_EQ(run(verb).status, 2) << verb.back();
    fs::remove(repo.path() / layout.moved);
    fs::rename(repo.path() / "kept", repo.path() / layout.moved);
    EXPECT_EQ(run({"check"}).status, 0);
    repo.git({"rm", "-rq", "--cached", "."});
    fs::remove_all(repo.path() / layout.moved);
    fs::remove(repo.path() / "brackwell.toml");
  }
}

// The exit code is the most severe of the two halves, a finding ranking
// above a refusal: a stale registry beside a refused index fails (1) and
// says so; with the registry fresh the refusal is the answer (2).
TEST_F(DerivedLinkReaders, CheckRanksAFindingAboveARefusedHalf) {
  build();
  fs::rename(repo.path() / ".derived/codebase-index", repo.path() / "kept");
  fs::create_symlink("../kept", repo.path() / ".derived/codebase-index");
  const std::string refusal = linked_entry((repo.path() / ".derived/codebase-index").string());
  CliOutput fresh = run({"check"});
  EXPECT_EQ(fresh.status, 2);
  EXPECT_EQ(fresh.err, refusal);

  write({{"specs/042-alpha/spec.md",
          index_spec("042-alpha", "establishes:\n  - src/a.rs\n", "draft")}});
  CliOutput stale = run({"check"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err,
            "spec-registry: STALE\n1 stale shard(s):\nmodified 042-alpha.json\n" + refusal);
  CliOutput json = run({"check", "--json"});
  EXPECT_EQ(json.status, 1);
  const auto verdict = nlohmann::json::parse(json.out);
  EXPECT_EQ(verdict["exitCode"], 1);
  EXPECT_EQ(verdict["report"]["registry"]["fresh"], false);
  EXPECT_FALSE(verdict["report"].contains("index"));
  EXPECT_EQ(verdict["error"]["kind"], "refused");
}

// `compile --spec` reads the specs directory and one spec; a link out on
// the way to either is refused as the whole compile refuses it.
TEST_F(DerivedLinkReaders, CompileOfOneSpecRefusesALinkOutOnItsWay) {
  build();
  // Each is moved outside and linked back.
  for (const std::string link : {"specs", "specs/042-alpha", "specs/042-alpha/spec.md"}) {
    const fs::path moved = outside.path() / fs::path(link).filename();
    fs::rename(repo.path() / link, moved);
    fs::create_symlink(moved, repo.path() / link);
    for (const Lines& verb : {Lines{"compile", "--spec", "042"}, Lines{"compile"}}) {
      CliOutput out = run(verb);
      EXPECT_EQ(out.status, 2) << link << ": " << verb.size();
      EXPECT_EQ(out.err, link_out(link, moved.string())) << link;
    }
    fs::remove(repo.path() / link);
    fs::rename(moved, repo.path() / link);
  }
  EXPECT_EQ(run({"compile", "--spec", "042"}).status, 0);
}

// A claimed file reached through a link out is refused alike by every form
// of attest, whether the walk skips its directory or not.
TEST_F(DerivedLinkReaders, AttestRefusesAClaimedFileLinkedOutInEveryForm) {
  outside.write("gen.rs", "pub fn gen() {}\n");
  const std::string target = (outside.path() / "gen.rs").string();
  for (const std::string file : {"build/gen.rs", "src/gen.rs"}) {
    SCOPED_TRACE(file);
    write({{"specs/042-alpha/spec.md", index_spec("042-alpha", "establishes:\n  - " + file + "\n")},
           {"src/a.rs", "pub fn a() {}\n"}});
    fs::create_directories((repo.path() / file).parent_path());
    fs::create_symlink(target, repo.path() / file);
    for (const Lines& verb : {Lines{"attest"}, Lines{"attest", "--with-coupling"},
                              Lines{"attest", "--spec", "042"}, Lines{"attest", "--snapshot"}}) {
      CliOutput out = run(verb);
      EXPECT_EQ(out.status, 2) << verb.back();
      EXPECT_EQ(out.err, link_out(file, target)) << verb.back();
    }
    fs::remove(repo.path() / file);
  }
}

TEST_F(DerivedLinkReaders, ConfigShowRefusesADerivedDirNamingTheRoot) {
  for (const std::string dir : {"", ".", "./."}) {
    write({{"brackwell.toml", "[layout]\nderived_dir = \"" + dir + "\"\n"}});
    for (const Lines& verb : {Lines{"config", "show"}, Lines{"config", "show", "--json"}}) {
      CliOutput out = run(verb);
      EXPECT_EQ(out.status, 2) << "'" << dir << "' " << verb.size();
      EXPECT_NE((out.err + out.out).find("names the repository root"), std::string::npos)
          << out.err << out.out;
    }
  }
}

// A link committed at or below the derived directory reaches the snapshot
// export as a file of its text; it is refused as a link there is refused in
// the working tree, not read as a committed file.
TEST_F(DerivedLinkReaders, TheSnapshotReadersRefuseACommittedLinkInTheDerivedTree) {
  build();
  TempDir requests;
  requests.write("select.json", R"({"selectors": [{"kind": "file", "path": "src/a.rs"}]})");
  requests.write(
      "packet.json",
      R"({"closure": {"root": "042"}, "maxBytes": 4000, "consumerSchemaVersion": "1.0.0"})");
  const Lines verbs[] = {
      {"content", "select", "--request", (requests.path() / "select.json").string()},
      {"context", "packet", "--request", (requests.path() / "packet.json").string()},
  };
  auto run_verb = [&](const Lines& verb) {
    Lines args = verb;
    args.insert(args.end(), {"--repository", "example/repo", "--json"});
    return run(args);
  };
  for (const Lines& verb : verbs) {
    CliOutput out = run_verb(verb);
    EXPECT_EQ(out.status, 0) << verb[0] << out.out << out.err;
  }
  for (const std::string link :
       {".derived/spec-registry/by-spec/042-alpha.json", ".derived/codebase-index", ".derived"}) {
    SCOPED_TRACE(link);
    repo.git({"rm", "-rq", "--cached", link});
    fs::remove_all(repo.path() / link);
    fs::create_symlink("../x.json", repo.path() / link);
    repo.commit_all("link " + link);
    for (const Lines& verb : verbs) {
      CliOutput out = run_verb(verb);
      EXPECT_EQ(out.status, 2) << verb[0] << ": " << out.out;
      const auto verdict = nlohmann::json::parse(out.out);
      EXPECT_EQ(verdict["error"]["kind"], "refused") << verb[0];
      EXPECT_EQ("brackwell: " + verdict["error"]["message"].get<std::string>() + "\n",
                linked_entry(link))
          << verb[0];
    }
  }
}

// A link committed in the derived tree of a revision that a gate writes out
// (the merge base of `delta`, the head of `couple --head REV`) is refused
// naming its path in the repository and the revision, never the copy in the
// temporary directory it was read from.
TEST_F(DerivedLinkReaders, ARefusalInAWrittenOutTreeNamesTheRepositoryPathAndRevision) {
  build();
  TempDir scratch;
  int round = 0;
  for (const std::string link :
       {".derived/spec-registry/by-spec/042-alpha.json", ".derived/codebase-index", ".derived"}) {
    SCOPED_TRACE(link);
    const std::string n = std::to_string(++round);
    repo.git({"checkout", "-q", "-b", "linked-" + n, "main"});
    repo.git({"rm", "-rq", "--cached", link});
    fs::remove_all(repo.path() / link);
    // To a file beside it: a link that stays inside the repository.
    fs::create_symlink("x.json", repo.path() / link);
    const std::string linked = repo.commit_all("link " + link);
    repo.write("src/a.rs", "pub fn a() {}\n// " + n + "\n");
    const std::string head = repo.commit_all("change");
    repo.git({"checkout", "-q", "main"});
    fs::remove_all(repo.path() / ".derived");
    repo.git({"checkout", "-q", "--", "."});
    struct Refusal {
      Lines verb;
      std::string revision;
    };
    const Refusal refusals[] = {
        {{"delta", "--base", linked, "--head", head}, "the merge base (" + linked + ")"},
        {{"couple", "--base", "main", "--head", head}, head},
    };
    for (const Refusal& refusal : refusals) {
      // delta reads the merge base's index, not its registry: it compiles the specs.
      if (refusal.verb[0] == "delta" && link.find("spec-registry") != std::string::npos) continue;
      CliOutput out = run_brackwell(
          [&] {
            Lines args = {"--repo", repo.path().string()};
            args.insert(args.end(), refusal.verb.begin(), refusal.verb.end());
            return args;
          }(),
          {.cwd = std::nullopt, .env = {{"TMPDIR", scratch.path().string()}}, .stdin_data = ""});
      SCOPED_TRACE(refusal.verb[0]);
      EXPECT_EQ(out.status, 2) << out.out << out.err;
      EXPECT_NE(out.err.find("refused to read `" + link + "`: it is a symbolic link"),
                std::string::npos)
          << out.err;
      EXPECT_NE(out.err.find(refusal.revision), std::string::npos) << out.err;
      EXPECT_EQ(out.err.find(scratch.path().string()), std::string::npos) << out.err;
      EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
  }
}

}  // namespace
}  // namespace brackwell::testing
