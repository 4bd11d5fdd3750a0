/*
 * Checks how the units a spec owns become content hashes, and how lint findings become a verdict.
 * The hashing tests write files into a temporary repository, put hand-made resolved units into an
 * index under one spec id, and pass both to hash_spec_units, which reads the files from disk, so
 * they must be written before the call. Expected hashes are built with digest_corpus_files from
 * pairs of path and content: the tests pin what goes into a digest, not its hex value. The lint
 * test needs no repository and works on findings held in memory.
 */
#include <gtest/gtest.h>

#include "core/attest/attestation_build.h"
#include "core/support/hash.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// An empty file list makes a unit that resolved to nothing. With ownership false the unit must not
// appear in the result at all.
ResolvedUnit owned(UnitRef unit, std::vector<std::string> files, bool ownership = true) {
  ResolvedUnit out{std::move(unit), RelationKind::Establishes, ownership, {}};
  for (std::string& file : files) out.locations.push_back({std::move(file), std::nullopt});
  return out;
}

// The units hang on a single mapping for 042-x, so the fixture's hash() has to ask for that same
// id.
CodebaseIndex index_of(std::vector<ResolvedUnit> units) {
  CodebaseIndex index;
  index.traceability.mappings.push_back(TraceMapping{.spec_id = "042-x"});
  index.traceability.mappings.back().resolved_units = std::move(units);
  return index;
}

class SpecUnitsTest : public ::testing::Test {
 protected:
  Result<SpecUnits> hash(std::vector<ResolvedUnit> units) const {
    return hash_spec_units(config, repo.path(), "042-x", index_of(std::move(units)));
  }
  // Gives nullopt for a failed call, for a unit count other than one and for a unit without a
  // hash. Only the failed call is reported here; comparing the result with a real digest catches
  // the other two.
  std::optional<std::string> one_hash(ResolvedUnit unit) const {
    auto units = hash({std::move(unit)});
    EXPECT_TRUE(units.has_value()) << format_command_error(units.error());
    return units && units->units.size() == 1 ? units->units[0].content_hash : std::nullopt;
  }
  TempDir repo;
  Config config;
};

TEST_F(SpecUnitsTest, OwningUnitsOnlyAndUnresolvedOnesWithoutHash) {
  // The CRLF is deliberate: the expected digests hold a bare LF, so line endings are normalised
  // before hashing.
  repo.write("src/a.rs", "fn a() {}\r\n");
  auto units = hash({owned(UnitRef::of_file("src/a.rs"), {"src/a.rs"}),
                     owned(UnitRef::of_symbol("gone"), {}, false),
                     owned(UnitRef::of_symbol("m::f"), {"src/a.rs", "src/a.rs"}),
                     owned(UnitRef::of_file("missing.rs"), {})});
  ASSERT_TRUE(units.has_value());
  // The owned missing.rs has no location, which clears the flag. The unowned "gone" has none
  // either but does not count, as the last check of this test shows by itself.
  EXPECT_FALSE(units->resolved);
  ASSERT_EQ(units->units.size(), 3u);
  EXPECT_EQ(units->units[0].content_hash, digest_corpus_files({{"src/a.rs", "fn a() {}\n"}}));
  // A file located twice is digested twice; locations are not merged.
  EXPECT_EQ(units->units[1].content_hash,
            digest_corpus_files({{"src/a.rs", "fn a() {}\n"}, {"src/a.rs", "fn a() {}\n"}}));
  EXPECT_EQ(units->units[2], (AttestedUnit{UnitRef::of_file("missing.rs"), std::nullopt}));

  // A spec without a mapping is no error: it counts as resolved, with no units.
  auto unmapped = hash_spec_units(config, repo.path(), "043-y", index_of({}));
  ASSERT_TRUE(unmapped.has_value());
  EXPECT_TRUE(unmapped->resolved);
  EXPECT_TRUE(unmapped->units.empty());
  EXPECT_TRUE(hash({owned(UnitRef::of_symbol("gone"), {}, false)})->resolved);
}

TEST_F(SpecUnitsTest, DirectoriesHashTheirWalkedContent) {
  // The state directory is placed inside the hashed directory so that the walk has something to
  // leave out there.
  config.layout.state_dir = "lib/state";
  repo.write("lib/b.txt", "b");
  // The byte 0xff makes this invalid UTF-8, so the file counts by the digest of its raw bytes, CR
  // included.
  repo.write("lib/raw.bin", "\xff\x0d\x0a");
  repo.write("lib/target/skipped.rs", "x");
  repo.write("lib/state/skipped.txt", "x");
  fs::create_symlink("b.txt", repo.path() / "lib/link");
  fs::create_directories(repo.path() / "empty");
  const UnitRef lib = UnitRef::of_directory("lib");
  // The link contributes its target text "b.txt", not the content "b" behind it, and nothing from
  // lib/target or lib/state appears.
  EXPECT_EQ(one_hash(owned(lib, {"lib"})),
            digest_corpus_files({{"lib/b.txt", "b"},
                                 {"lib/link", "b.txt"},
                                 {"lib/raw.bin", sha256_pin(sha256_hex("\xff\x0d\x0a"))}}));
  // An empty directory still gets a hash, from one entry with empty content whose path has lost
  // the trailing slash.
  EXPECT_EQ(one_hash(owned(UnitRef::of_directory("empty"), {"empty/"})),
            digest_corpus_files({{"empty", ""}}));
  // Only excluded content: the directory stands for itself.
  EXPECT_EQ(one_hash(owned(UnitRef::of_directory("lib/target"), {"lib/target"})),
            digest_corpus_files({{"lib/target", ""}}));
}

TEST_F(SpecUnitsTest, ReadFailuresNameThePathTheSpecAndTheUnit) {
  repo.write("raw.rs", "\xff");
  TempDir outside;
  outside.write("secret.rs", "s");
  fs::create_symlink(outside.path() / "secret.rs", repo.path() / "escape.rs");
  struct Case {
    std::string file;
    ErrorKind kind;
    std::string reason;
  };
  // raw.rs exists but is not text, so it is refused; deleted.rs was never written, so the system's
  // own error comes back as Io.
  const Case cases[] = {
      {"raw.rs", ErrorKind::Refused, "stream did not contain valid UTF-8"},
      {"deleted.rs", ErrorKind::Io, "No such file or directory"},
  };
  for (const Case& c : cases) {
    auto units = hash({owned(UnitRef::of_file(c.file), {c.file})});
    ASSERT_FALSE(units.has_value()) << c.file;
    EXPECT_EQ(units.error().kind(), c.kind) << c.file;
    EXPECT_EQ(units.error().message(), "read " + (repo.path() / c.file).string() +
                                           " for spec '042-x' unit File { path: \"" + c.file +
                                           "\", planned: false }: " + c.reason);
  }
  // A link out is refused with the walk's own message, as in every form of attest.
  auto escaped = hash({owned(UnitRef::of_file("escape.rs"), {"escape.rs"})});
  ASSERT_FALSE(escaped.has_value());
  EXPECT_EQ(escaped.error().kind(), ErrorKind::Refused);
  EXPECT_EQ(escaped.error().message(),
            "refused to read the repository: 'escape.rs' is a link to " +
                (outside.path() / "secret.rs").string() +
                ", outside it (spec 144). A governed read through it would judge content the "
                "repository does not hold; remove the link or point it inside the repository");
}

// What `include_bytes!` brings into a symbol or module need not be text: it
// counts by the digest of its bytes, while a file unit must still be text.
TEST_F(SpecUnitsTest, ABinaryFileIncludedIntoAnItemHashesByItsDigest) {
  repo.write("src/lib.rs", "pub static LOGO: &[u8] = include_bytes!(\"logo.bin\");\n");
  repo.write("src/logo.bin", "\x89PNG\xff");
  const std::string pinned = sha256_pin(sha256_hex("\x89PNG\xff"));
  for (const UnitRef& unit : {UnitRef::of_symbol("core::LOGO"), UnitRef::of_module("core")})
    EXPECT_EQ(one_hash(owned(unit, {"src/lib.rs", "src/logo.bin"})),
              digest_corpus_files(
                  {{"src/lib.rs", "pub static LOGO: &[u8] = include_bytes!(\"logo.bin\");\n"},
                   {"src/logo.bin", pinned}}))
        << describe_unit_ref(unit);
  // The same bytes that hashed as part of a symbol and a module are refused once the unit is the
  // file itself.
  auto file = hash({owned(UnitRef::of_file("src/logo.bin"), {"src/logo.bin"})});
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().kind(), ErrorKind::Refused);
}

TEST(AttestationLint, VerdictCountsErrorsAndWarningsAndHashesEveryFinding) {
  // No findings still serialize to "[]" and a newline, so the hash of a lint run without findings
  // is that of three bytes, not of empty input.
  EXPECT_EQ(*canonical_findings_bytes({}), "[]\n");
  const Violation info{"L-001", Severity::Info, "m", std::nullopt, {}};
  const Violation warning{"L-002", Severity::Warning, "m", "specs/a/spec.md", {}};
  const LintVerdict none = *make_lint_verdict({});
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.findings_hash, sha256_hex("[]\n"));
  // An info finding leaves ok true but changes the hash, so it cannot come or go unnoticed.
  const LintVerdict infos = *make_lint_verdict({info});
  EXPECT_TRUE(infos.ok);
  EXPECT_NE(infos.findings_hash, none.findings_hash);
  EXPECT_FALSE(make_lint_verdict({info, warning})->ok);
  EXPECT_EQ(*canonical_findings_bytes({warning}),
            "[\n  {\n    \"code\": \"L-002\",\n    \"message\": \"m\",\n    \"path\": "
            "\"specs/a/spec.md\",\n    \"severity\": \"warning\"\n  }\n]\n");
}

}  // namespace
}  // namespace brackwell
