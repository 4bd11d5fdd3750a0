// Ownership at both ends of a change: a line the merge base owns needs one
// of its base owners, whatever the head claims; what the change adds grants
// it nothing; the base's policy is the one judged under; a link's target and
// a submodule's commit change their claims; and the working tree stands for
// HEAD only when it provably is HEAD. One repository per row.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/couple_verdict.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

namespace fs = std::filesystem;

// One repository: main holds the base, the change is made on "change".
class EndsRepo {
 public:
  GitRepo repo;
  void write(const Files& files) const {
    for (const auto& [path, content] : files) repo.write(path, content);
  }
  CliOutput run(std::vector<std::string> args) const { return run_in_repo(repo, std::move(args)); }
  // Compiles, indexes and commits everything.
  void commit(const std::string& message) const {
    ASSERT_EQ(run({"compile"}).status, 0) << message;
    CliOutput index = run({"index"});
    ASSERT_EQ(index.status, 0) << message << ": " << index.err;
    repo.commit_all(message);
  }
  void link(const std::string& path, const std::string& target) const {
    fs::remove(repo.path() / path);
    fs::create_symlink(target, repo.path() / path);
  }
  // The violated paths and owners, "pass", or the failure.
  std::string judge(std::vector<std::string> args = {}) const {
    std::vector<std::string> couple = {"couple", "--base", "main", "--json"};
    couple.insert(couple.end(), args.begin(), args.end());
    return describe_couple_verdict(run(couple));
  }
};

std::string symbol_spec(const std::string& id, const std::string& symbol,
                        const std::string& status = "draft") {
  return index_spec(id, "establishes:\n  - {kind: symbol, id: " + symbol + "}\n", status);
}

// 001-parse, a draft, owns core::parse; 002-whole owns src/whole.rs whole by
// its comment header; 003-file owns src/file.rs by path.
Files ends_crate() {
  return {
      {"Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
      {"src/lib.rs",
       "pub mod file;\npub mod whole;\n\npub fn other() {}\n\npub struct Token;\n\n"
       "pub fn parse() -> Token {\n    Token\n}\n"},
      {"src/whole.rs", "// Spec: 002-whole\npub fn w() {}\n"},
      {"src/file.rs", "pub fn f() {}\n"},
      {"specs/001-parse/spec.md", symbol_spec("001-parse", "core::parse")},
      {"specs/002-whole/spec.md", index_spec("002-whole", "", "draft")},
      {"specs/003-file/spec.md", index_spec("003-file", "establishes: [src/file.rs]\n", "draft")},
  };
}

const std::string kLib =
    "pub mod file;\npub mod whole;\n\npub fn other() {}\n\npub struct Token;\n\n";

using Step = std::function<void(const EndsRepo&)>;

struct EndsCase {
  std::string name;
  Step change;  // then compiled, indexed and committed on "change"
  std::string verdict;
  std::vector<std::string> args = {};
  // After the base is compiled and indexed, before it is committed.
  Step base = {};
  // After the change is committed: what stays in the working tree.
  Step uncommitted = {};
  bool index_base = true;
  std::string text = {};  // a line the text report holds
};

const std::string kEditedParse = kLib + "pub fn parse() -> Token {\n    Token {}\n}\n";

// The edited parse, committed; four blank lines above Token, indexed but
// not committed.
void blank_lines_above_token(const EndsRepo& r) {
  r.write({{"src/lib.rs",
            "pub mod file;\npub mod whole;\n\npub fn other() {}\n\n\n\n\n\n"
            "pub struct Token;\n\npub fn parse() -> Token {\n    Token {}\n}\n"}});
  ASSERT_EQ(r.run({"index"}).status, 0);
}

TEST(CoupleEndsE2e, EachCaseIsJudgedByTheOwnersAtBothEnds) {
  const std::vector<EndsCase> cases = {
      {"an edit of a claimed symbol",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kLib + "pub fn parse() -> Token {\n    Token {}\n}\n"}});
       },
       "src/lib.rs [\"001-parse\"]\n"},
      {"deleting a draft's symbol",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kLib}});
       },
       "src/lib.rs [\"001-parse\"]\n"},
      {"wrapping it in a module",
       [](const EndsRepo& r) {
         r.write(
             {{"src/lib.rs", kLib + "mod inner {\n    pub fn parse() -> super::Token {\n        "
                                    "super::Token\n    }\n}\n"}});
       },
       "src/lib.rs [\"001-parse\"]\n"},
      {"removing the claimed symbol's last lines at the end of the file",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kLib + "pub fn parse() -> Token {\n"}});
       },
       "src/lib.rs [\"001-parse\"]\n"},
      {"an edit far from the claimed symbol",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs",
                   "pub mod file;\npub mod whole;\n\npub fn other() { () }\n\n"
                   "pub struct Token;\n\npub fn parse() -> Token {\n    Token\n}\n"}});
       },
       "pass"},
      {"removing the Spec header and editing the file",
       [](const EndsRepo& r) {
         r.write({{"src/whole.rs", "pub fn w() { () }\n"}});
       },
       "src/whole.rs [\"002-whole\"]\n"},
      {"a new draft that claims the lines",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kLib + "pub fn parse() -> Token {\n    Token {}\n}\n"},
                  {"specs/004-mine/spec.md", symbol_spec("004-mine", "core::parse")}});
       },
       "src/lib.rs [\"001-parse\"]\n"},
      {"a new spec that supersedes the owner",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kLib + "pub fn parse() -> Token {\n    Token {}\n}\n"},
                  {"specs/004-next/spec.md",
                   index_spec("004-next",
                              "supersedes: [001-parse]\nestablishes:\n  - {kind: symbol, id: "
                              "core::parse}\n",
                              "draft")}});
       },
       "src/lib.rs [\"001-parse\"]\n"},
      {"an authoring edit to the base owner",
       [](const EndsRepo& r) {
         r.write(
             {{"src/lib.rs", kLib + "pub fn parse() -> Token {\n    Token {}\n}\n"},
              {"specs/001-parse/spec.md", symbol_spec("001-parse", "core::parse") + "\nMore.\n"}});
       },
       "pass"},
      {"a claimed file replaced by a link to an edited copy",
       [](const EndsRepo& r) {
         r.write({{"src/copy.rs", "pub fn f() { () }\n"}});
         r.link("src/file.rs", "copy.rs");
       },
       "src/copy.rs [\"003-file\"]\nsrc/file.rs [\"003-file\"]\n"},
      {"an edit of a link's target once the link is in the base",
       [](const EndsRepo& r) {
         r.write({{"src/copy.rs", "pub fn f() { () }\n"}});
       },
       "src/copy.rs [\"003-file\"]\n",
       {},
       [](const EndsRepo& r) {
         r.write({{"src/copy.rs", "pub fn f() {}\n"}});
         r.link("src/file.rs", "copy.rs");
         ASSERT_EQ(r.run({"index"}).status, 0);
       }},
      {"--include-uncommitted reads a claimed link re-pointed in the working tree",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs",
                   "pub mod file;\npub mod whole;\n\npub fn other() { () }\n\n"
                   "pub struct Token;\n\npub fn parse() -> Token {\n    Token\n}\n"}});
       },
       "src/file.rs [\"003-file\"]\nsrc/new.rs [\"003-file\"]\n",
       {"--include-uncommitted"},
       [](const EndsRepo& r) {
         r.write({{"src/copy.rs", "pub fn f() {}\n"}, {"src/new.rs", "pub fn f() {}\n"}});
         r.link("src/file.rs", "copy.rs");
         ASSERT_EQ(r.run({"index"}).status, 0);
       },
       [](const EndsRepo& r) {
         r.write({{"src/new.rs", "pub fn f() { () }\n"}});
         r.link("src/file.rs", "new.rs");
         ASSERT_EQ(r.run({"index"}).status, 0);
       }},
      {"a dirty working tree does not stand for HEAD",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kEditedParse}});
       },
       "src/lib.rs [\"001-parse\"]\n",
       {},
       {},
       blank_lines_above_token},
      {"--include-uncommitted reads one diff from the merge base",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kEditedParse}});
       },
       "src/lib.rs [\"001-parse\"]\n",
       {"--include-uncommitted"},
       {},
       blank_lines_above_token},
      {"an untracked source file outside the exclusions",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kEditedParse}});
       },
       "src/lib.rs [\"001-parse\"]\n",
       {},
       {},
       [](const EndsRepo& r) {
         r.write({{"src/loose.rs", "pub fn loose() {}\n"}});
       }},
      {"the change that adopts the tool",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kEditedParse}});
       },
       "pass",
       {},
       {},
       {},
       false},
      {"an unreadable index at the base is built from its tree",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kEditedParse}});
       },
       "src/lib.rs [\"001-parse\"]\n",
       {},
       [](const EndsRepo& r) {
         r.write({{".derived/codebase-index/by-spec/001-parse.json", "{"}});
       }},
      {"a base spec that cannot be read owns nothing there",
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kEditedParse},
                  {"specs/001-parse/spec.md", symbol_spec("001-parse", "core::parse")}});
       },
       "pass",
       {},
       [](const EndsRepo& r) {
         r.write({{".derived/codebase-index/by-spec/001-parse.json", "{"},
                  {"specs/001-parse/spec.md", "---\nid: 001-parse\n"}});
       },
       {}},
      {"the policy's own path settings",
       [](const EndsRepo& r) {
         r.write({{"brackwell.toml", "[layout]\nstate_dir = \"src\"\n"},
                  {"src/file.rs", "pub fn f() { () }\n"}});
       },
       "src/file.rs [\"003-file\"]\n"},
  };
  for (const EndsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EndsRepo r;
    r.write(ends_crate());
    if (c.index_base) {
      ASSERT_EQ(r.run({"compile"}).status, 0);
      ASSERT_EQ(r.run({"index"}).status, 0);
    } else {
      for (const char* spec : {"001-parse", "002-whole", "003-file"})
        fs::remove_all(r.repo.path() / "specs" / spec);
    }
    if (c.base) c.base(r);
    r.repo.commit_all("base");
    r.repo.git({"checkout", "-q", "-b", "change"});
    if (!c.index_base) r.write(ends_crate());
    c.change(r);
    r.commit("change");
    if (c.uncommitted) c.uncommitted(r);
    EXPECT_EQ(r.judge(c.args), c.verdict);
    if (!c.text.empty()) {
      CliOutput text = r.run({"couple", "--base", "main"});
      EXPECT_NE((text.out + text.err).find(c.text), std::string::npos) << text.out << text.err;
    }
  }
}

// Two commits of a submodule's repository, tagged v1 and v2.
void tag_vendor_commits(const GitRepo& vendor) {
  vendor.write("v.rs", "pub fn v() {}\n");
  vendor.commit_all("v1");
  vendor.git({"tag", "v1"});
  vendor.write("v.rs", "pub fn v() {}\npub fn w() {}\n");
  vendor.commit_all("v2");
  vendor.git({"tag", "v2"});
}

// The base holds vendor's commit v1 at vendor/lib and a spec 005-vendor
// that claims `claim`; "change" moves the submodule to v2, which stays
// checked out.
void bump_submodule(const EndsRepo& r, const GitRepo& vendor, const std::string& claim,
                    bool author) {
  const std::string spec = index_spec("005-vendor", "establishes: [" + claim + "]\n", "draft");
  r.write(ends_crate());
  r.write({{"vendor/other.rs", "pub fn o() {}\n"}, {"specs/005-vendor/spec.md", spec}});
  r.repo.git({"-c", "protocol.file.allow=always", "submodule", "-q", "add", vendor.path().string(),
              "vendor/lib"});
  r.repo.git({"-C", "vendor/lib", "checkout", "-q", "v1"});
  r.commit("base");
  r.repo.git({"checkout", "-q", "-b", "change"});
  r.repo.git({"-C", "vendor/lib", "checkout", "-q", "v2"});
  if (author) r.write({{"specs/005-vendor/spec.md", spec + "\nMore.\n"}});
  r.commit("bump");
}

// Each spec `verify --affected-by main` selects, with its rule.
std::string affected_rules(const EndsRepo& r, const std::string& head = "HEAD") {
  CliOutput plan = r.run({"verify", "--affected-by", "main", "--head", head, "--plan", "--json"});
  if (plan.status != 0) return "exit " + std::to_string(plan.status) + ": " + plan.err;
  std::string rules;
  const nlohmann::json document = nlohmann::json::parse(plan.out);
  for (const auto& selected : document["selected"])
    rules += selected["id"].get<std::string>() + " " + selected["rule"].get<std::string>() + "\n";
  return rules;
}

// A submodule's commit moved on, under or above a claimed path changes the
// claim, judged from its tree entry: the same from the checkout and from
// another checkout, whose written-out head holds none of the submodule's
// files.
TEST(CoupleEndsE2e, ASubmoduleCommitChangesTheClaimsThatReachIt) {
  GitRepo vendor;
  tag_vendor_commits(vendor);
  struct SubmoduleCase {
    std::string name;
    std::string claim;
    std::string verdict;
    bool author = false;
  };
  const std::string owned = "vendor/lib [\"005-vendor\"]\n";
  const std::vector<SubmoduleCase> cases = {
      {"a claim inside the submodule's directory", "vendor/lib/v.rs", owned},
      {"a claim on the submodule's path", "vendor/lib", owned},
      {"a claim above it", "vendor", owned},
      {"a claim beside it", "vendor/other.rs", "pass"},
      {"with an authoring edit to the claim's spec", "vendor/lib/v.rs", "pass", true},
  };
  for (const SubmoduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EndsRepo r;
    bump_submodule(r, vendor, c.claim, c.author);
    EXPECT_EQ(r.judge(), c.verdict);
    // Nothing of the submodule is left to read but its tree entry.
    r.repo.git({"checkout", "-q", "main"});
    r.repo.git({"submodule", "deinit", "-q", "-f", "vendor/lib"});
    EXPECT_EQ(r.judge({"--head", "change"}), c.verdict);
  }
}

// A path list has no hunks: each path is judged whole, against the merge
// base's owners as well once a -Since: clause reads the history.
TEST(CoupleEndsE2e, APathListIsJudgedWhole) {
  EndsRepo r;
  r.write(ends_crate());
  r.commit("base");
  r.repo.git({"checkout", "-q", "-b", "change"});
  r.write({{"src/lib.rs", kEditedParse},
           {"specs/004-mine/spec.md", symbol_spec("004-mine", "core::parse")}});
  r.commit("change");
  r.repo.write("paths.txt", "src/lib.rs\nspecs/004-mine/spec.md\n");
  const std::string list = (r.repo.path() / "paths.txt").string();
  // The head alone: 004-mine owns parse there and its spec.md is listed.
  EXPECT_EQ(r.judge({"--paths-from", list}), "pass");
  const std::string base = r.repo.git({"rev-parse", "main"});
  r.repo.write("body.md",
               "Spec-Drift-Waiver: elsewhere\nSpec-Drift-Waiver-Paths: nowhere/\n"
               "Spec-Drift-Waiver-Since: " +
                   base.substr(0, 12) + "\n");
  EXPECT_EQ(r.judge({"--paths-from", list, "--pr-body", (r.repo.path() / "body.md").string()}),
            "src/lib.rs [\"001-parse\"]\n");
}

// verify --affected-by selects the specs that own a changed line at either
// end, after the other rules, following links and submodules as couple does.
TEST(CoupleEndsE2e, AffectedSpecsIncludeTheOwnersOfChangedLines) {
  struct AffectedCase {
    std::string name;
    Step base;  // before the base is committed
    Step change;
    std::string selected;
  };
  auto plain = [](const EndsRepo&) {};
  const std::vector<AffectedCase> cases = {
      {"a deleted symbol and an edited claimed file", plain,
       [](const EndsRepo& r) {
         r.write({{"src/lib.rs", kLib}, {"src/file.rs", "pub fn f() { () }\n"}});
       },
       "001-parse owns-changed-line\n003-file owns-changed-line\n"},
      {"the target of a claimed link",
       [](const EndsRepo& r) {
         r.write({{"src/copy.rs", "pub fn f() {}\n"}});
         r.link("src/file.rs", "copy.rs");
       },
       [](const EndsRepo& r) {
         r.write({{"src/copy.rs", "pub fn f() { () }\n"}});
       },
       "003-file owns-changed-line\n"},
      {"a claimed file replaced by a link to an edited copy", plain,
       [](const EndsRepo& r) {
         r.write({{"src/copy.rs", "pub fn f() { () }\n"}});
         r.link("src/file.rs", "copy.rs");
       },
       "003-file owns-changed-line\n"},
      {"a file below a claimed path's linked directory",
       [](const EndsRepo& r) {
         r.write({{"real/x.rs", "pub fn x() {}\n"},
                  {"specs/006-linked/spec.md",
                   index_spec("006-linked", "establishes: [alias/x.rs]\n", "draft")}});
         fs::create_directory_symlink("real", r.repo.path() / "alias");
       },
       [](const EndsRepo& r) {
         r.write({{"real/x.rs", "pub fn x() { () }\n"}});
       },
       "006-linked owns-changed-line\n"},
  };
  for (const AffectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EndsRepo r;
    r.write(ends_crate());
    c.base(r);
    r.commit("base");
    r.repo.git({"checkout", "-q", "-b", "change"});
    c.change(r);
    r.commit("change");
    EXPECT_EQ(affected_rules(r), c.selected);
  }
}

// A submodule's commit selects the specs whose claims reach it.
TEST(CoupleEndsE2e, AffectedSpecsIncludeTheClaimsASubmoduleCommitReaches) {
  GitRepo vendor;
  tag_vendor_commits(vendor);
  for (const std::string claim : {"vendor/lib/v.rs", "vendor/lib", "vendor"}) {
    SCOPED_TRACE(claim);
    EndsRepo r;
    bump_submodule(r, vendor, claim, false);
    r.repo.git({"checkout", "-q", "main"});
    EXPECT_EQ(affected_rules(r, "change"), "005-vendor owns-changed-line\n");
  }
}

}  // namespace
}  // namespace brackwell::testing
