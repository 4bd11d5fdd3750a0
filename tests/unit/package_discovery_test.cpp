/*
 * Writes small repository trees into temporary directories and checks which Cargo and npm packages
 * are found in them, in what order, and with which kind, version, edition and spec. The fixture
 * holds one tree and one configuration; a test that uses discover() fills them first, because the
 * call works on what they hold at that moment. summary() then turns the records into short
 * strings, so one comparison covers both content and order. Further tests call the smaller steps
 * directly: reading one manifest, building a manifest path and expanding member patterns.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/workspace/package_discovery.h"
#include "core/workspace/workspace_members.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The extra text follows the keys of [package], so it has to open a table of its own unless its
// keys are meant for that table.
std::string cargo(std::string_view name, std::string_view extra = "") {
  return fmt::format("[package]\nname = \"{}\"\nversion = \"0.1.0\"\nedition = \"2021\"\n{}", name,
                     extra);
}

// name@path:kind, and the optional members that are set.
std::vector<std::string> summary(const std::vector<PackageRecord>& packages) {
  // An optional member adds text only when it is set, so "plain@crates/plain:rust-lib" also
  // asserts that version, edition and spec are absent.
  std::vector<std::string> out;
  for (const PackageRecord& p : packages) {
    std::string line = fmt::format("{}@{}:{}", p.name, p.path, name_of(p.kind));
    if (p.version) line += " v" + *p.version;
    if (p.edition) line += " e" + *p.edition;
    if (p.spec_ref) line += " spec " + *p.spec_ref;
    out.push_back(std::move(line));
  }
  return out;
}

// GoogleTest builds a new fixture object for each test, so no tree or configuration carries over
// to the next one.
class Discovery : public ::testing::Test {
 protected:
  TempDir repo;
  Config config;
  PackageDiscovery discover() const { return discover_packages(config, repo.path()); }
};

TEST_F(Discovery, CargoWorkspaceWithMembersExcludesAndItsOwnPackage) {
  repo.write("Cargo.toml", cargo("root",
                                 "[workspace]\nmembers = [\"crates/*\", 7, "
                                 "\"tools/gen/Cargo.toml\", \"target/*\"]\n"));
  // The spec is taken from the brackwell metadata table; the same key under another tool's table
  // has no effect.
  repo.write("crates/core/Cargo.toml", cargo("core",
                                             "[package.metadata.brackwell]\nspec = \"012-x\"\n"
                                             "[package.metadata.other]\nspec = \"099-y\"\n"));
  repo.write("crates/core/src/lib.rs", "");
  // version.workspace = true makes version a table, not a string, so the record has no version.
  // The [[bin]] entry alone gives rust-bin, without a src/main.rs.
  repo.write("crates/cli/Cargo.toml",
             "[package]\nname = \"cli\"\nversion.workspace = true\n"
             "[[bin]]\nname = \"cli\"\n");
  repo.write("crates/both/Cargo.toml", "[package]\nname = \"both\"\n[lib]\n");
  repo.write("crates/both/src/main.rs", "");
  repo.write("crates/plain/Cargo.toml", "[package]\nname = \"plain\"\n");
  repo.write("crates/binary/Cargo.toml", "[package]\nname = \"binary\"\n");
  repo.write("crates/binary/src/main.rs", "");
  // A manifest without a package name and one without a [package] table both give no record, and
  // neither leaves a diagnostic.
  repo.write("crates/noname/Cargo.toml", "[package]\nversion = \"1\"\n");
  repo.write("crates/virtual/Cargo.toml", "[workspace]\n");
  repo.write("crates/notes.md", "not a member");
  repo.write("tools/gen/Cargo.toml", cargo("gen"));
  repo.write("target/debug/Cargo.toml", cargo("built"));
  PackageDiscovery found = discover();
  EXPECT_EQ(summary(found.packages), (std::vector<std::string>{
                                         "root@:rust-lib v0.1.0 e2021",
                                         "binary@crates/binary:rust-bin",
                                         "both@crates/both:rust-lib-bin",
                                         "cli@crates/cli:rust-bin",
                                         "core@crates/core:rust-lib v0.1.0 e2021 spec 012-x",
                                         "plain@crates/plain:rust-lib",
                                         "gen@tools/gen:rust-lib v0.1.0 e2021",
                                     }));
  EXPECT_TRUE(found.diagnostics.empty());
}

// A library is a [lib] table or a src/lib.rs, and a binary is a bin key, even an empty array, or a
// src/main.rs. Both together give RustLibBin, and neither gives RustLib. For example, an empty bin
// array beside src/lib.rs is RustLibBin.
TEST_F(Discovery, CargoKindTable) {
  struct Case {
    const char* manifest_extra;
    bool lib_rs;
    bool main_rs;
    PackageKind kind;
  };
  const Case cases[] = {
      {"[lib]\n[[bin]]\nname = 'b'\n", false, false, PackageKind::RustLibBin},
      {"[lib]\n", false, true, PackageKind::RustLibBin},
      {"[lib]\n", true, false, PackageKind::RustLib},
      {"bin = []\n", true, false, PackageKind::RustLibBin},
      {"bin = []\n", false, true, PackageKind::RustBin},
      {"", true, true, PackageKind::RustLibBin},
      {"", false, true, PackageKind::RustBin},
      {"", true, false, PackageKind::RustLib},
      {"", false, false, PackageKind::RustLib},
  };
  for (const Case& c : cases) {
    // A new directory for each row keeps the source files of one row from changing the kind in the
    // next.
    TempDir dir;
    // Top-level keys must come before the [package] table to stay top-level.
    dir.write("Cargo.toml", std::string(c.manifest_extra).starts_with("bin")
                                ? std::string(c.manifest_extra) + cargo("k")
                                : cargo("k", c.manifest_extra));
    // Empty files are enough, since the kind depends on their existence and not on their content.
    if (c.lib_rs) dir.write("src/lib.rs", "");
    if (c.main_rs) dir.write("src/main.rs", "");
    std::vector<Diagnostic> diagnostics;
    auto package =
        read_cargo_package(dir.path(), dir.path() / "Cargo.toml", "brackwell", diagnostics);
    ASSERT_TRUE(package) << c.manifest_extra;
    EXPECT_EQ(package->kind, c.kind) << c.manifest_extra << c.lib_rs << c.main_rs;
  }
}

TEST_F(Discovery, UnparsableManifests) {
  // The workspace manifest gives nothing at all; standalone patterns still count.
  repo.write("Cargo.toml", "[workspace\nmembers = [\"crates/*\"]\n");
  // This package is valid but is named only by the broken workspace manifest, so it must stay
  // unfound.
  repo.write("crates/a/Cargo.toml", cargo("a"));
  repo.write("extra/broken/Cargo.toml", "[package]\nname = \n");
  repo.write("extra/ok/Cargo.toml", cargo("ok"));
  // The unclosed bracket makes a pattern that matches nothing and is not reported.
  config.layout.standalone_rust_workspaces = {"extra/*", "[unclosed"};
  PackageDiscovery found = discover();
  EXPECT_EQ(summary(found.packages), std::vector<std::string>{"ok@extra/ok:rust-lib v0.1.0 e2021"});
  // The single diagnostic belongs to the standalone package; the broken workspace manifest at the
  // root adds none.
  ASSERT_EQ(found.diagnostics.size(), 1u);
  const Diagnostic& d = found.diagnostics[0];
  EXPECT_EQ(d.code, "I-001");
  EXPECT_EQ(d.path, "extra/broken/Cargo.toml");
  // The path field is relative to the repository while the message holds the full path. Only the
  // start is compared, because the rest is the TOML parser's own text.
  const std::string prefix =
      "cannot parse " + (repo.path() / "extra/broken/Cargo.toml").string() + ": TOML parse error";
  EXPECT_TRUE(d.message.starts_with(prefix)) << d.message;
  EXPECT_FALSE(d.message.ends_with("\n"));
}

TEST_F(Discovery, MembersAsAStringNameNothing) {
  // Read as a pattern this string would match crates/a, so an empty result shows that only an
  // array is accepted.
  repo.write("Cargo.toml", "[workspace]\nmembers = \"crates/*\"\n");
  repo.write("crates/a/Cargo.toml", cargo("a"));
  EXPECT_TRUE(discover().packages.empty());
}

TEST_F(Discovery, NpmWorkspaceAndItsMembers) {
  repo.write("package.json", R"({"name": "web-root", "version": "2.0.0",
    "workspaces": ["packages/*", 3], "brackwell": {"spec": "020-web"}})");
  // A spec that is a number is ignored, and a package.json has no second place for it under
  // metadata, so this package has no spec.
  repo.write("packages/ui/package.json", R"({"name": "@web/ui", "brackwell": {"spec": 5},
    "metadata": {"brackwell": {"spec": "no"}}})");
  repo.write("packages/broken/package.json", "{\"name\": ");
  repo.write("packages/anonymous/package.json", R"({"version": "1.0.0"})");
  repo.write("packages/node_modules/package.json", R"({"name": "dep"})");
  PackageDiscovery found = discover();
  EXPECT_EQ(summary(found.packages),
            (std::vector<std::string>{"web-root@:npm-workspace v2.0.0 spec 020-web",
                                      "@web/ui@packages/ui:npm-package"}));
  // A member without a name is reported with the same code and text as one that cannot be parsed.
  // The diagnostics come in path order, not in the order the files were written.
  ASSERT_EQ(found.diagnostics.size(), 2u);
  EXPECT_EQ(found.diagnostics[0],
            (Diagnostic{"I-002", "cannot parse package.json", "packages/anonymous/package.json"}));
  EXPECT_EQ(found.diagnostics[1].path, "packages/broken/package.json");
}

TEST_F(Discovery, WorkspaceFileShapes) {
  config.layout.npm_workspaces = {"apps.json", "pnpm-workspace.yaml", "web/package.json",
                                  "missing.json", "dir.json"};
  repo.write("apps.json", R"({"workspaces": {"packages": ["apps/*"]}})");  // no name: no package
  repo.write("apps/site/package.json", R"({"name": "site"})");
  // The YAML tag on the list does no harm, and the entry 4 is skipped because it is not a string.
  repo.write("pnpm-workspace.yaml", "packages: !seq\n  - libs/*\n  - 4\n");
  // The presence of workspaces decides the kind, so an empty object already makes this an
  // npm-workspace.
  repo.write("libs/util/package.json", R"({"name": "util", "workspaces": {}})");
  // Members are relative to the directory of the file that lists them: "ui" here means web/ui.
  repo.write("web/package.json", R"({"name": "web", "workspaces": ["ui"]})");
  repo.write("web/ui/package.json", R"({"name": "ui"})");
  // A directory in place of a workspace file is treated like the absent missing.json: no packages
  // and no diagnostic.
  fs::create_directories(repo.path() / "dir.json");
  PackageDiscovery found = discover();
  EXPECT_EQ(summary(found.packages),
            (std::vector<std::string>{"site@apps/site:npm-package", "util@libs/util:npm-workspace",
                                      "web@web:npm-workspace", "ui@web/ui:npm-package"}));
  EXPECT_TRUE(found.diagnostics.empty());
}

TEST_F(Discovery, StandaloneListsAndTheFirstPackageOfAPathWins) {
  // The empty member names the root itself, which is still listed only once.
  repo.write("Cargo.toml", cargo("root", "[workspace]\nmembers = [\"\", \"dual\"]\n"));
  repo.write("dual/Cargo.toml", cargo("dual-crate"));
  // dual holds both manifests and is also listed as an npm package below, yet the Cargo record
  // came first for that path and is the one kept.
  repo.write("dual/package.json", R"({"name": "dual-npm"})");
  repo.write("tools/x/package.json", R"({"name": "x"})");
  // Members that lead out of the repository are not read.
  TempDir outside;
  outside.write("package.json", R"({"name": "outside"})");
  // Three ways out are tried: a parent step, an absolute path, and a path that enters tools and
  // then climbs twice. The relative ones reach the other directory only when both temporary
  // directories share a parent.
  config.layout.standalone_npm_packages = {
      "dual", "tools/*", "../" + outside.path().filename().string(), outside.path().string(),
      "tools/../../" + outside.path().filename().string()};
  PackageDiscovery found = discover();
  EXPECT_EQ(
      summary(found.packages),
      (std::vector<std::string>{"root@:rust-lib v0.1.0 e2021",
                                "dual-crate@dual:rust-lib v0.1.0 e2021", "x@tools/x:npm-package"}));
}

TEST(PackageManifestPath, ByKindBelowThePackage) {
  // An empty path and "." both mean the repository root, and the result then has no leading slash
  // or dot.
  EXPECT_EQ(package_manifest_path({.path = "", .kind = PackageKind::RustBin}), "Cargo.toml");
  EXPECT_EQ(package_manifest_path({.path = ".", .kind = PackageKind::NpmWorkspace}),
            "package.json");
  EXPECT_EQ(package_manifest_path({.path = "crates/a", .kind = PackageKind::RustLibBin}),
            "crates/a/Cargo.toml");
  EXPECT_EQ(package_manifest_path({.path = "web", .kind = PackageKind::NpmPackage}),
            "web/package.json");
}

TEST(WorkspaceMembers, PatternsAndExpansion) {
  EXPECT_EQ(workspace_member_pattern("web/package.json", "ui"), "web/ui");
  EXPECT_EQ(workspace_member_pattern("package.json", "ui"), "ui");
  EXPECT_EQ(workspace_member_pattern("a/b/pnpm-workspace.yaml", "*"), "a/b/*");
  // A trailing Cargo.toml is cut off together with the slashes before it, so a doubled slash
  // leaves none behind. Other text is returned unchanged.
  EXPECT_EQ(cargo_member_directory("Cargo.toml"), "");
  EXPECT_EQ(cargo_member_directory("crates/foo//Cargo.toml"), "crates/foo");
  EXPECT_EQ(cargo_member_directory("crates/*"), "crates/*");

  TempDir repo;
  for (const char* dir : {"a", "b", ".hidden", "!neg", "deep/x/y"})
    repo.write(std::string(dir) + "/package.json", "{}");
  auto expand = [&](std::string_view pattern) {
    std::vector<std::string> out;
    for (const fs::path& path :
         expand_workspace_members(repo.path(), pattern, "package.json", {"target"}))
      out.push_back(path.lexically_relative(repo.path()).generic_string());
    return out;
  };
  // The star also matches hidden names. Results are in character order, where ! comes before the
  // dot and the dot before letters. deep is not listed because it has no package.json directly
  // inside.
  EXPECT_EQ(expand("*"), (std::vector<std::string>{"!neg/package.json", ".hidden/package.json",
                                                   "a/package.json", "b/package.json"}));
  // A leading ! is an ordinary character here and does not negate the pattern.
  EXPECT_EQ(expand("!neg"), std::vector<std::string>{"!neg/package.json"});
  EXPECT_EQ(expand("[ab]"), (std::vector<std::string>{"a/package.json", "b/package.json"}));
  // The double star descends through deep and deep/x, but only the directory that holds a manifest
  // is returned.
  EXPECT_EQ(expand("deep/**"), std::vector<std::string>{"deep/x/y/package.json"});
  EXPECT_EQ(expand("?"), (std::vector<std::string>{"a/package.json", "b/package.json"}));
  EXPECT_TRUE(expand("[a").empty());
  EXPECT_TRUE(expand("A").empty());
}

}  // namespace
}  // namespace brackwell
