#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string linked_entry(const fs::path& path) {
  return "brackwell: refused: refused to read `" + path.string() +
         "`: it is a symbolic link, and the derived tree holds only the files brackwell writes "
         "there (spec 127). Remove it and run the verb that writes it\n";
}

// A repository whose registry, index and attestations are committed and
// fresh; each case then moves one committed entry out and links it back.
class DerivedLinks : public RepoTest {
 protected:
  void SetUp() override {
    write({{"src/a.rs", "pub fn a() {}\n"},
           {"specs/042-alpha/spec.md", index_spec("042-alpha", "establishes:\n  - src/a.rs\n")}});
    for (const Lines& verb : {Lines{"compile"}, Lines{"index"}, Lines{"attest"},
                              Lines{"attest", "--spec", "042"}, Lines{"attest", "--snapshot"}})
      ASSERT_EQ(run(verb).status, 0) << verb.back();
  }
  // Moves the committed entry at rel outside, changed there so that a verb
  // reading the outside copy would say STALE or MISMATCH, and links it back.
  void link_out(const std::string& rel) {
    const fs::path moved = outside.path() / fs::path(rel).filename();
    fs::rename(repo.path() / rel, moved);
    if (fs::is_directory(moved)) {
      for (const auto& entry : fs::recursive_directory_iterator(moved))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
          outside.write(fs::relative(entry.path(), outside.path()).string(), "{}\n");
    } else {
      outside.write(fs::path(rel).filename().string(), "{}\n");
    }
    fs::create_symlink(moved, repo.path() / rel);
  }
  TempDir outside;
};

// Every verb that reads the committed registry, index or attestations
// refuses a link on the way to what it reads, and never judges what lies
// where the link points.
TEST_F(DerivedLinks, EveryReaderOfTheCommittedTreesRefusesALinkThere) {
  struct Case {
    std::string link;
    std::vector<Lines> verbs;
  };
  const Lines recompute = {"verify-attestation", "--recompute"};
  const Lines snapshot = {"verify-attestation", "--recompute", "--snapshot"};
  const Lines spec = {"verify-attestation", "--recompute", "--spec", "042"};
  const Case cases[] = {
      {".derived/spec-registry",
       {{"check"},
        {"compile", "--check"},
        {"compile", "--spec", "042"},
        {"registry", "list"},
        {"index", "coverage"},
        {"index", "orphans"},
        snapshot}},
      {".derived/spec-registry/by-spec", {{"check"}, {"compile", "--check"}, {"registry", "list"}}},
      {".derived/codebase-index", {{"check"}, {"index", "check"}, snapshot}},
      {".derived/attestation", {recompute, snapshot, spec}},
      {".derived/attestation/by-spec", {spec}},
      {".derived/attestation/attestation.json", {recompute}},
      {".derived/attestation/snapshot.json", {snapshot}},
  };
  for (const Case& c : cases) {
    link_out(c.link);
    for (const Lines& verb : c.verbs) {
      CliOutput out = run(verb);
      EXPECT_EQ(out.status, 2) << c.link << ": " << verb[0] << " " << out.out;
      EXPECT_EQ(out.err, linked_entry(repo.path() / c.link)) << c.link << ": " << verb[0];
    }
    fs::remove(repo.path() / c.link);
    fs::remove_all(outside.path() / fs::path(c.link).filename());
    // What the case moved out is written again by the verbs that write it.
    for (const Lines& verb : {Lines{"compile"}, Lines{"index"}, Lines{"attest"},
                              Lines{"attest", "--spec", "042"}, Lines{"attest", "--snapshot"}})
      ASSERT_EQ(run(verb).status, 0) << c.link << ": " << verb.back() << run(verb).err;
  }
  EXPECT_EQ(run({"check"}).status, 0);
}

// The seal beside a stored record is read through no link either; a record
// named on the command line is read where it is named.
TEST_F(DerivedLinks, TheSealInTheTreeIsReadThroughNoLink) {
  TempDir keys;
  keys.write("seed", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60\n");
  keys.write("public", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  ASSERT_EQ(run({"attest", "--sign", "--key", (keys.path() / "seed").string()}).status, 0);
  const Lines verify = {"verify-attestation", "--signature", "--public-key",
                        (keys.path() / "public").string()};
  ASSERT_EQ(run(verify).status, 0);
  fs::rename(repo.path() / ".derived/attestation/attestation.sig", outside.path() / "a.sig");
  fs::create_symlink(outside.path() / "a.sig",
                     repo.path() / ".derived/attestation/attestation.sig");
  CliOutput linked = run(verify);
  EXPECT_EQ(linked.status, 2);
  EXPECT_EQ(linked.err, linked_entry(repo.path() / ".derived/attestation/attestation.sig"));

  fs::copy_file(repo.path() / ".derived/attestation/attestation.json", outside.path() / "a.json");
  Lines named = verify;
  named.insert(named.end(), {"--attestation", (outside.path() / "a.json").string()});
  EXPECT_EQ(run(named).status, 0) << run(named).err;
}

// A link out above the derived tree gets the link guard's refusal, whatever
// the verb; one that stays inside the repository is refused as a link in
// the derived tree, as the writers refuse it.
TEST_F(DerivedLinks, TheDerivedDirectoryItselfIsJudgedByTheLinkGuard) {
  fs::rename(repo.path() / ".derived", repo.path() / "kept");
  fs::create_symlink("kept", repo.path() / ".derived");
  for (const Lines& verb :
       {Lines{"compile", "--check"}, Lines{"verify-attestation", "--recompute"}}) {
    CliOutput out = run(verb);
    EXPECT_EQ(out.status, 2) << verb[0];
    EXPECT_EQ(out.err, linked_entry(repo.path() / ".derived")) << verb[0];
  }
  fs::remove(repo.path() / ".derived");
  fs::rename(repo.path() / "kept", outside.path() / "derived");
  fs::create_symlink(outside.path() / "derived", repo.path() / ".derived");
  for (const Lines& verb : {Lines{"compile", "--check"}, Lines{"check"}, Lines{"registry", "list"},
                            Lines{"verify-attestation", "--recompute"}}) {
    CliOutput out = run(verb);
    EXPECT_EQ(out.status, 2) << verb[0];
    EXPECT_TRUE(
        out.err.starts_with("brackwell: refused: refused to read the repository: "
                            "'.derived' is a link to " +
                            (outside.path() / "derived").string() + ", outside it"))
        << verb[0] << ": " << out.err;
    EXPECT_NE(out.err.find("(spec 147)"), std::string::npos) << out.err;
  }
}

}  // namespace
}  // namespace brackwell::testing
