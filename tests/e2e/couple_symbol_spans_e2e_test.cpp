// The lines and files a claimed symbol or module stands for, as couple
// judges a change to them: a TypeScript symbol's overloads and declaration
// merges, and the files Rust's `mod` declarations make a module's source.
// Each change fails without an edit of the claiming spec and passes with one.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

// Drives `couple` over real commits. Each commit carries a registry and index rebuilt from its own
// tree, so a verdict reflects the claims and spans of both ends and not a stale derived tree.
class CoupleSymbolSpansE2e : public RepoTest {
 protected:
  void index_and_commit(const std::string& message) {
    // ASSERT leaves only this helper, which must therefore return void; the tree stays uncommitted
    // when a rebuild fails.
    ASSERT_EQ(run({"compile"}).status, 0);
    ASSERT_EQ(run({"index"}).status, 0);
    repo.commit_all(message);
  }
  // Each C-001 violation as "path [owners]", or how couple ended otherwise.
  std::string violations(const std::string& base) {
    CliOutput out = run({"couple", "--base", base, "--json"});
    if (out.status == 0) return "pass";
    // Exit 1 is the one status whose report is parsed. Other statuses come back as text with both
    // streams, so a crash or refusal shows up in the failed comparison and not as a JSON parse
    // error.
    if (out.status != 1) return "exit " + std::to_string(out.status) + ": " + out.out + out.err;
    std::string found;
    const nlohmann::json verdict = nlohmann::json::parse(out.out);
    // The violation's own code leads each line and the owners stay a JSON array, which is why
    // expected strings read like `C-001 src/fast.rs ["001-claim"]`.
    for (const auto& violation : verdict["report"]["violations"])
      found += violation["code"].get<std::string>() + " " + violation["path"].get<std::string>() +
               " " + violation["owners"].dump() + "\n";
    return found;
  }
};

// Builds a spec with a single claim, so an owner reported by `couple` can come from nowhere else.
// For example, "module" and "core::entry" give the entry `{kind: module, id: core::entry}`.
std::string claiming(const std::string& kind, const std::string& id) {
  return index_spec("001-claim", "implementation: complete\nestablishes:\n  - {kind: " + kind +
                                     ", id: " + id + "}\n");
}

// The package name is the first segment of the claimed ids: `core` here gives `core::entry::run`.
const char* const kCargo = "[package]\nname = \"core\"\nversion = \"0.1.0\"\n";
// TypeScript ids also carry the file path without its extension, so `parse` in src/parse.ts of
// package `web` is `web::src::parse::parse`.
const char* const kNpm = "{\"name\": \"web\", \"version\": \"1.0.0\"}\n";

TEST_F(CoupleSymbolSpansE2e, AChangeToEveryLineOrFileOfAClaimNeedsTheSpec) {
  struct Case {
    const char* what;
    Files base;
    Files change;
    std::string violations;  // without a spec edit
  };
  // The edits avoid the obvious line or file of the claim. The first alters one overload signature
  // and leaves the body alone, the merges add lines below the closing brace, and the last edits
  // src/tables.rs while the claimed module's own src/gen.rs stays the same.
  const std::vector<Case> cases{
      {"an overload signature of a claimed function",
       {{"package.json", kNpm},
        {"src/parse.ts",
         "export function parse(a: string): number;\nexport function parse(a: number): number;\n"
         "export function parse(a: any) {\n  return 1;\n}\n"},
        {"specs/001-claim/spec.md", claiming("symbol", "web::src::parse::parse")}},
       {{"src/parse.ts",
         "export function parse(a: string, strict: boolean): number;\n"
         "export function parse(a: number): number;\n"
         "export function parse(a: any) {\n  return 1;\n}\n"}},
       "C-001 src/parse.ts [\"001-claim\"]\n"},
      {"a namespace merged with a claimed function",
       {{"package.json", kNpm},
        {"src/build.ts", "export function build() {\n  return 1;\n}\n"},
        {"specs/001-claim/spec.md", claiming("symbol", "web::src::build::build")}},
       {{"src/build.ts",
         "export function build() {\n  return 1;\n}\n\nexport namespace build {\n"
         "  export const mode = \"fast\";\n}\n"}},
       "C-001 src/build.ts [\"001-claim\"]\n"},
      {"an interface merged with a claimed class",
       {{"package.json", kNpm},
        {"src/store.ts", "export class Store {\n  size = 0;\n}\n"},
        {"specs/001-claim/spec.md", claiming("symbol", "web::src::store::Store")}},
       {{"src/store.ts",
         "export class Store {\n  size = 0;\n}\n\nexport interface Store {\n  drop(): void;\n}\n"}},
       "C-001 src/store.ts [\"001-claim\"]\n"},
      {"a claimed module pointed at new code by #[path]",
       {{"Cargo.toml", kCargo},
        {"src/lib.rs", "pub mod entry;\n"},
        {"src/entry.rs", "pub fn run() {}\n"},
        {"specs/001-claim/spec.md", claiming("module", "core::entry")}},
       {{"src/lib.rs", "#[path = \"fast.rs\"]\npub mod entry;\n"},
        {"src/fast.rs", "pub fn run() { loop {} }\n"}},
       "C-001 src/fast.rs [\"001-claim\"]\n"},
      {"a claimed function replaced by an inline module in lib.rs",
       {{"Cargo.toml", kCargo},
        {"src/lib.rs", "pub mod entry;\n"},
        {"src/entry.rs", "pub fn run() {}\n"},
        {"specs/001-claim/spec.md", claiming("symbol", "core::entry::run")}},
       {{"src/lib.rs", "pub mod entry {\n    pub fn run() {\n        loop {}\n    }\n}\n"}},
       "C-001 src/lib.rs [\"001-claim\"]\n"},
      {"a #[cfg]-switched pair of mod lines",
       {{"Cargo.toml", kCargo},
        {"src/lib.rs", "pub mod imp;\n"},
        {"src/imp.rs", "pub fn open() {}\n"},
        {"specs/001-claim/spec.md", claiming("module", "core::imp")}},
       {{"src/lib.rs",
         "#[cfg(unix)]\n#[path = \"imp_unix.rs\"]\npub mod imp;\n#[cfg(not(unix))]\npub mod "
         "imp;\n"},
        {"src/imp_unix.rs", "pub fn open() { loop {} }\n"}},
       "C-001 src/imp_unix.rs [\"001-claim\"]\n"},
      {"a #[path] that is no literal covers the crate",
       {{"Cargo.toml", kCargo},
        {"src/lib.rs", "pub mod gen;\n"},
        {"src/gen.rs", "pub fn table() {}\n"},
        {"specs/001-claim/spec.md", claiming("module", "core::gen")}},
       {{"src/lib.rs", "#[path = concat!(env!(\"OUT_DIR\"), \"/gen.rs\")]\npub mod gen;\n"}},
       "C-001 src/lib.rs [\"001-claim\"]\n"},
      {"an edit of what a claimed module include!s",
       {{"Cargo.toml", kCargo},
        {"src/lib.rs", "pub mod gen;\nmod tables;\n"},
        {"src/gen.rs", "include!(\"tables.rs\");\n"},
        {"src/tables.rs", "pub const N: u8 = 1;\n"},
        {"specs/001-claim/spec.md", claiming("module", "core::gen")}},
       {{"src/tables.rs", "pub const N: u8 = 2;\n"}},
       "C-001 src/tables.rs [\"001-claim\"]\n"},
  };
  int branch = 0;
  for (const Case& c : cases) {
    const std::string name = "case" + std::to_string(++branch);
    // An orphan branch has no parent but keeps the previous case's files, so they are removed
    // before the new base is written. Otherwise a Rust case would still hold the package.json and
    // sources of a TypeScript one. `--ignore-unmatch` lets the removal succeed when nothing is
    // tracked.
    repo.git({"checkout", "-q", "--orphan", name});
    repo.git({"rm", "-rfq", "--ignore-unmatch", "."});
    write(c.base);
    index_and_commit("base");
    // The change goes on a branch of its own, so `case1` keeps pointing at the base commit and can
    // be passed to `--base`.
    repo.git({"checkout", "-q", "-b", name + "-change"});
    write(c.change);
    index_and_commit("change");
    // The whole text is compared, so an extra path fails too: the `fast.rs` case also edits
    // src/lib.rs, yet only src/fast.rs may be listed.
    EXPECT_EQ(violations(name), c.violations) << c.what;

    // Starts again from the base, not from the `-change` branch, so the same edit is judged with
    // the spec edit beside it.
    repo.git({"checkout", "-q", "-b", name + "-authored", name});
    write(c.change);
    // The added line is body text after the front matter. The claim itself is the same as in the
    // base, so the pass comes from the spec being edited and not from it giving up the code.
    repo.write("specs/001-claim/spec.md", repo.read("specs/001-claim/spec.md") + "More.\n");
    index_and_commit("change with its spec");
    EXPECT_EQ(violations(name), "pass") << c.what;
  }
}

}  // namespace
}  // namespace brackwell::testing
