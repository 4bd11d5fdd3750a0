// Text that an include brings into a claimed Rust item is the item's: a
// change to the included file alone needs an edit of the claiming spec,
// `verify --affected-by` selects that spec, `index owner` names it and
// `delta` does not call the file unowned. Where the included file cannot be
// followed, the claim covers the crate's source directory.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/couple_verdict.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

class CoupleIncludedTextE2e : public RepoTest {
 protected:
  void index_and_commit(const std::string& message) {
    ASSERT_EQ(run({"compile"}).status, 0) << message;
    CliOutput index = run({"index"});
    ASSERT_EQ(index.status, 0) << message << ": " << index.err;
    repo.commit_all(message);
  }
  std::string couple(const std::string& base) {
    return describe_couple_verdict(run({"couple", "--base", base, "--json"}));
  }
  // Each selected spec with its rule, or the failure.
  std::string affected(const std::string& base) {
    CliOutput plan = run({"verify", "--affected-by", base, "--plan", "--json"});
    if (plan.status != 0) return "exit " + std::to_string(plan.status) + ": " + plan.err;
    std::string rules;
    const nlohmann::json document = nlohmann::json::parse(plan.out);
    for (const auto& selected : document["selected"])
      rules += selected["id"].get<std::string>() + " " + selected["rule"].get<std::string>() + "\n";
    return rules;
  }
  // The classes delta gives the path, or the failure.
  std::string delta_classes(const std::string& base, const std::string& path) {
    CliOutput out = run({"delta", "--base", base, "--head", "HEAD", "--json"});
    if (out.status != 0) return "exit " + std::to_string(out.status) + ": " + out.err;
    const nlohmann::json verdict = nlohmann::json::parse(out.out);
    for (const auto& change : verdict["report"]["changes"])
      if (change["path"] == path) return change["classes"].dump();
    return "no change for " + path;
  }
};

std::string ledger_spec(const std::string& symbol) {
  return index_spec(
      "002-ledger",
      "implementation: complete\nestablishes:\n  - {kind: symbol, id: " + symbol + "}\n");
}

const char* const kLedgerCargo = "[package]\nname = \"core\"\nversion = \"0.1.0\"\n";

TEST_F(CoupleIncludedTextE2e, AnEditOfIncludedTextNeedsTheItemsSpec) {
  struct Case {
    const char* what;
    std::string symbol;
    Files base;
    Files change;
    std::string path;  // the changed path that needs the spec
  };
  const std::vector<Case> cases{
      {"a claimed function whose body is an include!",
       "core::balance_of",
       {{"src/lib.rs",
         "pub fn balance_of(id: u32) -> u64 {\n    include!(\"balance_body.rs\")\n}\n"},
        {"src/balance_body.rs", "id as u64 * 2\n"}},
       {{"src/balance_body.rs", "id as u64 * 3\n"}},
       "src/balance_body.rs"},
      {"a claimed const holding a data file's text",
       "core::RATES",
       {{"src/lib.rs", "pub const RATES: &str = include_str!(\"../data/rates.csv\");\n"},
        {"data/rates.csv", "eur,1\n"}},
       {{"data/rates.csv", "eur,2\n"}},
       "data/rates.csv"},
      {"a claimed method of a type",
       "core::Ledger::balance",
       {{"src/lib.rs",
         "pub struct Ledger;\nimpl Ledger {\n    pub fn balance(&self) -> u64 {\n"
         "        include!(\"ledger/balance.rs\")\n    }\n}\n"},
        {"src/ledger/balance.rs", "7\n"}},
       {{"src/ledger/balance.rs", "8\n"}},
       "src/ledger/balance.rs"},
      {"an include inside an included file",
       "core::total",
       {{"src/lib.rs", "pub fn total() -> u32 {\n    include!(\"parts/total.rs\")\n}\n"},
        {"src/parts/total.rs", "include!(\"sum.rs\")\n"},
        {"src/parts/sum.rs", "1 + 2\n"}},
       {{"src/parts/sum.rs", "1 + 3\n"}},
       "src/parts/sum.rs"},
      {"an include cycle",
       "core::spin",
       {{"src/lib.rs", "pub fn spin() -> u32 {\n    include!(\"a.rs\")\n}\n"},
        {"src/a.rs", "include!(\"b.rs\")\n"},
        {"src/b.rs", "include!(\"a.rs\")\n"}},
       {{"src/b.rs", "include!(\"a.rs\") + 1\n"}},
       "src/b.rs"},
      {"a missing target covers the crate's sources",
       "core::generated",
       {{"src/lib.rs", "pub fn generated() -> u32 {\n    include!(\"generated.rs\")\n}\n"}},
       {{"src/extra.rs", "pub fn extra() {}\n"}},
       "src/extra.rs"},
  };
  int branch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(++branch);
    repo.git({"checkout", "-q", "--orphan", name});
    repo.git({"rm", "-rfq", "--ignore-unmatch", "."});
    write(c.base);
    write({{"Cargo.toml", kLedgerCargo}, {"specs/002-ledger/spec.md", ledger_spec(c.symbol)}});
    index_and_commit("base");

    repo.git({"checkout", "-q", "-b", name + "-change"});
    write(c.change);
    index_and_commit("change");
    EXPECT_EQ(couple(name), c.path + " [\"002-ledger\"]\n");
    EXPECT_EQ(affected(name), "002-ledger owns-changed-line\n");
    EXPECT_EQ(delta_classes(name, c.path), "[\"implementation\"]");
    const std::string owner = run({"index", "owner", c.path}).out;
    EXPECT_NE(owner.find("002-ledger  unit"), std::string::npos) << owner;

    repo.git({"checkout", "-q", "-b", name + "-authored", name});
    write(c.change);
    repo.write("specs/002-ledger/spec.md", ledger_spec(c.symbol) + "More.\n");
    index_and_commit("change with its spec");
    EXPECT_EQ(couple(name), "pass");
    EXPECT_EQ(affected(name), "002-ledger changed-spec\n");
  }
}

// The file that includes is the same at both ends, but what it reaches is
// not: the base's owners come from the base's included text, so a file the
// base reached through a nested include is still the base owner's when the
// head stops reaching it.
TEST_F(CoupleIncludedTextE2e, TheBaseReachesWhatItsOwnIncludesName) {
  write({{"Cargo.toml", kLedgerCargo},
         {"src/lib.rs", "pub fn total() -> u32 {\n    include!(\"parts/total.rs\")\n}\n"},
         {"src/parts/total.rs", "include!(\"sum.rs\")\n"},
         {"src/parts/sum.rs", "1 + 2\n"},
         {"specs/002-ledger/spec.md", ledger_spec("core::total")}});
  index_and_commit("base");
  repo.git({"branch", "base"});
  write({{"src/parts/total.rs", "3\n"}, {"src/parts/sum.rs", "1 + 3\n"}});
  index_and_commit("change");
  EXPECT_EQ(couple("base"),
            "src/parts/sum.rs [\"002-ledger\"]\nsrc/parts/total.rs [\"002-ledger\"]\n");
}

// The included file is part of what the index proves and counts: editing it
// alone leaves the committed index stale, and it is a claimed source file.
// A target that cannot be followed says why the claim grew.
TEST_F(CoupleIncludedTextE2e, TheIndexCoversTheIncludedFile) {
  const std::string lib =
      "pub fn balance_of(id: u32) -> u64 {\n    include!(\"balance_body.rs\")\n}\n";
  write({{"Cargo.toml", kLedgerCargo},
         {"src/lib.rs", lib},
         {"src/balance_body.rs", "id as u64\n"},
         {"specs/002-ledger/spec.md", ledger_spec("core::balance_of")}});
  index_and_commit("base");
  EXPECT_EQ(run({"index", "check"}).status, 0);
  const std::string coverage = run({"index", "coverage"}).out;
  EXPECT_TRUE(coverage.starts_with("coverage: 2/2 source files specifically claimed")) << coverage;
  repo.write("src/balance_body.rs", "id as u64 + 1\n");
  EXPECT_EQ(run({"index", "check"}).status, 1);

  write(
      {{"src/lib.rs", lib + "pub fn generated() -> u32 {\n    include!(concat!(env!(\"OUT_DIR\"), "
                            "\"/g.rs\"))\n}\n"},
       {"specs/002-ledger/spec.md",
        index_spec("002-ledger",
                   "implementation: complete\nestablishes:\n  - {kind: symbol, id: "
                   "core::balance_of}\n  - {kind: symbol, id: core::generated}\n")}});
  ASSERT_EQ(run({"compile"}).status, 0);
  CliOutput index = run({"index"});
  EXPECT_EQ(index.status, 0) << index.err;
  EXPECT_NE((index.out + index.err)
                .find("symbol unit 'core::generated' covers the whole directory src: an include"),
            std::string::npos)
      << index.out << index.err;
}

}  // namespace
}  // namespace brackwell::testing
