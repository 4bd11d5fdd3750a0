#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/symbols/symbol_build.h"
#include "core/workspace/repo_paths.h"
#include "tests/support/e2e.h"
#include "tests/support/symbol_text.h"

namespace brackwell {
namespace {

using ::testing::Contains;
using testing::describe_symbol_tables;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;
using testing::TempDir;
namespace fs = std::filesystem;

PackageRecord package(const std::string& name, const std::string& path, PackageKind kind) {
  PackageRecord record;
  record.name = name;
  record.path = path;
  record.kind = kind;
  return record;
}

// Paths with a component among the names, below the root.
ExcludedPathTest excluding(const fs::path& root, std::vector<std::string> names) {
  return [root, names](const fs::path& path) {
    for (const std::string& component : collect_path_components(to_repo_relative(root, path)))
      if (std::find(names.begin(), names.end(), component) != names.end()) return true;
    return false;
  };
}

class SymbolBuild : public ::testing::Test {
 protected:
  TempDir repo;
  LayoutConfig layout;
  std::vector<std::string> exclusions = {"target", "node_modules"};

  std::vector<PackageSources> sources(const std::vector<PackageRecord>& packages) const {
    return collect_symbol_sources(repo.path(), packages, excluding(repo.path(), exclusions),
                                  layout);
  }
  SymbolTables build(const std::vector<PackageRecord>& packages, unsigned threads = 0) const {
    return build_symbol_tables(repo.path(), sources(packages), threads);
  }
  std::vector<std::string> lines(const std::vector<PackageRecord>& packages) const {
    return describe_symbol_tables(build(packages));
  }
};

TEST_F(SymbolBuild, CrateModulesFromFilePaths) {
  repo.write("crates/my-crate/src/lib.rs", "pub fn run() {\n}\n");
  repo.write("crates/my-crate/src/main.rs", "fn main() {}\n");
  repo.write("crates/my-crate/src/config.rs", "pub struct Loader;\n");
  repo.write("crates/my-crate/src/config/mod.rs", "pub fn load() {}\n");
  repo.write("crates/my-crate/src/bin/tool.rs", "");
  repo.write("crates/my-crate/src/bin/main.rs", "");
  repo.write("crates/my-crate/src/odd.rs.rs", "");
  repo.write("crates/my-crate/build.rs", "fn outside_src() {}\n");
  repo.write("crates/my-crate/src/target/gen.rs", "fn generated() {}\n");
  EXPECT_THAT(
      lines({package("my-crate", "crates/my-crate", PackageKind::RustLibBin)}),
      ElementsAre("symbol my_crate::config::Loader @ crates/my-crate/src/config.rs:1-1",
                  "symbol my_crate::config::load @ crates/my-crate/src/config/mod.rs:1-1",
                  "symbol my_crate::main @ crates/my-crate/src/main.rs:1-1",
                  "symbol my_crate::run @ crates/my-crate/src/lib.rs:1-2",
                  "module my_crate @ crates/my-crate/src/lib.rs",
                  "module my_crate @ crates/my-crate/src/main.rs",
                  "module my_crate::bin @ crates/my-crate/src/bin/main.rs",
                  "module my_crate::bin::tool @ crates/my-crate/src/bin/tool.rs",
                  "module my_crate::config @ crates/my-crate/src/config.rs",
                  "module my_crate::config @ crates/my-crate/src/config/mod.rs",
                  "module my_crate::odd @ crates/my-crate/src/odd.rs.rs", "scope my_crate",
                  "scope my_crate::bin", "scope my_crate::bin::tool", "scope my_crate::config",
                  "scope my_crate::config::Loader", "scope my_crate::odd"));
}

TEST_F(SymbolBuild, TheLibraryTableNamesTheCrateRootAndTheCrate) {
  struct Case {
    const char* lib;  // the manifest's [lib] table
    std::vector<std::pair<const char*, const char*>> files;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      // The root at the crate's top, its modules beside it.
      {"[lib]\npath = \"lib.rs\"\n",
       {{"lib.rs", "pub mod worker;\n"},
        {"worker.rs", "pub struct MainWorker {\n}\n"},
        {"src/stray.rs", ""}},
       {"symbol crate_x::worker @ x/lib.rs:1-1",
        "symbol crate_x::worker::MainWorker @ x/worker.rs:1-2", "module crate_x @ x/lib.rs",
        "module crate_x::src::stray @ x/src/stray.rs", "module crate_x::worker @ x/worker.rs",
        "scope crate_x", "scope crate_x::src::stray", "scope crate_x::worker",
        "scope crate_x::worker::MainWorker"}},
      // A root of another name is still the crate.
      {"[lib]\npath = \"./src/root.rs\"\n",
       {{"src/root.rs", "fn r() {}\n"}, {"src/other.rs", "fn o() {}\n"}, {"lib.rs", ""}},
       {"symbol crate_x::other::o @ x/src/other.rs:1-1", "symbol crate_x::r @ x/src/root.rs:1-1",
        "module crate_x @ x/src/root.rs", "module crate_x::other @ x/src/other.rs", "scope crate_x",
        "scope crate_x::other"}},
      // The name Rust code uses; src as before.
      {"[lib]\nname = \"renamed\"\n",
       {{"src/lib.rs", "fn f() {}\n"}},
       {"symbol renamed::f @ x/src/lib.rs:1-1", "module renamed @ x/src/lib.rs", "scope renamed"}},
      // A path leaving the package, or absolute, is ignored.
      {"[lib]\npath = \"../y/lib.rs\"\n",
       {{"src/lib.rs", ""}, {"../y/lib.rs", "fn outside() {}\n"}},
       {"module crate_x @ x/src/lib.rs", "scope crate_x"}},
      {"lib = { path = \"/abs/lib.rs\" }\n",
       {{"src/lib.rs", ""}},
       {"module crate_x @ x/src/lib.rs", "scope crate_x"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Each case in a directory of its own, the lines read as if it were x.
    const std::string top = "case" + std::to_string(i) + "/";
    repo.write(top + "x/Cargo.toml", std::string("[package]\nname = \"crate-x\"\n") + c.lib);
    for (const auto& [file, text] : c.files) repo.write(top + "x/" + file, text);
    std::vector<std::string> found = lines({package("crate-x", top + "x", PackageKind::RustLib)});
    for (std::string& line : found)
      if (size_t at = line.find(top); at != std::string::npos) line.erase(at, top.size());
    EXPECT_EQ(found, c.lines) << c.lib;
  }
}

TEST_F(SymbolBuild, AFileThatCannotBeReadGivesNothing) {
  repo.write("src/lib.rs", "fn f() {}");
  fs::create_symlink(repo.path() / "src/missing-target.rs", repo.path() / "src/gone.rs");
  EXPECT_THAT(lines({package("c", "", PackageKind::RustLib)}),
              ElementsAre("symbol c::f @ src/lib.rs:1-1", "module c @ src/lib.rs", "scope c"));
}

// rustc compiles the inline module and leaves src/a.rs out, unless a
// `#[cfg]` switches them: both are candidates for the ids they share.
TEST_F(SymbolBuild, InlineModuleItemsStandBesideTheFileItems) {
  repo.write("src/lib.rs", "mod a {\n  pub fn f() {}\n}\n");
  repo.write("src/a.rs", "pub fn f() {}\n");
  SymbolTables tables = build({package("my_crate", "", PackageKind::RustLib)});
  auto listed = [](std::span<const TableLocation> locations) {
    std::vector<ResolvedLocation> out;
    for (const TableLocation& location : locations) out.push_back(location.resolved());
    return out;
  };
  EXPECT_THAT(listed(tables.symbols.at("my_crate::a::f")),
              ElementsAre(ResolvedLocation{"src/a.rs", LineSpan{1, 1}},
                          ResolvedLocation{"src/lib.rs", LineSpan{2, 2}}));
  EXPECT_THAT(listed(tables.modules.at("my_crate::a")),
              ElementsAre(ResolvedLocation{"src/a.rs", std::nullopt},
                          ResolvedLocation{"src/lib.rs", LineSpan{1, 3}}));
}

// The files that `mod` declarations make a module's source, as rustc finds
// them; ids stay those of the module path. Every case is a crate at pkg.
TEST_F(SymbolBuild, ModulesFollowTheModDeclarations) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // below pkg/
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases{
      {"a literal #[path] adds the named file and reads it as the module",
       {{"src/lib.rs", "#[path = \"engine/fast.rs\"]\nmod entry;\n"},
        {"src/engine/fast.rs", "pub fn run() {}\nmod inner;\n"},
        {"src/engine/inner.rs", "pub fn deep() {}\n"},
        {"src/entry.rs", "pub fn run() {}\n"}},
       {"symbol my_crate::entry @ pkg/src/lib.rs:2-2",
        "symbol my_crate::entry::inner::deep @ pkg/src/engine/inner.rs:1-1",
        "symbol my_crate::entry::run @ pkg/src/engine/fast.rs:1-1",
        "symbol my_crate::entry::run @ pkg/src/entry.rs:1-1",
        "module my_crate::entry @ pkg/src/engine/fast.rs",
        "module my_crate::entry @ pkg/src/entry.rs",
        "module my_crate::entry::inner @ pkg/src/engine/inner.rs"},
       {"module my_crate::entry @ pkg"}},
      {"a raw literal leaving the source directory, and a #[path] in a non-mod-rs file",
       {{"src/lib.rs", "mod a;\n#[path = r\"../shared/x.rs\"]\npub mod x;\n"},
        {"src/a.rs", "#[path = \"sub/b.rs\"]\nmod b;\n"},
        {"src/sub/b.rs", "fn in_b() {}\n"},
        {"shared/x.rs", "pub struct X;\n"}},
       {"symbol my_crate::a::b::in_b @ pkg/src/sub/b.rs:1-1",
        "module my_crate::a::b @ pkg/src/sub/b.rs", "symbol my_crate::x::X @ pkg/shared/x.rs:1-1",
        "module my_crate::x @ pkg/shared/x.rs"},
       {}},
      {"a #[path] inside inline modules is relative to their directories",
       {{"src/lib.rs", "mod outer {\n  #[path = \"deep.rs\"]\n  mod inner;\n}\n"},
        {"src/a.rs", "mod b {\n  #[path = \"c.rs\"]\n  mod c;\n}\n"},
        {"src/outer/deep.rs", "fn d() {}\n"},
        {"src/a/b/c.rs", "fn e() {}\n"}},
       {"symbol my_crate::outer::inner::d @ pkg/src/outer/deep.rs:1-1",
        "module my_crate::outer::inner @ pkg/src/outer/deep.rs",
        "symbol my_crate::a::b::c::e @ pkg/src/a/b/c.rs:1-1"},
       {}},
      {"#[cfg] alternatives are all candidates, cfg_attr's path beside the default",
       {{"src/lib.rs",
         "#[cfg(unix)]\n#[path = \"os/unix.rs\"]\nmod imp;\n#[cfg(windows)]\n"
         "#[path = \"os/windows.rs\"]\nmod imp;\n#[cfg_attr(test, path = \"fake.rs\")]\nmod net;\n"
         "#[cfg(test)]\nmod store {\n  pub fn get() {}\n}\n#[cfg(not(test))]\nmod store;\n"},
        {"src/os/unix.rs", "pub fn open() {}\n"},
        {"src/os/windows.rs", "pub fn open() {}\n"},
        {"src/fake.rs", "pub fn send() {}\n"},
        {"src/net.rs", "pub fn send() {}\n"},
        {"src/store.rs", "pub fn get() {}\n"}},
       {"symbol my_crate::imp @ pkg/src/lib.rs:3-3", "symbol my_crate::imp @ pkg/src/lib.rs:6-6",
        "symbol my_crate::imp::open @ pkg/src/os/unix.rs:1-1",
        "symbol my_crate::imp::open @ pkg/src/os/windows.rs:1-1",
        "module my_crate::imp @ pkg/src/os/unix.rs", "module my_crate::imp @ pkg/src/os/windows.rs",
        "symbol my_crate::net::send @ pkg/src/fake.rs:1-1",
        "symbol my_crate::net::send @ pkg/src/net.rs:1-1",
        "symbol my_crate::store::get @ pkg/src/lib.rs:11-11",
        "symbol my_crate::store::get @ pkg/src/store.rs:1-1",
        "module my_crate::store @ pkg/src/lib.rs:10-12",
        "module my_crate::store @ pkg/src/store.rs"},
       {}},
      {"#[path] mod lines among a macro's tokens, as cfg_if! holds them",
       {{"src/lib.rs",
         "cfg_if::cfg_if! {\n  if #[cfg(unix)] {\n    #[path = \"linux.rs\"] mod imp;\n"
         "  } else {\n    #[path = \"other.rs\"]\n    pub mod imp;\n  }\n}\n"},
        {"src/linux.rs", "pub fn fill() {}\n"},
        {"src/other.rs", "pub fn fill() {}\n"}},
       {"symbol my_crate::imp::fill @ pkg/src/linux.rs:1-1",
        "symbol my_crate::imp::fill @ pkg/src/other.rs:1-1",
        "module my_crate::imp @ pkg/src/linux.rs", "module my_crate::imp @ pkg/src/other.rs"},
       {}},
      {"a #[path] that is no literal, absolute or outside the repository covers the crate",
       {{"src/lib.rs",
         "#[path = concat!(\"g\", \".rs\")]\nmod generated;\n#[path = \"/etc/x.rs\"]\nmod abs;\n"
         "#[path = \"../../../../out.rs\"]\nmod away;\n#[cfg_attr(x, path = env!(\"P\"))]\nmod "
         "sys;\n"},
        {"src/sys.rs", ""}},
       {"module my_crate::generated @ pkg", "module my_crate::abs @ pkg",
        "module my_crate::away @ pkg", "module my_crate::sys @ pkg",
        "module my_crate::sys @ pkg/src/sys.rs"},
       {}},
      {"include! covers the crate for the module it is in",
       {{"src/lib.rs", "mod gen {\n  include!(concat!(env!(\"OUT_DIR\"), \"/gen.rs\"));\n}\n"},
        {"src/util.rs", "std::include!(\"table.rs\");\n"}},
       {"module my_crate::gen @ pkg", "module my_crate::util @ pkg",
        "reason my_crate::gen item-macro-in-scope"},
       {"module my_crate @ pkg"}},
      {"a #[path] back to the crate root is read at most 32 levels down",
       {{"src/lib.rs", "#[path = \"lib.rs\"]\nmod again;\n"}},
       {"module my_crate::again @ pkg/src/lib.rs",
        "module my_crate::again::again::again @ pkg/src/lib.rs"},
       {"module my_crate::again::again::again::again::again::again::again::again::again::again::"
        "again::again::again::again::again::again::again::again::again::again::again::again::"
        "again::again::again::again::again::again::again::again::again::again::again @ "
        "pkg/src/lib.rs"}},
      {"a file naming itself many times is read as at most 32 modules",
       {{"src/lib.rs",
         [] {
           std::string text;
           for (int i = 0; i < 40; ++i)
             text += "#[path = \"lib.rs\"]\nmod m" + std::to_string(i) + ";\n";
           return text;
         }()}},
       {"module my_crate::m0 @ pkg/src/lib.rs", "module my_crate::m31 @ pkg/src/lib.rs"},
       {"module my_crate::m32 @ pkg/src/lib.rs", "module my_crate::m0::m0 @ pkg/src/lib.rs"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string top = "case" + std::to_string(i) + "/";
    for (const auto& [file, text] : c.files) repo.write(top + "pkg/" + file, text);
    std::vector<std::string> found =
        lines({package("my-crate", top + "pkg", PackageKind::RustLib)});
    for (std::string& line : found)
      if (size_t at = line.find(top); at != std::string::npos) line.erase(at, top.size());
    EXPECT_THAT(found, IsSupersetOf(c.present)) << c.what;
    for (const std::string& line : c.absent) EXPECT_THAT(found, Not(Contains(line))) << c.what;
  }
}

// The files that includes inside an item bring in are locations of the
// item and of the modules around it, each spanning its whole text; where
// the file cannot be known, the crate's directory is. Every case is a crate
// at pkg.
TEST_F(SymbolBuild, IncludesInsideItemsAreTheirLocations) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // below pkg/
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  std::string chain;  // src/f0.rs includes f1.rs, which includes f2.rs, …
  std::vector<std::pair<std::string, std::string>> chain_files{
      {"src/lib.rs", "pub fn deep() { include!(\"f0.rs\") }\n"}};
  for (int i = 0; i < 34; ++i)
    chain_files.emplace_back("src/f" + std::to_string(i) + ".rs",
                             "include!(\"f" + std::to_string(i + 1) + ".rs\")\n");
  const std::vector<Case> cases{
      {"a function body that is an include!",
       {{"src/lib.rs", "pub fn balance_of(id: u32) -> u64 {\n  include!(\"balance_body.rs\")\n}\n"},
        {"src/balance_body.rs", "{\n  id as u64\n}"}},
       {"symbol my_crate::balance_of @ pkg/src/lib.rs:1-3",
        "included-symbol my_crate::balance_of @ pkg/src/balance_body.rs:1-3",
        "included-module my_crate @ pkg/src/balance_body.rs:1-3"},
       {"included-symbol my_crate::balance_of @ pkg"}},
      {"include_str! and include_bytes! of data, with std:: and a trailing comma",
       {{"src/lib.rs",
         "pub const RATES: &str = include_str!(\"../data/rates.csv\");\n"
         "pub static LOGO: &[u8] = std::include_bytes!(\"logo.bin\",);\n"},
        {"data/rates.csv", "a,1\nb,2\n"},
        {"src/logo.bin", std::string("\x89PNG\r\n\x1a\n\xff", 9)}},
       {"included-symbol my_crate::RATES @ pkg/data/rates.csv:1-2",
        "included-symbol my_crate::LOGO @ pkg/src/logo.bin:1-3"},
       {}},
      {"methods of a type and a trait's default method, each its own",
       {{"src/lib.rs",
         "pub struct Ledger;\nimpl Ledger {\n  pub fn balance(&self) -> u64 { include!(\"b.rs\") "
         "}\n"
         "  pub fn other(&self) {}\n}\npub trait Audit {\n"
         "  fn check(&self) -> bool { include!(\"c.rs\") }\n}\n"},
        {"src/b.rs", "1\n"},
        {"src/c.rs", "true\n"}},
       {"included-symbol my_crate::Ledger::balance @ pkg/src/b.rs:1-1",
        "included-symbol my_crate::Audit::check @ pkg/src/c.rs:1-1",
        "included-symbol my_crate::Audit @ pkg/src/c.rs:1-1",
        "included-module my_crate @ pkg/src/b.rs:1-1"},
       {"included-symbol my_crate::Ledger::other @ pkg/src/b.rs:1-1",
        "included-symbol my_crate::Ledger @ pkg/src/b.rs:1-1"}},
      {"a nested include is resolved from the included file, in an inline module",
       {{"src/lib.rs", "mod inner {\n  pub fn run() { include!(\"parts/a.rs\") }\n}\n"},
        {"src/parts/a.rs", "{ let x = include!(\"b.rs\"); x }\n"},
        {"src/parts/b.rs", "vec![include_str!(\"../c.txt\")]\n"},
        {"src/c.txt", "c\n"}},
       {"included-symbol my_crate::inner::run @ pkg/src/parts/a.rs:1-1",
        "included-symbol my_crate::inner::run @ pkg/src/parts/b.rs:1-1",
        "included-symbol my_crate::inner::run @ pkg/src/c.txt:1-1",
        "included-symbol my_crate::inner @ pkg/src/c.txt:1-1",
        "included-module my_crate::inner @ pkg/src/c.txt:1-1",
        "included-module my_crate @ pkg/src/c.txt:1-1"},
       {"included-symbol my_crate::inner::run @ pkg"}},
      {"an include cycle ends where it comes back",
       {{"src/lib.rs", "fn spin() { include!(\"a.rs\") }\n"},
        {"src/a.rs", "include!(\"b.rs\")\n"},
        {"src/b.rs", "include!(\"a.rs\") + include!(\"lib.rs\")\n"}},
       {"included-symbol my_crate::spin @ pkg/src/a.rs:1-1",
        "included-symbol my_crate::spin @ pkg/src/b.rs:1-1"},
       {"included-symbol my_crate::spin @ pkg",
        "included-symbol my_crate::spin @ pkg/src/lib.rs:1-1"}},
      {"a missing, absolute, outside or computed target covers the crate",
       {{"src/lib.rs",
         "fn gone() { include!(\"missing.rs\") }\nconst A: &str = include_str!(\"/etc/passwd\");\n"
         "static O: &[u8] = include_bytes!(\"../../../../../out.bin\");\n"
         "fn built() { include!(concat!(env!(\"OUT_DIR\"), \"/x.rs\")) }\nfn dir() { "
         "include!(\"\") }\n"}},
       {"included-symbol my_crate::gone @ pkg", "included-symbol my_crate::A @ pkg",
        "included-symbol my_crate::O @ pkg", "included-symbol my_crate::built @ pkg",
        "included-symbol my_crate::dir @ pkg", "included-module my_crate @ pkg"},
       {}},
      {"documentation and other macros named include are not followed",
       {{"src/lib.rs",
         "#![doc = include_str!(\"../README.md\")]\n#[doc = include_str!(\"../README.md\")]\n"
         "pub fn documented() {\n  #[doc = include_str!(\"../README.md\")]\n  fn inner() {}\n"
         "  my::include!(\"gone.rs\");\n  vec![my::include!(\"gone.rs\")];\n}\n"},
        {"README.md", "# Docs\n"}},
       {"symbol my_crate::documented @ pkg/src/lib.rs:3-8"},
       {"included-symbol my_crate::documented @ pkg/README.md:1-1",
        "included-symbol my_crate::documented @ pkg", "included-module my_crate @ pkg"}},
      {"includes written among a macro's tokens",
       {{"src/lib.rs",
         "lazy_static! {\n  static ref TABLE: &'static str = include_str!(\"table.txt\");\n}\n"
         "fn rows() -> Vec<&'static str> { vec![core::include_str!(\"rows.txt\")] }\n"},
        {"src/table.txt", "t\n"},
        {"src/rows.txt", "r\n"}},
       {"included-module my_crate @ pkg/src/table.txt:1-1",
        "included-symbol my_crate::rows @ pkg/src/rows.txt:1-1"},
       {}},
      {"includes are followed 32 files deep",
       chain_files,
       {"included-symbol my_crate::deep @ pkg/src/f0.rs:1-1",
        "included-symbol my_crate::deep @ pkg/src/f31.rs:1-1",
        "included-symbol my_crate::deep @ pkg"},
       {"included-symbol my_crate::deep @ pkg/src/f32.rs:1-1"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string top = "inc" + std::to_string(i) + "/";
    for (const auto& [file, text] : c.files) repo.write(top + "pkg/" + file, text);
    std::vector<std::string> found =
        lines({package("my-crate", top + "pkg", PackageKind::RustLib)});
    for (std::string& line : found)
      if (size_t at = line.find(top); at != std::string::npos) line.erase(at, top.size());
    EXPECT_THAT(found, IsSupersetOf(c.present)) << c.what;
    for (const std::string& line : c.absent) EXPECT_THAT(found, Not(Contains(line))) << c.what;
  }
}

// A link that leads out of the repository is not followed, even to a file
// that exists; one that stays inside is.
TEST_F(SymbolBuild, AnIncludeThroughALinkOutCoversTheCrate) {
  TempDir outside;
  outside.write("secret.rs", "1\n");
  repo.write("pkg/src/lib.rs",
             "fn out() { include!(\"away/secret.rs\") }\nfn within() { include!(\"here.rs\") }\n");
  repo.write("pkg/real.rs", "2\n");
  fs::create_directory_symlink(outside.path(), repo.path() / "pkg/src/away");
  fs::create_symlink("../real.rs", repo.path() / "pkg/src/here.rs");
  const std::vector<std::string> found = lines({package("my-crate", "pkg", PackageKind::RustLib)});
  EXPECT_THAT(found, IsSupersetOf({"included-symbol my_crate::out @ pkg",
                                   "included-symbol my_crate::within @ pkg/src/here.rs:1-1"}));
  EXPECT_THAT(found, Not(Contains("included-symbol my_crate::within @ pkg")));
}

TEST_F(SymbolBuild, NpmModulesFromFilePaths) {
  repo.write("web/src/components/Button.tsx",
             "interface Props { label: string }\n"
             "export function Button(p: Props) { return <b>{p.label}</b>; }\n");
  repo.write("web/src/components/Button.test.tsx", "function Button() {}\n");
  repo.write("web/src/index.ts", "export class App {}\n");
  repo.write("web/src/index.test.ts", "function check() {}\n");
  repo.write("web/src/types.d.ts", "declare interface Hidden {}\ninterface Shown {}\n");
  repo.write("web/src/view.d.tsx", "interface Kept {}\n");
  repo.write("web/src/bom.ts",
             "\xEF\xBB\xBF"
             "function first() {}\n");
  repo.write("web/src/notes.js", "function js() {}\n");
  repo.write("web/node_modules/dep/index.ts", "function dep() {}\n");
  EXPECT_THAT(lines({package("@acme/web-ui", "web", PackageKind::NpmPackage)}),
              ElementsAre("symbol @acme/web-ui::src::App @ web/src/index.ts:1-1",
                          "symbol @acme/web-ui::src::bom::first @ web/src/bom.ts:1-1",
                          "symbol @acme/web-ui::src::check @ web/src/index.test.ts:1-1",
                          "symbol @acme/web-ui::src::components::Button::Button @ "
                          "web/src/components/Button.test.tsx:1-1",
                          "symbol @acme/web-ui::src::components::Button::Button @ "
                          "web/src/components/Button.tsx:2-2",
                          "symbol @acme/web-ui::src::components::Button::Props @ "
                          "web/src/components/Button.tsx:1-1",
                          "symbol @acme/web-ui::src::view::Kept @ web/src/view.d.tsx:1-1"));

  exclusions.clear();
  EXPECT_THAT(lines({package("web", "web", PackageKind::NpmPackage)}),
              Contains("symbol web::node_modules::dep::dep @ web/node_modules/dep/index.ts:1-1"));
}

TEST_F(SymbolBuild, RootWorkspaceIndexesItsMembersAgain) {
  repo.write("packages/web/src/index.ts", "export class App {}\n");
  layout.state_dir = "state";
  repo.write("state/cache.ts", "function cached() {}\n");
  EXPECT_THAT(lines({package("root-ws", "", PackageKind::NpmWorkspace),
                     package("web", "packages/web", PackageKind::NpmPackage)}),
              ElementsAre("symbol root-ws::packages::web::src::App @ packages/web/src/index.ts:1-1",
                          "symbol web::src::App @ packages/web/src/index.ts:1-1"));
}

TEST_F(SymbolBuild, LinksAreFollowedButNotRoundALoop) {
  repo.write("src/lib.rs", "fn f() {}");
  repo.write("shared/util.rs", "fn g() {}");
  fs::create_directory_symlink(repo.path() / "shared", repo.path() / "src/shared");
  fs::create_directory_symlink(repo.path() / "src", repo.path() / "src/again");
  fs::create_directory_symlink("..", repo.path() / "src/up");
  std::vector<std::string> found;
  const std::vector<PackageSources> walked = sources({package("c", "", PackageKind::RustLib)});
  for (const fs::path& file : walked[0].files) found.push_back(to_repo_relative(repo.path(), file));
  EXPECT_THAT(found, ElementsAre("src/lib.rs", "src/shared/util.rs", "src/up/shared/util.rs"));
}

TEST_F(SymbolBuild, SameTablesOnOneThreadAndOnMany) {
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    repo.write("src/m" + n + ".rs", "pub fn f() {}\nmod inner { fn f() {} }\nuse x::f;\n");
    repo.write("src/m" + n + "/mod.rs", "pub fn f() {}\nmacro_rules! f { () => {} }\n");
    repo.write("ts/src/m" + n + ".ts", "export function f() {}\n");
    repo.write("ts/src/m" + n + ".test.ts", "export function f() {}\n");
  }
  const std::vector<PackageRecord> packages = {package("c", "", PackageKind::RustLib),
                                               package("t", "ts", PackageKind::NpmPackage)};
  const std::vector<std::string> one = describe_symbol_tables(build(packages, 1));
  EXPECT_GT(one.size(), 400u);
  EXPECT_EQ(describe_symbol_tables(build(packages, 4)), one);
}

}  // namespace
}  // namespace brackwell
