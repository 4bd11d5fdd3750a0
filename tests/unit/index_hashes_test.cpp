/*
 * Checks what decides the hashes the index keeps for spec shards, package shards, inputs and
 * slices. The tests write a small repository into a TempDir, hash it, rewrite a file and ask
 * whether the hash moved. Expected values are often rebuilt with digest_corpus_files from path and
 * text pairs, which shows exactly what went in and in what reduced form. Hashes are taken from the
 * disk at the time of the call, so the order of writes and assertions matters: later checks build
 * on files that earlier steps left behind.
 */
#include <gtest/gtest.h>

#include "core/index/content_hashes.h"
#include "core/index/index_inputs.h"
#include "core/support/hash.h"
#include "core/workspace/manifest_projections.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// The relation and the flag are fixed because these tests vary only the unit, its file and its
// span. A null span marks a unit that resolved to a file without a line range, which keeps that
// file out of the spec shard.
ResolvedUnit unit_at(UnitRef unit, std::string file, std::optional<LineSpan> span) {
  return {std::move(unit), RelationKind::Establishes, true, {{std::move(file), span}}};
}

TEST(IndexHashes, SpecShardCoversTheSpecFileAndSpannedUnitFilesOnly) {
  TempDir repo;
  repo.write("specs/012-x/spec.md", "---\nid: 012-x\n---\n");
  repo.write("docs/a.md", "# A\n");
  repo.write("src/lib.rs", "pub fn f() {}\n");
  repo.write("src/plain.rs", "x");
  TraceMapping mapping{.spec_id = "012-x"};
  // Two units with spans share src/lib.rs, so the set below must hold it once. docs/b.md is not
  // written at all, and src/plain.rs exists but has no span; neither may appear.
  mapping.resolved_units = {
      unit_at(UnitRef::of_section("docs/a.md", "a"), "docs/a.md", LineSpan{1, 1}),
      unit_at(UnitRef::of_symbol("f"), "src/lib.rs", LineSpan{1, 1}),
      unit_at(UnitRef::of_module("m"), "src/lib.rs", LineSpan{1, 1}),
      unit_at(UnitRef::of_section("docs/b.md", "b"), "docs/b.md", std::nullopt),
      unit_at(UnitRef::of_file("src/plain.rs"), "src/plain.rs", std::nullopt),
  };
  EXPECT_EQ(collect_spanned_unit_files(mapping),
            (std::set<std::string>{"docs/a.md", "src/lib.rs"}));

  // The mapping is captured by reference and the files are read again on each call, so the result
  // reflects the latest write.
  auto hash = [&](std::string_view specs_dir = "specs") {
    return hash_spec_shard(repo.path(), specs_dir, mapping);
  };
  const std::string before = hash();
  // Trailing slashes on the specs directory must not change the hash, however the setting is
  // spelled.
  EXPECT_EQ(hash("specs//"), before);
  EXPECT_EQ(before, digest_corpus_files({{"specs/012-x/spec.md", "---\nid: 012-x\n---\n"},
                                         {"docs/a.md", "# A\n"},
                                         {"src/lib.rs", "pub fn f() {}\n"}}));
  // A unit claims this file, but without a span, so editing it leaves the shard alone.
  repo.write("src/plain.rs", "edited");
  EXPECT_EQ(hash(), before);
  // Line endings are evened out before hashing: a CRLF checkout gives the same shard as an LF one.
  repo.write("docs/a.md", "# A\r\n");
  EXPECT_EQ(hash(), before);
  repo.write("docs/a.md", "# A edited\n");
  EXPECT_NE(hash(), before);
  // The byte 0xff is not valid UTF-8, so the spec file drops out and only the two unit files
  // remain, docs/a.md with its last edit.
  repo.write("specs/012-x/spec.md", "\xff not text");
  EXPECT_EQ(hash(), digest_corpus_files(
                        {{"docs/a.md", "# A edited\n"}, {"src/lib.rs", "pub fn f() {}\n"}}));
}

// A spanned unit file that is not text (what `include_bytes!` brings into
// a symbol) still counts, by the digest of its bytes; a spec file that is
// not text still counts for nothing.
TEST(IndexHashes, SpecShardCoversAUnitFileThatIsNotText) {
  TempDir repo;
  repo.write("specs/012-x/spec.md", "---\nid: 012-x\n---\n");
  repo.write("src/logo.bin", "\x89PNG\xff");
  TraceMapping mapping{.spec_id = "012-x"};
  mapping.resolved_units = {
      unit_at(UnitRef::of_symbol("core::LOGO"), "src/logo.bin", LineSpan{1, 1})};
  const std::string before = hash_spec_shard(repo.path(), "specs", mapping);
  // The binary file's entry holds the pinned SHA-256 of its bytes where a text file's entry would
  // hold its text.
  EXPECT_EQ(before, digest_corpus_files({{"specs/012-x/spec.md", "---\nid: 012-x\n---\n"},
                                         {"src/logo.bin", sha256_pin(sha256_hex("\x89PNG\xff"))}}));
  // Both versions are invalid as text and differ only in the last byte. The hash must still move,
  // so the file can be neither skipped nor replaced by a constant marker.
  repo.write("src/logo.bin", "\x89PNG\xfe");
  EXPECT_NE(hash_spec_shard(repo.path(), "specs", mapping), before);
}

TEST(IndexHashes, PackageShardThroughItsManifestProjection) {
  TempDir repo;
  const PackageRecord web{.name = "web", .path = "web", .kind = PackageKind::NpmPackage};
  // An empty path places the package at the repository root, so its manifest is Cargo.toml and not
  // core/Cargo.toml.
  const PackageRecord core{.name = "core", .path = "", .kind = PackageKind::RustLib};
  auto hash = [&](const PackageRecord& p) {
    return hash_package_shard(repo.path(), p, "brackwell");
  };

  EXPECT_EQ(hash(web), digest_corpus_files({}));  // no manifest: no entries
  // The two records differ in name, path and kind, yet agree while neither has a manifest: the
  // record itself adds nothing to the hash.
  EXPECT_EQ(hash(web), hash(core));

  repo.write("web/package.json", R"({"name": "web", "version": "1.0.0", "scripts": {}})");
  const std::string npm = hash(web);
  EXPECT_EQ(npm,
            digest_corpus_files({{"web/package.json", R"({"name":"web","version":"1.0.0"})"}}));
  // The scripts change and the keys swap places, but name and version keep their values, so the
  // projection and the hash stay the same.
  repo.write("web/package.json",
             "{\n  \"scripts\": {\"t\": 1},\n  \"version\": \"1.0.0\",\n"
             "  \"name\": \"web\"\n}\n");
  EXPECT_EQ(hash(web), npm);
  repo.write("web/package.json", R"({"name": "web", "version": "1.0.1"})");
  EXPECT_NE(hash(web), npm);
  // A manifest that does not parse has no projection. Its raw text is hashed instead, so a broken
  // file still counts.
  repo.write("web/package.json", "[not an object");
  EXPECT_EQ(hash(web), digest_corpus_files({{"web/package.json", "[not an object"}}));

  // A Cargo package shard follows the dependency tables and nothing else.
  repo.write("Cargo.toml",
             "[package]\nname = \"core\"\nversion = \"0.1.0\"\n[dependencies]\n"
             "serde = \"1\"\n");
  // The rewrite below bumps the package version, adds a blank line and changes the quote style.
  // None of these alters the parsed dependency tables, unlike the npm case, where the version
  // counts.
  const std::string cargo = hash(core);
  repo.write("Cargo.toml",
             "[package]\nname = \"core\"\nversion = \"0.2.0\"\n\n[dependencies]\n"
             "serde = '1'\n");
  EXPECT_EQ(hash(core), cargo);
  repo.write("Cargo.toml", "[package]\nname = \"core\"\n[dependencies]\nserde = \"1.1\"\n");
  EXPECT_NE(hash(core), cargo);
}

TEST(IndexHashes, CargoDependenciesKeepOnlyTheDependencyTables) {
  const auto deps = collect_cargo_dependencies(
      "[package]\nname = \"x\"\n[dependencies]\na = \"1\"\n[dev-dependencies]\nb = { version = "
      "\"2\" }\n[target.'cfg(unix)'.dependencies]\nc = \"3\"\n[target.'cfg(windows)']\nrustflags "
      "= []\n[workspace]\nmembers = [\"m\"]\n[workspace.dependencies]\nd = \"4\"\n[features]\n"
      "f = []\n");
  // The cfg(windows) target holds only rustflags and so vanishes whole, while workspace keeps its
  // dependencies and loses its members. The j delimiter is needed because the text after cfg(unix
  // contains a parenthesis followed by a quote, which would end a plain raw string.
  EXPECT_EQ(deps, R"j({"dependencies":{"a":"1"},"dev-dependencies":{"b":{"version":"2"}},)j"
                  R"j("target":{"cfg(unix)":{"dependencies":{"c":"3"}}},)j"
                  R"j("workspace":{"dependencies":{"d":"4"}}})j");
  // A valid manifest without dependency tables gives an empty object, while one that does not
  // parse gives no value. Callers can tell the two apart.
  EXPECT_EQ(collect_cargo_dependencies("[package]\nname = \"x\"\n"), "{}");
  EXPECT_EQ(collect_cargo_dependencies("[package\n"), std::nullopt);
}

TEST(IndexHashes, InputsAndTheContentHash) {
  const DigestedInputs none = digest_index_inputs({});
  EXPECT_TRUE(none.inputs.empty());
  EXPECT_EQ(none.digest, digest_corpus_files({}));

  const DigestedInputs two = digest_index_inputs({{"a", "x"}, {"b", "y"}});
  // Hashing has two levels: each input is digested as a corpus of one path and text, then the
  // total digest runs over the paths paired with those digests.
  EXPECT_EQ(two.inputs.at("a").content_hash, digest_corpus_files({{"a", "x"}}));
  EXPECT_EQ(two.digest, digest_input_map(two.inputs));
  EXPECT_EQ(two.digest, digest_corpus_files({{"b", two.inputs.at("b").content_hash},
                                             {"a", two.inputs.at("a").content_hash}}));

  const std::string ordered =
      compute_content_hash({{"spec:1", "s"}, {"package:p", "q"}, {"inputs", "i"}});
  EXPECT_EQ(compute_content_hash({{"inputs", "i"}, {"spec:1", "s"}, {"package:p", "q"}}), ordered);
  // The label is hashed along with the value: package:p becomes package:moved with the same q, and
  // the result must differ. The order of the parts, by contrast, is ignored.
  EXPECT_NE(compute_content_hash({{"spec:1", "s"}, {"package:moved", "q"}, {"inputs", "i"}}),
            ordered);
  // Two packages at one path both count.
  EXPECT_NE(compute_content_hash({{"package:p", "q"}, {"package:p", "q"}}),
            compute_content_hash({{"package:p", "q"}}));
}

TEST(IndexInputs, ConfigurationFileAndGlobMatchesWithTheirProjections) {
  TempDir repo;
  Config config;
  config.layout.state_dir = "state";
  config.index.extra_hashed_inputs = {".github/workflows/**/*",
                                      "nested/**/*",
                                      "standards/**/*",
                                      "*.toml",
                                      "state/*",
                                      "[",
                                      "standards"};
  EXPECT_TRUE(collect_index_inputs(config, repo.path()).empty());

  const std::string workflow = "on: push\njobs:\n  b:\n    steps:\n      - uses: actions/x@v4\n";
  repo.write("brackwell.toml", "[index]\n");
  repo.write(".github/workflows/ci.yml", workflow);
  repo.write(".github/workflows/README.md", "uses: a@b\n");
  repo.write(".github/workflows/bad.yaml", "a: [\n");
  repo.write("nested/.github/workflows/deep.yaml", workflow);
  repo.write("standards/Cargo.toml", "[dependencies]\nserde = \"1\"\n");
  repo.write("standards/package.json", R"({"dependencies": {"a": "^1"}})");
  repo.write("standards/blob.bin", "\xff\xfe");
  repo.write("state/s.txt", "s");
  const std::vector<IndexInput> inputs = collect_index_inputs(config, repo.path());
  // The action's version after the @ is cut, so moving from v4 to another tag would not change
  // this input. Keys carry an s: prefix and are sorted, which puts jobs ahead of on.
  const std::string masked =
      R"({"s:jobs":{"s:b":{"s:steps":[{"s:uses":"actions/x@"}]}},"s:on":"push"})";
  // The README and the unparsable YAML keep their raw text, and dependency versions become a
  // placeholder. The binary blob and the state file are absent, and brackwell.toml is listed once.
  // The comparison is ordered, so paths must come out sorted.
  EXPECT_EQ(inputs, (std::vector<IndexInput>{
                        {".github/workflows/README.md", "uses: a@b\n"},
                        {".github/workflows/bad.yaml", "a: [\n"},
                        {".github/workflows/ci.yml", masked},
                        {"brackwell.toml", "[index]\n"},
                        {"nested/.github/workflows/deep.yaml", masked},
                        {"standards/Cargo.toml", R"({"dependencies":{"serde":"<version>"}})"},
                        {"standards/package.json", R"({"dependencies":{"a":"<version>"}})"},
                    }));
}

TEST(IndexInputs, SliceHashCountsEachTextFileOnce) {
  TempDir repo;
  repo.write("src/a.rs", "a");
  repo.write("src/b.rs", "b");
  // Both patterns match src/a.rs, which must enter the digest once.
  const std::string both = hash_file_set(repo.path(), {"src/*.rs", "src/a.*"});
  EXPECT_EQ(both, digest_corpus_files({{"src/a.rs", "a"}, {"src/b.rs", "b"}}));
  repo.write("src/c.rs", "\xff");
  EXPECT_EQ(hash_file_set(repo.path(), {"src/*.rs"}), both);
  EXPECT_EQ(hash_file_set(repo.path(), {"["}), digest_corpus_files({}));
  // The slice's name is only the key of the result; its value equals the plain file set hash.
  EXPECT_EQ(compute_slice_hashes(repo.path(), {{"core", {"src/*.rs"}}}),
            (std::map<std::string, std::string>{{"core", both}}));
  EXPECT_TRUE(compute_slice_hashes(repo.path(), {}).empty());
}

// The index build refuses a link out anywhere it walks; the derived and
// state directories it does not walk, so a glob must leave such a link out.
TEST(IndexInputs, NoGlobMatchLeadsOutOfTheRepository) {
  TempDir repo, outside;
  outside.write("leak.md", "outside\n");
  repo.write("docs/a.md", "a\n");
  repo.write("docs/b.md", "b\n");
  // The directories must exist first, since create_symlink does not make missing parents.
  std::filesystem::create_directories(repo.path() / ".derived");
  std::filesystem::create_directories(repo.path() / "state");
  std::filesystem::create_symlink(outside.path(), repo.path() / ".derived/out");
  std::filesystem::create_symlink(outside.path() / "leak.md", repo.path() / "state/leak.md");
  // A relative link target is resolved from the link's own directory, so this one reaches
  // docs/b.md.
  std::filesystem::create_symlink("../docs/b.md", repo.path() / ".derived/in.md");
  // An absolute text leads out, though it names a file of the repository.
  std::filesystem::create_symlink(repo.path() / "docs/b.md", repo.path() / ".derived/abs.md");
  Config config;
  config.layout.state_dir = "state";
  config.index.extra_hashed_inputs = {"**/*.md"};
  std::vector<std::string> paths;
  for (const IndexInput& input : collect_index_inputs(config, repo.path()))
    paths.push_back(input.path);
  // A link that stays inside the repository is read as the file it names.
  EXPECT_EQ(paths, (std::vector<std::string>{".derived/in.md", "docs/a.md", "docs/b.md"}));
  // hash_file_set takes no Config and cannot know the state directory, so state/leak.md must be
  // left out here because of where it leads.
  EXPECT_EQ(
      hash_file_set(repo.path(), {"**/*.md"}),
      digest_corpus_files({{".derived/in.md", "b\n"}, {"docs/a.md", "a\n"}, {"docs/b.md", "b\n"}}));
}

}  // namespace
}  // namespace brackwell
