// The merge base's owners are what its own tree says, computed on every
// run: a base whose committed index or registry is stale, missing or
// unreadable, or whose corpus does not compile, still names the spec that
// owns a changed line, and the change passes only with that spec's edit.
// verify --affected-by selects the same owner; delta still refuses a stale
// base. One repository per row.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/couple_verdict.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
// Named, since the e2e sources are built as one unit.
namespace base_owners {

namespace fs = std::filesystem;

class BaseRepo {
 public:
  GitRepo repo;
  void write(const Files& files) const {
    for (const auto& [path, content] : files) repo.write(path, content);
  }
  void remove(const std::string& path) const { fs::remove_all(repo.path() / path); }
  CliOutput run(std::vector<std::string> args) const { return run_in_repo(repo, std::move(args)); }
  void compile() const { ASSERT_EQ(run({"compile"}).status, 0); }
  void index() const {
    CliOutput index = run({"index"});
    ASSERT_EQ(index.status, 0) << index.err;
  }
  std::string judge() const {
    return describe_couple_verdict(run({"couple", "--base", "main", "--json"}));
  }
  std::string affected() const {
    CliOutput plan = run({"verify", "--affected-by", "main", "--plan", "--json"});
    if (plan.status != 0) return "exit " + std::to_string(plan.status) + ": " + plan.err;
    std::string rules;
    const nlohmann::json document = nlohmann::json::parse(plan.out);
    for (const auto& selected : document["selected"])
      rules += selected["id"].get<std::string>() + " " + selected["rule"].get<std::string>() + "\n";
    return rules;
  }
};

std::string claims(const std::string& id, const std::string& symbol,
                   const std::string& extra = "") {
  return index_spec(id, "establishes:\n  - {kind: symbol, id: " + symbol + "}\n" + extra, "draft");
}

std::string plain(const std::string& id) {
  return index_spec(id, "establishes: [src/" + id.substr(4) + ".rs]\n", "draft");
}

const std::string kLib = "pub mod other;\n\npub struct EntryId;\n\npub fn entry() -> EntryId {\n";
const std::string kBody = "    EntryId\n}\n";
const std::string kEdited = "    EntryId {}\n}\n";

// 001-ledger owns core::entry; 003-take and 004-side own files of their own.
Files crate() {
  return {
      {"Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
      {"src/lib.rs", kLib + kBody},
      {"src/other.rs", "pub fn o() {}\n"},
      {"src/take.rs", "pub fn t() {}\n"},
      {"src/side.rs", "pub fn s() {}\n"},
      {"specs/001-ledger/spec.md", claims("001-ledger", "core::entry")},
      {"specs/003-take/spec.md", plain("003-take")},
      {"specs/004-side/spec.md", plain("004-side")},
  };
}

using Step = std::function<void(const BaseRepo&)>;

// A sentence added to a spec's text, its frontmatter unchanged.
void add_sentence(const BaseRepo& r, const std::string& id, const std::string& text) {
  r.write({{"specs/" + id + "/spec.md", text + "\nOne more sentence.\n"}});
}

struct BaseCase {
  std::string name;
  Step base;    // on main, after the crate is written; committed as the base
  Step change;  // on "change", with the claimed symbol edited; compiled, indexed, committed
};

TEST(CoupleBaseOwnersE2e, TheBaseOwnerIsNamedWhateverTheBaseCommitted) {
  const std::vector<BaseCase> cases = {
      {"a stale index at the base",
       [](const BaseRepo& r) {
         // An earlier commit handed the symbol to 003; the base moves it
         // back in its texts and registry, leaving the index as it was.
         r.write({{"specs/001-ledger/spec.md", plain("001-ledger")},
                  {"specs/003-take/spec.md", claims("003-take", "core::entry")}});
         r.compile();
         r.index();
         r.write(crate());
         r.compile();
       },
       [](const BaseRepo& r) { add_sentence(r, "003-take", plain("003-take")); }},
      {"a base with specs and no committed index",
       [](const BaseRepo& r) {
         r.compile();
         r.index();
         r.remove(".derived/codebase-index");
       },
       [](const BaseRepo& r) {
         r.write({{"specs/005-mine/spec.md", claims("005-mine", "core::entry")}});
       }},
      {"a base whose derived directory was deleted",
       [](const BaseRepo& r) { r.remove(".derived"); },
       [](const BaseRepo& r) {
         r.write({{"specs/005-mine/spec.md", claims("005-mine", "core::entry")}});
       }},
      {"a base corpus that neither reads nor compiles",
       [](const BaseRepo& r) {
         r.compile();
         r.index();
         r.write({{".derived/codebase-index/inputs.json", "garbage"},
                  {"specs/004-side/spec.md",
                   index_spec("004-side", "establishes: [src/side.rs]\n", "bogus")}});
       },
       [](const BaseRepo& r) {
         r.write({{"specs/004-side/spec.md", plain("004-side")},
                  {"specs/005-mine/spec.md", claims("005-mine", "core::entry")}});
       }},
      {"a base spec with a missing summary still owns what it claims",
       [](const BaseRepo& r) {
         r.compile();
         r.index();
         r.write({{"specs/001-ledger/spec.md",
                   "---\nid: 001-ledger\ntitle: T\nstatus: draft\ncreated: 2026-01-01\n"
                   "establishes:\n  - {kind: symbol, id: core::entry}\n---\n# T\n"}});
       },
       [](const BaseRepo& r) {
         r.write({{"specs/005-mine/spec.md", claims("005-mine", "core::entry")}});
       }},
      {"a stale registry beside a fresh index",
       [](const BaseRepo& r) {
         // The registry was compiled while 003 wholly superseded 001.
         r.write({{"specs/003-take/spec.md",
                   index_spec("003-take", "establishes: [src/take.rs]\nsupersedes: [001-ledger]\n",
                              "draft")}});
         r.compile();
         r.write(crate());
         r.index();
       },
       [](const BaseRepo& r) { add_sentence(r, "003-take", plain("003-take")); }},
      {"a base index holding a claim its texts dropped",
       [](const BaseRepo& r) {
         r.write(
             {{"specs/003-take/spec.md",
               index_spec("003-take",
                          "establishes:\n  - src/take.rs\n  - {kind: symbol, id: core::entry}\n",
                          "draft")}});
         r.compile();
         r.index();
         r.write(crate());
         r.compile();
       },
       [](const BaseRepo& r) { add_sentence(r, "003-take", plain("003-take")); }},
  };
  for (const BaseCase& c : cases) {
    for (const bool owner_edit : {false, true}) {
      SCOPED_TRACE(c.name + (owner_edit ? ", with the owner's edit" : ""));
      BaseRepo r;
      r.write(crate());
      c.base(r);
      r.repo.commit_all("base");
      r.repo.git({"checkout", "-q", "-b", "change"});
      r.write({{"src/lib.rs", kLib + kEdited}});
      c.change(r);
      if (owner_edit) add_sentence(r, "001-ledger", claims("001-ledger", "core::entry"));
      // A head that keeps the base's broken spec does not compile; its
      // index still reads.
      r.run({"compile"});
      r.index();
      r.repo.commit_all("change");
      EXPECT_EQ(r.judge(), owner_edit ? "pass" : "src/lib.rs [\"001-ledger\"]\n");
      // Its edit selects the owner first, as a changed spec.
      const std::string selected =
          owner_edit ? "001-ledger changed-spec\n" : "001-ledger owns-changed-line\n";
      const std::string affected = r.affected();
      EXPECT_NE(affected.find(selected), std::string::npos) << affected;
    }
  }
}

// A spec whose claims cannot be read owns nothing at the base; unreadable
// at both ends, it owns nothing at either, and the change that adopts the
// tool has no base owners at all.
TEST(CoupleBaseOwnersE2e, NoBaseOwnerWhereTheBaseSaysNone) {
  const std::vector<BaseCase> cases = {
      {"claims that cannot be read at either end",
       [](const BaseRepo& r) {
         r.write({{"specs/001-ledger/spec.md",
                   index_spec("001-ledger", "establishes: {kind: 7\n", "draft")}});
       },
       [](const BaseRepo&) {}},
      {"a base with no spec", [](const BaseRepo& r) { r.remove("specs"); },
       [](const BaseRepo& r) {
         r.write(crate());
         r.remove("specs/001-ledger");
       }},
      {"a base with an empty specs directory",
       [](const BaseRepo& r) {
         r.remove("specs");
         r.write({{"specs/README.txt", "later\n"}});
       },
       [](const BaseRepo& r) {
         r.write(crate());
         r.remove("specs/001-ledger");
       }},
  };
  for (const BaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    BaseRepo r;
    r.write(crate());
    c.base(r);
    r.repo.commit_all("base");
    r.repo.git({"checkout", "-q", "-b", "change"});
    r.write({{"src/lib.rs", kLib + kEdited}});
    c.change(r);
    r.run({"compile"});
    r.index();
    r.repo.commit_all("change");
    EXPECT_EQ(r.judge(), "pass");
  }
}

// delta classifies under the merge base's committed index, so a stale one
// is refused there, where couple computes the base's owners afresh.
TEST(CoupleBaseOwnersE2e, DeltaStillRefusesAStaleBase) {
  BaseRepo r;
  r.write(crate());
  r.write({{"specs/001-ledger/spec.md", plain("001-ledger")},
           {"specs/003-take/spec.md", claims("003-take", "core::entry")}});
  r.compile();
  r.index();
  r.write(crate());
  r.compile();
  r.repo.commit_all("base");
  r.repo.git({"checkout", "-q", "-b", "change"});
  r.write({{"src/lib.rs", kLib + kEdited}});
  r.index();
  r.repo.commit_all("change");
  CliOutput delta = r.run({"delta", "--base", "main"});
  EXPECT_NE(delta.status, 0) << delta.out;
  EXPECT_NE(delta.err.find("stale"), std::string::npos) << delta.err;
  EXPECT_EQ(r.judge(), "src/lib.rs [\"001-ledger\"]\n");
}

// Run from a dirty checkout, couple judges HEAD's commit and says so first,
// on standard output when it passes and on standard error when it fails;
// the JSON verdict is unchanged.
TEST(CoupleBaseOwnersE2e, UncommittedWorkIsNamedAsNotJudged) {
  struct Case {
    std::string name;
    Step uncommitted;
    bool drift;
    bool said;
  };
  const std::vector<Case> cases = {
      {"an edited spec left uncommitted",
       [](const BaseRepo& r) {
         add_sentence(r, "001-ledger", claims("001-ledger", "core::entry"));
       },
       true, true},
      {"a new spec.md git does not ignore",
       [](const BaseRepo& r) {
         r.write({{"specs/006-new/spec.md", claims("006-new", "core::entry")}});
       },
       true, true},
      {"a clean tree", [](const BaseRepo&) {}, true, false},
      {"an ignored file only",
       [](const BaseRepo& r) {
         r.write({{"scratch.log", "x\n"}});
       },
       true, false},
      {"a passing change with an uncommitted edit",
       [](const BaseRepo& r) {
         r.write({{"notes.txt", "draft\n"}});
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseRepo r;
    r.write(crate());
    r.write({{".gitignore", "*.log\n"}});
    r.compile();
    r.index();
    r.repo.commit_all("base");
    r.repo.git({"checkout", "-q", "-b", "change"});
    r.write({{c.drift ? "src/lib.rs" : "src/other.rs",
              c.drift ? kLib + kEdited : "pub fn o() { () }\n"}});
    r.index();
    const std::string head = r.repo.commit_all("change");
    c.uncommitted(r);
    CliOutput text = r.run({"couple", "--base", "main"});
    EXPECT_EQ(text.status, c.drift ? 1 : 0) << text.out << text.err;
    const std::string& first = c.drift ? text.err : text.out;
    const std::string line = "brackwell couple: judged HEAD's commit " + head +
                             "; the uncommitted changes in the working tree were not judged "
                             "(pass --include-uncommitted to judge them).\n";
    if (c.said) {
      EXPECT_TRUE(first.starts_with(line)) << first;
    } else {
      EXPECT_EQ((text.out + text.err).find("uncommitted changes"), std::string::npos)
          << text.out << text.err;
    }
    CliOutput json = r.run({"couple", "--base", "main", "--json"});
    EXPECT_EQ(json.out.find("uncommitted"), std::string::npos) << json.out;
  }
}

}  // namespace base_owners
}  // namespace brackwell::testing
