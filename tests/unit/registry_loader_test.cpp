/*
 * Exercises load_registry, which turns the shards under a repository's derived tree into one
 * RegistryDocument or returns an error. A typical test writes specs into a CorpusFixture, calls
 * commit_registry to put the shards on disk, and then loads them. Tests of damaged, missing or
 * linked shards make their change between those two steps, because an earlier change would not
 * touch the committed files. Where records, hashes or findings must agree, the CompiledCorpus
 * returned by commit_registry supplies the expected values, and the last test compares the file
 * reader with registry_from_shards.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compile/loader.h"
#include "core/compile/shard_files.h"
#include "core/support/hash.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
namespace fs = std::filesystem;

// The trailing slash lets a test append a bare file name.
const std::string kShardDir = ".derived/spec-registry/by-spec/";

// Compiles the fixture's corpus and writes its shards as `compile` would.
RegistryDocument load(const CorpusFixture& corpus) {
  // Reads what is already on disk, so the caller must have committed a registry or created its
  // directory first. A failure is recorded with EXPECT, since ASSERT cannot be used in a function
  // that returns a value, and the caller goes on with an empty document.
  auto loaded = load_registry(corpus.config, corpus.repo.path());
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : format_command_error(loaded.error()));
  return loaded ? std::move(*loaded) : RegistryDocument{};
}

// Flattens each finding to "code severity path message", in document order, with "-" where there
// is no path. Owners are left out, so equal lines do not prove equal violations.
std::vector<std::string> lines(const RegistryDocument& document) {
  std::vector<std::string> out;
  for (const Violation& v : document.validation.violations)
    out.push_back(v.code + " " + std::string(severity_name(v.severity)) + " " +
                  v.path.value_or("-") + " " + v.message);
  return out;
}

TEST(RegistryLoader, MissingRegistryPointsAtCompile) {
  CorpusFixture corpus;
  auto loaded = load_registry(corpus.config, corpus.repo.path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(format_command_error(loaded.error()),
            "io error: read " + (corpus.repo.path() / ".derived/spec-registry").string() +
                " (run `brackwell compile` first?): not found");
  EXPECT_EQ(exit_code(loaded.error()), 4);
}

TEST(RegistryLoader, RegistryWithoutShardsIsEmptyAndPasses) {
  CorpusFixture corpus;
  // The directory alone is enough to load: no by-spec folder exists here. With no entries to hash,
  // the content hash is that of the empty string, and an empty finding list passes.
  fs::create_directories(corpus.repo.path() / ".derived/spec-registry");
  RegistryDocument document = load(corpus);
  EXPECT_TRUE(document.specs.empty());
  EXPECT_TRUE(document.validation.violations.empty());
  EXPECT_TRUE(document.validation.passed);
  EXPECT_EQ(document.build.content_hash, sha256_hex(""));
  EXPECT_EQ(document.spec_version, "1.10.0");
}

TEST(RegistryLoader, SameBuildAndRecordsAsTheCompilationThatWroteIt) {
  CorpusFixture corpus;
  corpus.minimal("001-a-b");
  // In file names '-' (0x2D) sorts before '.' (0x2E), which puts 001-a-b.json ahead of 001-a.json;
  // comparing the ids puts the shorter 001-a first.
  corpus.minimal("001-a", "depends_on: [001-a-b]\n");
  corpus.minimal("002-c");
  corpus.repo.write(kShardDir + "notes.txt", "not a shard");
  CompiledCorpus compiled = corpus.commit_registry();
  RegistryDocument document = load(corpus);
  // 001-a-b.json is read before 001-a.json, yet the records are by id.
  ASSERT_EQ(document.specs.size(), 3u);
  EXPECT_EQ(document.specs[0].id, "001-a");
  EXPECT_EQ(document.specs[1].id, "001-a-b");
  EXPECT_EQ(document.specs, compiled.document.specs);
  EXPECT_EQ(document.build.content_hash, compiled.document.build.content_hash);
  EXPECT_EQ(document.build.compiler_id, "brackwell");
  EXPECT_EQ(document.build.compiler_version, "0.30.0");
  EXPECT_EQ(document.build.input_root, ".");
}

TEST(RegistryLoader, VersionGateAndUnreadableShards) {
  struct Case {
    std::string version;
    std::string error;  // empty: loads
  };
  // Only MAJOR decides between supported and unsupported, so 1.11.0 loads although the shards are
  // written as 1.10.0. "1.10" fails earlier, as it lacks the third number.
  const std::vector<Case> cases = {
      {"1.10.0", ""},
      {"1.11.0", ""},
      {"2.0.0",
       "schema error: registry schema MAJOR 2 is unsupported (this build understands 1.x)"},
      {"1.10", "schema error: registry schemaVersion '1.10' is not semver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CorpusFixture corpus;
    corpus.minimal("001-a");
    // Two shards are committed and just the second is altered, so the failing cases show that one
    // bad shard fails the whole load.
    corpus.minimal("002-b");
    corpus.commit_registry();
    const std::string name = kShardDir + "002-b.json";
    std::string bytes = corpus.repo.read(name);
    const std::string member = "\"specVersion\": \"1.10.0\"";
    // Without this check a changed rendering would pass npos to replace, which throws instead of
    // reporting a plain failure.
    ASSERT_NE(bytes.find(member), std::string::npos);
    bytes.replace(bytes.find(member), member.size(), "\"specVersion\": \"" + c.version + "\"");
    corpus.repo.write(name, bytes);
    auto loaded = load_registry(corpus.config, corpus.repo.path());
    if (c.error.empty()) {
      EXPECT_TRUE(loaded.has_value());
      continue;
    }
    ASSERT_FALSE(loaded);
    EXPECT_EQ(format_command_error(loaded.error()), c.error);
    EXPECT_EQ(exit_code(loaded.error()), 4);
  }

  CorpusFixture corpus;
  corpus.minimal("001-a");
  corpus.commit_registry();
  corpus.repo.write(kShardDir + "x.json", "{not json");
  auto loaded = load_registry(corpus.config, corpus.repo.path());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), ErrorKind::Schema);
  // Just the start is compared, because the rest is the parser's own description. The shard is
  // named by its file name, not its full path.
  EXPECT_TRUE(format_command_error(loaded.error())
                  .starts_with("schema error: invalid registry shard x.json: "))
      << format_command_error(loaded.error());
}

TEST(RegistryLoader, NothingIsReadThroughALinkInTheDerivedTree) {
  const std::string kWritten =
      "`: it is a symbolic link, and the derived tree holds only the files brackwell writes "
      "there (spec 127). Remove it and run the verb that writes it";
  struct Case {
    std::string link;     // moved outside, a link left in its place
    std::string refusal;  // the start of the refusal; empty: loads
  };
  const std::vector<Case> cases = {
      {kShardDir + "001-a.json", "refused to read `{repo}/" + kShardDir + "001-a.json" + kWritten},
      {".derived/spec-registry/by-spec",
       "refused to read `{repo}/.derived/spec-registry/by-spec" + kWritten},
      {".derived/spec-registry", "refused to read `{repo}/.derived/spec-registry" + kWritten},
      {".derived",
       "refused to read the repository: '.derived' is a link to {outside}, outside it, and the "
       "derived tree or a governed file beside it is read through that link (spec 147)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    CorpusFixture corpus;
    corpus.minimal("001-a");
    corpus.commit_registry();
    testing::TempDir outside;
    const fs::path moved = outside.path() / "moved";
    // The rename comes first because the link needs the name it frees. It must stay within one
    // filesystem, since fs::rename cannot move across two.
    fs::rename(corpus.repo.path() / c.link, moved);
    fs::create_symlink(moved, corpus.repo.path() / c.link);
    auto loaded = load_registry(corpus.config, corpus.repo.path());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ErrorKind::Refused);
    // The text holds one placeholder, cut from '{' to '}' inclusive: for "{repo}" that is 6
    // characters. A link at .derived is reported by its resolved target, hence canonical; the
    // deeper links are reported by their path in the repository.
    std::string expected = c.refusal;
    expected.replace(
        expected.find('{'), expected.find('}') - expected.find('{') + 1,
        c.link == ".derived" ? fs::canonical(moved).string() : corpus.repo.path().string());
    EXPECT_TRUE(loaded.error().message().starts_with(expected)) << loaded.error().message();
  }
  // A derived directory that a link keeps inside the repository is refused
  // too, as the writers refuse it.
  CorpusFixture corpus;
  corpus.minimal("001-a");
  corpus.commit_registry();
  fs::rename(corpus.repo.path() / ".derived", corpus.repo.path() / "kept");
  // A relative target is resolved from the directory that holds the link, so "kept" stays inside
  // the repository.
  fs::create_symlink("kept", corpus.repo.path() / ".derived");
  auto inside = load_registry(corpus.config, corpus.repo.path());
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().kind(), ErrorKind::Refused);
}

TEST(RegistryLoader, ResolutionChecksOverTheLoadedIdsAlone) {
  CorpusFixture corpus;
  corpus.spec("001-old",
              "id: 001-old\ntitle: T\nstatus: superseded\ncreated: 2024-01-01\nsummary: S\n"
              "superseded_by: 002-new\n");
  corpus.spec("003-orphan",
              "id: 003-orphan\ntitle: T\nstatus: superseded\ncreated: 2024-01-01\nsummary: S\n"
              "retirement_rationale: gone\n");
  corpus.minimal("002-new", "depends_on: [001-old]\n");
  corpus.minimal("004-user", "depends_on: [002-new]\n");
  corpus.commit_registry();
  // During compilation 002-new existed, so the references to it from 001-old and 004-user dangle
  // only once its shard is gone. Its spec.md is still on disk, which shows that the loader
  // resolves against loaded shards and not against the spec files. 003-orphan fails for a
  // different reason: it names no successor.
  fs::remove(corpus.repo.path() / (kShardDir + "002-new.json"));

  RegistryDocument document = load(corpus);
  std::vector<std::string> found = lines(document);
  const std::vector<std::string> resolution = {
      "V-008 error specs/001-old/spec.md superseded_by '002-new' does not resolve to an "
      "existing spec",
      "V-008 error specs/003-orphan/spec.md status is 'superseded' but superseded_by is missing",
      "V-010 warning specs/004-user/spec.md depends_on '002-new' does not resolve to an "
      "existing spec",
  };
  // Checks presence, not the full list, so further findings would not break the test.
  for (const std::string& line : resolution)
    EXPECT_NE(std::find(found.begin(), found.end(), line), found.end()) << line;
  EXPECT_FALSE(document.validation.passed);
}

TEST(RegistryLoader, UnresolvedDependencyAloneStillPasses) {
  CorpusFixture corpus;
  corpus.minimal("001-a", "depends_on: [009-nowhere]\n");
  corpus.commit_registry();
  RegistryDocument document = load(corpus);
  EXPECT_EQ(lines(document),
            (std::vector<std::string>{"V-010 warning specs/001-a/spec.md depends_on '009-nowhere' "
                                      "does not resolve to an existing spec"}));
  // V-010 is a warning, and warnings do not clear the passed flag.
  EXPECT_TRUE(document.validation.passed);
}

TEST(RegistryLoader, StoredAndRecomputedFindingsCountOnce) {
  CorpusFixture corpus;
  corpus.minimal("010-t");
  corpus.minimal("020-x", "amends: [010-t]\namends_verification: [099-none]\n");
  CompiledCorpus compiled = corpus.commit_registry();
  // The compiler stores the finding in 020-x's shard; the loader recomputes it.
  ASSERT_EQ(compiled.shards.size(), 2u);
  ASSERT_EQ(compiled.shards[1].local_violations.size(), 1u);
  EXPECT_EQ(compiled.shards[1].local_violations[0].code, "V-018");
  RegistryDocument document = load(corpus);
  // The same V-018 arrives twice, once stored in the shard and once recomputed from the loaded
  // ids; without merging there would be 2. It keeps passed false, so it counts as an error.
  ASSERT_EQ(document.validation.violations.size(), 1u) << ::testing::PrintToString(lines(document));
  EXPECT_EQ(document.validation.violations[0], compiled.shards[1].local_violations[0]);
  EXPECT_FALSE(document.validation.passed);
}

// A reader handed the shards `check` just found committed byte for byte
// sees what reading the files back would give, findings in the same order
// (by file name, where 001-a-b.json comes before 001-a.json).
TEST(RegistryLoader, ShardsInMemoryGiveTheDocumentTheFilesGive) {
  CorpusFixture corpus;
  corpus.minimal("001-a-b", "depends_on: [009-nowhere]\n");
  corpus.minimal("001-a", "depends_on: [001-a-b, 008-nowhere]\n");
  corpus.minimal("002-c", "amends: [001-a]\namends_verification: [099-none]\n",
                 "# Title\n\n## Part\n\ntext\n");
  CompiledCorpus compiled = corpus.commit_registry();
  RegistryDocument loaded = load(corpus);
  RegistryDocument kept = registry_from_shards(corpus.config, compiled.shards);
  // Three references dangle: 009-nowhere, 008-nowhere and 099-none. Requiring at least three
  // findings keeps the comparisons below from holding merely because both lists are empty.
  ASSERT_GE(lines(loaded).size(), 3u);
  EXPECT_EQ(lines(kept), lines(loaded));
  // Compares whole violations, including the owners that lines() drops; the line comparison above
  // gives the more readable failure.
  EXPECT_EQ(kept.validation.violations, loaded.validation.violations);
  EXPECT_EQ(kept.validation.passed, loaded.validation.passed);
  EXPECT_EQ(kept.specs, loaded.specs);
  EXPECT_EQ(kept.spec_version, loaded.spec_version);
  EXPECT_EQ(kept.build.content_hash, loaded.build.content_hash);
  EXPECT_EQ(kept.build.compiler_id, loaded.build.compiler_id);
  EXPECT_EQ(kept.build.compiler_version, loaded.build.compiler_version);
  EXPECT_EQ(kept.build.input_root, loaded.build.input_root);
}

}  // namespace
}  // namespace brackwell
