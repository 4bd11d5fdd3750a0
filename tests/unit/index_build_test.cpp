/*
 * Builds the codebase index from small repositories written to a temporary directory and compares
 * its mappings, diagnostics, shards and hashes with exact expected values. The fixture's helpers
 * write specs and crates, build() runs the indexer over them, and mapping(), implementing() and
 * codes() turn the output into short strings that read well in a failed comparison. Files must be
 * on disk before build() is called, since it is given just the repository path, a default config
 * and a thread count. The stem cases call package_shard_stems directly and need no repository.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/index/index_build.h"
#include "core/index/index_files.h"
#include "core/index/package_shard_names.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// GoogleTest makes a new fixture object for each test, so a test starts with an empty repo and a
// default config and sees no files written by another.
class IndexBuild : public ::testing::Test {
 protected:
  TempDir repo;
  Config config;

  // The extra text is pasted between the summary line and the closing dashes, so it must be whole
  // YAML lines that end in a newline. Without that newline the closing marker would join the last
  // line and the frontmatter would not end.
  void spec(const std::string& id, const std::string& extra,
            const std::string& status = "approved") {
    repo.write("specs/" + id + "/spec.md", "---\nid: " + id + "\ntitle: T\nstatus: " + status +
                                               "\ncreated: 2026-01-01\nsummary: s\n" + extra +
                                               "---\n# T\n");
  }
  // Also writes a stub src/lib.rs. A test that needs other contents in that file must write them
  // after this call, or the stub replaces them.
  void crate(const std::string& dir, const std::string& name, const std::string& extra = "") {
    repo.write(dir + "/Cargo.toml",
               fmt::format("[package]\nname = \"{}\"\nversion = \"0.1.0\"\n{}", name, extra));
    repo.write(dir + "/src/lib.rs", "pub fn run() {}\n");
  }
  // A failed build is reported with its error text but does not stop the test, which goes on with
  // an empty output. Tests that index into a shard list therefore check its size first where a
  // wrong count is likely.
  IndexBuildOutput build(unsigned threads = 1) const {
    auto out = build_codebase_index(config, repo.path(), threads);
    EXPECT_TRUE(out) << (out ? "" : format_command_error(out.error()));
    return out ? std::move(*out) : IndexBuildOutput{};
  }
  // The result refers into the given output, so the output must be held in a variable for as long
  // as the mapping is used. An unknown id throws, which GoogleTest reports as a failure of the
  // running test.
  static const TraceMapping& mapping(const IndexBuildOutput& out, std::string_view id) {
    for (const TraceMapping& m : out.index.traceability.mappings)
      if (m.spec_id == id) return m;
    throw std::runtime_error("no mapping " + std::string(id));
  }
};

// "path:source" per implementing path.
std::vector<std::string> implementing(const TraceMapping& mapping) {
  std::vector<std::string> out;
  for (const ImplementingPath& p : mapping.implementing_paths)
    out.push_back(p.path + ":" + std::string(name_of(p.source)));
  return out;
}

// A diagnostic without a path gets a dash, as in "I-005 -", so a missing path stays visible in the
// comparison.
std::vector<std::string> codes(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics) out.push_back(d.code + " " + d.path.value_or("-"));
  return out;
}

TEST_F(IndexBuild, EmptyCorpusLeavesEveryPackageUntraced) {
  // This file makes the specs directory exist without adding a spec. With no directory at all the
  // build fails with an io error, as the last test here shows.
  repo.write("specs/README.md", "none yet");
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  crate("crates/a", "a");
  // The manifest names a spec that does not exist. That is enough to keep crates/b out of the
  // untraced list, yet it creates no mapping, so crates/a is left as the one untraced package
  // while both crates get a shard.
  crate("crates/b", "b", "[package.metadata.brackwell]\nspec = \"001-x\"\n");
  const IndexBuildOutput out = build();
  EXPECT_TRUE(out.index.traceability.mappings.empty());
  EXPECT_TRUE(out.spec_shards.empty());
  EXPECT_TRUE(out.index.traceability.orphaned_specs.empty());
  EXPECT_EQ(out.index.traceability.untraced_code, std::vector<std::string>{"crates/a"});
  EXPECT_EQ(out.package_shards.size(), 2u);
  EXPECT_EQ(out.index.build.repo_root, ".");
  EXPECT_EQ(out.index.build.indexer_version, "0.30.0");
  EXPECT_EQ(out.index.schema_version, "1.2.0");
}

TEST_F(IndexBuild, ImplementingPathsFromClaimsManifestsAndHeaders) {
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  crate("crates/core", "core", "[package.metadata.brackwell]\nspec = \"010-core\"\n");
  // The manifest gives just the ordinal. It yields no implementing path for 010-core, but the
  // crate still does not count as untraced: the last expectation lists crates/co alone.
  crate("crates/ord", "ord", "[package.metadata.brackwell]\nspec = \"010\"\n");
  crate("crates/corex", "corex");
  crate("crates/co", "co");
  repo.write("crates/core/src/head.rs", "// first\n\n\n\n// Spec: specs/010-core/spec.md\n");
  repo.write("crates/core/src/late.rs", std::string(16, '\n') + "// Spec: 010-core\n");
  repo.write("crates/core/src/ordinal.rs", "// Spec: 010\n");
  repo.write("crates/core/src/both.rs", "# Spec: 010-core\n");
  // both.rs is found by its header and by this claim, so its source becomes "multiple". lib.rs is
  // claimed twice by the same relation and still gives one row. The referenced file gives none,
  // because references do not count as implementing.
  spec("010-core",
       "establishes: [crates/core/src/both.rs, crates/core/src/lib.rs, crates/core/src/lib.rs]\n"
       "references:\n  - unit: crates/corex/src/lib.rs\n");
  spec("020-refs", "references:\n  - unit: crates/core/src/lib.rs\n");
  spec("030-crate", "establishes:\n  - {kind: crate, id: corex}\n");
  const IndexBuildOutput out = build();
  EXPECT_EQ(implementing(mapping(out, "010-core")),
            (std::vector<std::string>{
                "crates/core:manifest-metadata", "crates/core/src/both.rs:multiple",
                "crates/core/src/head.rs:comment-header", "crates/core/src/lib.rs:spec-edge"}));
  EXPECT_TRUE(implementing(mapping(out, "020-refs")).empty());
  EXPECT_EQ(implementing(mapping(out, "030-crate")),
            std::vector<std::string>{"crates/corex:spec-edge"});
  // 020-refs has nothing but a reference, which leaves it without an implementing path and so
  // makes it an orphan.
  EXPECT_EQ(out.index.traceability.orphaned_specs, std::vector<std::string>{"020-refs"});
  // crates/core/... lies in no directory crates/co.
  EXPECT_EQ(out.index.traceability.untraced_code, std::vector<std::string>{"crates/co"});
}

TEST_F(IndexBuild, ResolvedUnitsSortedAndDiagnosticsInCorpusOrder) {
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"bad\"]\n");
  // The unclosed table header makes this manifest unparsable. The build still succeeds and reports
  // I-001 with the manifest's path, ahead of the errors that belong to specs.
  repo.write("bad/Cargo.toml", "[package\n");
  repo.write("src/a.rs", "x");
  spec("002-b",
       "implementation: complete\nestablishes: [src/gone.rs, src/a.rs]\n"
       "references:\n  - unit: src/zz.rs\nextends:\n  - spec: 001-a\n    unit: src/y.rs\n");
  // Being a draft turns the missing src/x.rs into warning W-001, where the approved 003-c gets
  // error I-004 for the same kind of gap. The planned file of 003-d is missing too and gives no
  // diagnostic.
  spec("001-a", "establishes: [src/x.rs]\namends: ['002', '003', 004-q]\n", "draft");
  spec("003-c", "establishes: [src/c.rs]\n");
  spec("003-d", "establishes:\n  - {kind: file, path: src/p.rs, planned: true}\n");
  const IndexBuildOutput out = build();
  EXPECT_EQ(codes(out.index.diagnostics.errors),
            (std::vector<std::string>{"I-001 bad/Cargo.toml", "I-004 src/gone.rs", "I-004 src/y.rs",
                                      "I-004 src/c.rs"}));
  EXPECT_EQ(codes(out.index.diagnostics.warnings),
            (std::vector<std::string>{"W-001 src/x.rs", "W-002 src/zz.rs"}));
  std::vector<std::string> units;
  for (const ResolvedUnit& u : mapping(out, "002-b").resolved_units)
    units.push_back(std::string(name_of(u.source_field)) + " " + format_unit_ref(u.unit) + " " +
                    std::to_string(u.locations.size()));
  // Units are ordered by relation and then by unit, not as declared: gone.rs comes first in the
  // spec but a.rs sorts before it. A unit that did not resolve keeps its row with zero locations.
  EXPECT_EQ(units, (std::vector<std::string>{
                       "establishes file:src/a.rs 1", "establishes file:src/gone.rs 0",
                       "extends file:src/y.rs 0", "references file:src/zz.rs 0"}));
  const TraceMapping& first = mapping(out, "001-a");
  // An ordinal is replaced when exactly one spec carries it, so 002 becomes 002-b. 003 fits both
  // 003-c and 003-d and stays as written, as does the unknown 004-q.
  EXPECT_EQ(first.amends, (std::vector<std::string>{"002-b", "003", "004-q"}));
  EXPECT_EQ(first.spec_status, "draft");
  ASSERT_EQ(out.spec_shards.size(), 4u);
  EXPECT_EQ(out.spec_shards[0].mapping.spec_id, "001-a");
  // A spec's shard holds that spec's diagnostics alone, so neither the manifest error nor the one
  // for src/c.rs shows up here.
  EXPECT_EQ(codes(out.spec_shards[1].diagnostics.errors),
            (std::vector<std::string>{"I-004 src/gone.rs", "I-004 src/y.rs"}));
  // Completeness follows the declared implementation field. The two unresolved claims of 002-b do
  // not remove it from the set.
  EXPECT_EQ(out.complete_specs, std::set<std::string>{"002-b"});
}

TEST_F(IndexBuild, PackagesSharingAStemEachGetAShard) {
  // An npm package and the crate inside it named alike, a third of the same
  // name, one that differs only in case, a package named like a numbered
  // stem, and two names that sanitize alike.
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"apps/web/native\", \"crates/web\"]\n");
  repo.write("package.json", R"({"workspaces": ["apps/*", "libs/*", "packages/*"]})");
  repo.write("apps/web/package.json", R"({"name": "web"})");
  crate("apps/web/native", "web");
  crate("crates/web", "web");
  repo.write("libs/upper/package.json", R"({"name": "Web"})");
  repo.write("libs/web-2/package.json", R"({"name": "web-2"})");
  repo.write("packages/at/package.json", R"({"name": "@x/y"})");
  repo.write("packages/under/package.json", R"({"name": "_x_y"})");
  // Two crates are named web, and a claim on that name still gives no error.
  spec("001-a", "establishes:\n  - {kind: crate, id: web}\n");
  const IndexBuildOutput out = build();
  EXPECT_TRUE(out.index.diagnostics.errors.empty());
  EXPECT_EQ(out.package_shards.size(), 7u);
  // Pairs each file with the package at the same position, using the number of rows collected so
  // far as the index. This needs by_package to hold one file per shard in the order of
  // package_shards.
  auto names = [](const IndexBuildOutput& built) {
    auto files = serialize_index_shards(built.spec_shards, built.package_shards);
    EXPECT_TRUE(files);
    std::vector<std::string> out;
    for (const DerivedFile& f : files ? files->by_package : std::vector<DerivedFile>{})
      out.push_back(built.package_shards[out.size()].package.path + " " + f.name);
    return out;
  };
  // The first package by path keeps the plain stem, so apps/web gets web. web-2 is already the own
  // stem of libs/web-2, which sends the next two to web-3 and web-4. Web is numbered in the same
  // series because stems are compared without case, and becomes Web-5. @x/y sanitizes to _x_y and
  // comes first by path, so _x_y itself gets the suffix.
  const std::vector<std::string> expected{"apps/web web.json",         "apps/web/native web-3.json",
                                          "crates/web web-4.json",     "libs/upper Web-5.json",
                                          "libs/web-2 web-2.json",     "packages/at _x_y.json",
                                          "packages/under _x_y-2.json"};
  EXPECT_EQ(names(out), expected);
  // The first build used one thread, so equal names, shards and content hash show that four
  // threads do not change the result.
  const IndexBuildOutput again = build(4);
  EXPECT_EQ(names(again), expected);
  EXPECT_EQ(again.package_shards, out.package_shards);
  EXPECT_EQ(again.index.build.content_hash, out.index.build.content_hash);
}

TEST(PackageShardStems, FirstByPathKeepsTheStemAndTheRestTakeFreeNumbers) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> packages;  // name, path
    // Listed in the order of the packages above, not in path order. In the first case path b comes
    // first in the input, so its web-2 precedes the plain web that goes to path a.
    std::vector<std::string> stems;
  };
  const std::vector<Case> cases{
      {{{"web", "b"}, {"web", "a"}}, {"web-2", "web"}},
      {{{"web", "a"}, {"web", "b"}, {"web", "c"}}, {"web", "web-2", "web-3"}},
      {{{"Web", "a"}, {"web", "b"}}, {"Web", "web-2"}},
      {{{"web", "a"}, {"WEB-2", "b"}, {"web", "c"}}, {"web", "WEB-2", "web-3"}},
      {{{"web-2", "a"}, {"web-2", "b"}, {"web", "c"}, {"web", "d"}},
       {"web-2", "web-2-2", "web", "web-3"}},
      {{{"a b", "x"}, {"a_b", "y"}, {"a/b", "z"}}, {"a_b", "a_b-2", "a_b-3"}},
      {{{"", "x"}, {" ", "y"}}, {"_", "_-2"}},
  };
  // In the fifth case web-2 is taken by the package at a, so the one at b becomes web-2-2. The
  // package at c gets web, and the one at d skips the taken web-2 and gets web-3.
  for (const Case& c : cases) {
    std::vector<PackageRecord> packages;
    for (const auto& [name, path] : c.packages) {
      PackageRecord package;
      package.name = name;
      package.path = path;
      packages.push_back(package);
    }
    EXPECT_EQ(package_shard_stems(packages), c.stems) << c.packages.front().first;
  }
}

TEST_F(IndexBuild, SymbolClaimsResolveAndTheBuildIsTheSameOnAnyThreadCount) {
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  crate("crates/core", "core");
  repo.write("crates/core/src/model.rs",
             "pub struct Model;\n\nimpl Model {\n    pub fn go() {}\n}\n");
  // The symbol is declared before the module, but the resolved units come back with the module
  // first, so the indexes below follow the sorted order.
  spec("001-a",
       "establishes:\n  - {kind: symbol, id: core::model::Model}\n  - {kind: module, id: "
       "core::model}\n  - {kind: symbol, id: core::nothing}\n");
  const IndexBuildOutput one = build(1);
  const IndexBuildOutput many = build(4);
  EXPECT_EQ(one.spec_shards, many.spec_shards);
  EXPECT_EQ(one.index.build.content_hash, many.index.build.content_hash);
  const TraceMapping& m = mapping(one, "001-a");
  ASSERT_EQ(m.resolved_units.size(), 3u);
  EXPECT_EQ(m.resolved_units[0].unit.kind, UnitKind::Module);
  EXPECT_EQ(m.resolved_units[0].locations,
            (std::vector<ResolvedLocation>{{"crates/core/src/model.rs", std::nullopt}}));
  EXPECT_EQ(m.resolved_units[1].locations,
            (std::vector<ResolvedLocation>{{"crates/core/src/model.rs", LineSpan{1, 1}}}));
  EXPECT_TRUE(m.resolved_units[2].locations.empty());
  EXPECT_EQ(codes(one.index.diagnostics.errors), std::vector<std::string>{"I-005 -"});
  // The spanned file is hashed with the spec: editing it changes the shard.
  const std::string before = one.spec_shards[0].shard_hash;
  repo.write("crates/core/src/model.rs", "pub struct Model;\n");
  EXPECT_NE(build().spec_shards[0].shard_hash, before);
}

TEST_F(IndexBuild, ClaimsIntoACrateRootedByItsLibraryPathResolve) {
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/x\"]\n");
  // Written directly because crate() would also add a src/lib.rs, while this library is rooted at
  // lib.rs beside the manifest. The package name crate-x turns into crate_x in unit ids, as in
  // Rust itself.
  repo.write("crates/x/Cargo.toml", "[package]\nname = \"crate-x\"\n[lib]\npath = \"lib.rs\"\n");
  repo.write("crates/x/lib.rs", "pub mod worker;\n");
  repo.write("crates/x/worker.rs", "\npub struct MainWorker {\n    id: u32,\n}\n");
  spec("001-a",
       "establishes:\n  - {kind: symbol, id: crate_x::worker::MainWorker}\n"
       "  - {kind: module, id: crate_x::worker}\n  - {kind: module, id: crate_x}\n");
  const IndexBuildOutput out = build();
  // The message indexes the first error, which is sound because GoogleTest evaluates it just when
  // the check has failed and the list is not empty.
  EXPECT_TRUE(out.index.diagnostics.errors.empty()) << codes(out.index.diagnostics.errors)[0];
  std::vector<std::string> found;
  for (const ResolvedUnit& unit : mapping(out, "001-a").resolved_units)
    for (const ResolvedLocation& at : unit.locations)
      found.push_back(
          format_unit_ref(unit.unit) + " " + at.file +
          (at.span ? fmt::format(":{}-{}", at.span->start_line, at.span->end_line) : ""));
  EXPECT_EQ(found, (std::vector<std::string>{"module:crate_x crates/x/lib.rs",
                                             "module:crate_x::worker crates/x/worker.rs",
                                             "symbol:crate_x::worker::MainWorker "
                                             "crates/x/worker.rs:2-4"}));
}

// A module whose source the index cannot name covers its crate, and each
// claim of it warns in the spec's own shard; the claim still resolves.
TEST_F(IndexBuild, AModuleOfUnknownSourceCoversItsCrateAndWarns) {
  repo.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
  crate("crates/core", "core");
  // The path of gen is built by macros, so it cannot be read as a plain string, and the module
  // falls back to the directory crates/core. engine has a literal path and resolves to fast.rs,
  // which lets the claim on its function go resolve there too.
  repo.write("crates/core/src/lib.rs",
             "#[path = concat!(env!(\"OUT_DIR\"), \"/gen.rs\")]\nmod gen;\n"
             "#[path = \"fast.rs\"]\nmod engine;\n");
  repo.write("crates/core/src/fast.rs", "pub fn go() {}\n");
  spec("001-a",
       "implementation: complete\nestablishes:\n  - {kind: module, id: core::gen}\n"
       "  - {kind: module, id: core::engine}\n  - {kind: symbol, id: core::engine::go}\n");
  const IndexBuildOutput out = build();
  EXPECT_TRUE(out.index.diagnostics.errors.empty()) << codes(out.index.diagnostics.errors)[0];
  EXPECT_EQ(codes(out.index.diagnostics.warnings), std::vector<std::string>{"W-003 crates/core"});
  EXPECT_EQ(out.spec_shards[0].diagnostics.warnings, out.index.diagnostics.warnings);
  std::vector<std::string> found;
  for (const ResolvedUnit& unit : mapping(out, "001-a").resolved_units)
    for (const ResolvedLocation& at : unit.locations)
      found.push_back(format_unit_ref(unit.unit) + " " + at.file);
  EXPECT_EQ(found, (std::vector<std::string>{"module:core::engine crates/core/src/fast.rs",
                                             "module:core::gen crates/core",
                                             "symbol:core::engine::go crates/core/src/fast.rs"}));
}

TEST_F(IndexBuild, EscapingLinksAndAnUnlistableCorpusFail) {
  auto missing = build_codebase_index(config, repo.path(), 1);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(format_command_error(missing.error()).starts_with("io error: cannot read specs dir"));
  // Creating the specs directory gets the build past the first failure, so the second call can
  // reach the link. The target exists, and the refusal comes from its lying outside the
  // repository.
  repo.write("specs/README.md", "x");
  TempDir outside;
  std::filesystem::create_symlink(outside.path(), repo.path() / "out");
  auto escaping = build_codebase_index(config, repo.path(), 1);
  ASSERT_FALSE(escaping);
  EXPECT_EQ(escaping.error().kind(), ErrorKind::Refused);
}

}  // namespace
}  // namespace brackwell
