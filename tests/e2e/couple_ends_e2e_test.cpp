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
  // The violated paths and owners, "pass" with the text on exit 0, or the failure.
  std::string judge(std::vector<std::string> args = {}) const {
    std::vector<std::string> couple = {"couple", "--base", "main", "--json"};
    couple.insert(couple.end(), args.begin(), args.end());
    CliOutput out = run(couple);
    if (out.status == 0) return "pass";
    if (out.status != 1) return "exit " + std::to_string(out.status) + ": " + out.out + out.err;
    std::string owners;
    const nlohmann::json verdict = nlohmann::json::parse(out.out);
    for (const auto& violation : verdict["report"]["violations"])
      owners += violation["path"].get<std::string>() + " " + violation["owners"].dump() + "\n";
    return owners;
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

struct EndsCase {
  std::string name;
  std::function<void(const EndsRepo&)> change;  // committed on "change" unless it commits itself
  std::string verdict;
  std::vector<std::string> args = {};
};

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
    r.commit("base");
    r.repo.git({"checkout", "-q", "-b", "change"});
    c.change(r);
    r.commit("change");
    EXPECT_EQ(r.judge(c.args), c.verdict);
  }
}

}  // namespace
}  // namespace brackwell::testing
