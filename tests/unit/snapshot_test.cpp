/*
 * Checks authority snapshots from both ends: the canonical JSON text with its strict reader, and
 * the collection of the facts a snapshot records. One sample snapshot is serialized, edited as
 * text and read back, and two snapshots are compared member by member. The build tests lay out
 * small directory trees and check which files, links and directories enter a frame and which stay
 * out. Reading and canonical form are separate steps: a document can be read without error and
 * still be refused for its bytes.
 */
#include <gtest/gtest.h>

#include "core/attest/snapshot_build.h"
#include "core/attest/snapshot_check.h"
#include "core/attest/snapshot_records.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The sample mixes filled and absent optional values so that both written forms are covered. The
// ownership counts add up: 1 claimed, 2 floor-only and 1 unclaimed make 4 source files. Later
// tests search the serialized text for these values, so changing one here means changing those
// searches too.
AuthoritySnapshot sample_snapshot() {
  AuthoritySnapshot s;
  s.schema_version = "0.1.0";
  s.tool = {"brackwell", "0.30.0"};
  s.digest = "frame/1";
  s.config = {true, "c"};
  s.schemas = {"1.10.0", "1.2.0", "0.1.0", "0.1.0"};
  s.corpus = {2, "i", "r"};
  s.committed = {{3, "h", true}, {0, std::nullopt, false}};
  s.governance_inputs = {{"brackwell.toml"}, "g"};
  s.verdicts.compile = {true, 0, 1};
  s.verdicts.lint = {true, "l"};
  s.verdicts.resolution = {false, 1, 0};
  s.verdicts.ownership = {4, 1, 2, 1};
  s.verdicts.unwitnessed = {1, 1};
  s.specs = {{"001-a", "approved", "complete", "t", "a", std::nullopt},
             {"002-b", "draft", std::nullopt, std::nullopt, std::nullopt, "non-utf8-direct-claim"}};
  s.exclusions = {{"target"}, std::nullopt, {}, {".derived/"}};
  return s;
}

// Dereferences the result without a check, so it is meant for snapshots that are known to
// serialize.
std::string bytes_of(const AuthoritySnapshot& snapshot) {
  return *snapshot_canonical_bytes(snapshot);
}

TEST(SnapshotRecords, CanonicalBytesAndReadBack) {
  const AuthoritySnapshot s = sample_snapshot();
  const std::string text = bytes_of(s);
  // Members bytewise: schemaVersion before schemas, stateDir written as null.
  for (const char* key :
       {"committed", "config", "corpus", "digest", "exclusions", "governanceInputs",
        "schemaVersion", "schemas", "specs", "tool", "verdicts"}) {
    // A line break, exactly two spaces and a quote match only at the top level, since nested
    // members are indented further.
    EXPECT_NE(text.find("\n  \"" + std::string(key) + "\": "), std::string::npos) << key;
  }
  // The names agree up to the seventh character, where V (0x56) sorts before s (0x73). An order
  // that ignores case would turn them round.
  EXPECT_LT(text.find("\"schemaVersion\""), text.find("\"schemas\""));
  EXPECT_NE(text.find("\"stateDir\": null,"), std::string::npos);
  // The absent hash would sort between files and matchesRecompute, so finding these two on
  // neighbouring lines proves that it was left out. The absent stateDir is written as null
  // instead.
  EXPECT_NE(text.find("\"index\": {\n      \"files\": 0,\n      \"matchesRecompute\": false\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"floorOnly\": 2,"), std::string::npos);
  EXPECT_TRUE(text.ends_with("}\n"));

  // White space after the document is accepted when reading. The canonical check below gets the
  // unpadded text, because it compares bytes.
  ReadResult<AuthoritySnapshot> read = deserialize_authority_snapshot(text + "\n\n");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, s);
  EXPECT_EQ(bytes_of(*read), text);
  EXPECT_TRUE(std::holds_alternative<RecomputeMatch>(
      *check_snapshot_canonical(RecomputeMatch{}, *read, text)));
}

TEST(SnapshotRecords, StrictReaderAndNonCanonicalForms) {
  const std::string text = bytes_of(sample_snapshot());
  // Replaces the first occurrence. A pattern that is not found fails the test, so an edit cannot
  // silently turn into a check of the unchanged text.
  auto edited = [&](std::string from, std::string to) {
    std::string out = text;
    const size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) out.replace(at, from.size(), to);
    return out;
  };
  // Gives empty text when the document reads without error, which then fails the prefix
  // comparisons.
  auto error_of = [](const std::string& document) {
    ReadResult<AuthoritySnapshot> read = deserialize_authority_snapshot(document);
    return read.ok() ? std::string() : read.error();
  };
  // Besides the prefix, the error has to carry a position in the text.
  auto starts = [](const std::string& error, std::string_view prefix) {
    return error.starts_with(prefix) && error.find(" at line ") != std::string::npos;
  };
  EXPECT_TRUE(starts(error_of(edited("\"files\": 3", "\"files\": -1")), "invalid "));
  EXPECT_TRUE(starts(error_of(edited("\"files\": 3", "\"files\": 1.5")), "invalid type"));
  // The number 1e3 is a whole number in value, but its exponent form reads as a floating-point
  // number, which a count does not accept.
  EXPECT_TRUE(starts(error_of(edited("\"specs\": 2", "\"specs\": 1e3")), "invalid type"));
  EXPECT_TRUE(starts(error_of(edited("\"schemaVersion\"", "\"SchemaVersion\"")),
                     "unknown field `SchemaVersion`, expected one of `schemaVersion`, `tool`"));
  EXPECT_TRUE(starts(error_of(edited("\"id\": \"001-a\",", "\"id\": \"001-a\", \"note\": 1,")),
                     "unknown field `note`"));
  EXPECT_TRUE(starts(error_of(edited("\"claimed\": 1,", "\"claimed\": 1, \"more\": 1,")),
                     "unknown field `more`, expected one of `sourceFiles`, `claimed`, "
                     "`floorOnly`, `unclaimed`"));
  // Unlike trailing line breaks, a second value after the document is an error.
  EXPECT_TRUE(starts(error_of(text + "{}"), "trailing characters"));
  EXPECT_TRUE(starts(error_of(edited("\"stateDir\": null,",
                                     "\"stateDir\": null, \"stateDir\": "
                                     "\"s\",")),
                     "duplicate field `stateDir`"));
  // The member reported is the one that follows schemaVersion in the declared order, not the first
  // missing one by name, which would be committed.
  EXPECT_TRUE(starts(error_of(R"({"schemaVersion": "0.1.0"})"), "missing field `tool`"));

  // Readable, but not the canonical bytes.
  const std::string arrays = edited(
      "\"ownership\": {\n      \"claimed\": 1,\n      \"floorOnly\": 2,\n      "
      "\"sourceFiles\": 4,\n      \"unclaimed\": 1\n    }",
      "\"ownership\": [4, 1, 2, 1]");
  // Three ways to write the same snapshot: ownership as a list in declared order (4 source files,
  // 1 claimed, 2 floor-only, 1 unclaimed), stateDir left out, and an absent hash written as null.
  // All three read back equal to the sample, so only the byte comparison tells them from the
  // canonical text.
  for (const std::string& document : {arrays, edited("\"stateDir\": null,", ""),
                                      edited("\"files\": 0,", "\"files\": 0, \"hash\": null,")}) {
    ReadResult<AuthoritySnapshot> read = deserialize_authority_snapshot(document);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, sample_snapshot());
    EXPECT_EQ(*check_snapshot_canonical(RecomputeMatch{}, *read, document),
              RecomputeOutcome(ContentMismatch{{"bytes are not the canonical serialization"}}));
  }
  // The added "x" takes over the old object's members, which keeps the rest of the text well
  // formed, so the list's length is the first thing wrong.
  EXPECT_TRUE(starts(error_of(edited("\"ownership\": {", "\"ownership\": [4, 1, 2], \"x\": {")),
                     "invalid length 3, expected struct SnapshotOwnership with 4 elements"));
  // The reader stops after the fourth element and reports the fifth as trailing. Column 31 is
  // where the 5 stands: four spaces, the quoted name, the colon and the space fill 17 columns, the
  // bracket is in 18, and the five numbers start at 19, 22, 25, 28 and 31.
  EXPECT_EQ(error_of(edited("\"ownership\": {", "\"ownership\": [4, 1, 2, 1, 5], \"x\": {")),
            "trailing characters at line 74 column 31");
  // This spec's absent reason is not written at all, so the edit adds the member instead of
  // repeating it. The reader accepts it beside the filled optional values.
  EXPECT_TRUE(deserialize_authority_snapshot(edited("\"status\": \"approved\",",
                                                    "\"status\": \"approved\", "
                                                    "\"specAttestationUnavailable\": \"x\","))
                  .ok());

  // A higher minor version is accepted and another major version is refused. A text with two parts
  // is refused as malformed before any comparison of versions.
  EXPECT_TRUE(check_snapshot_schema("0.2.0").has_value());
  EXPECT_EQ(check_snapshot_schema("1.0.0").error().message(),
            "snapshot schema MAJOR 1 is unsupported (this build understands 0.x)");
  EXPECT_EQ(check_snapshot_schema("0.1").error().message(),
            "snapshot schemaVersion '0.1' is not semver");
}

// Gives an empty list for every outcome other than a content mismatch, so an empty list alone does
// not prove a match.
std::vector<std::string> differences(const RecomputeOutcome& outcome) {
  if (const auto* content = std::get_if<ContentMismatch>(&outcome)) return content->differences;
  return {};
}

TEST(SnapshotCheck, DifferencesNameMembersInTableOrderThenSpecs) {
  const AuthoritySnapshot stored = sample_snapshot();
  EXPECT_TRUE(std::holds_alternative<RecomputeMatch>(diff_snapshots(stored, stored)));

  // The edits are made in another order than the expected names: the registry is changed before
  // the corpus count but listed after it. The order therefore comes from the comparison and not
  // from the edits.
  AuthoritySnapshot rebuilt = stored;
  rebuilt.schema_version = "0.1.1";
  rebuilt.committed.registry.matches_recompute = false;
  rebuilt.corpus.specs = 3;
  rebuilt.verdicts.unwitnessed.allowed = 0;
  rebuilt.exclusions.state_dir = "state";
  rebuilt.specs[0].territory_digest.reset();
  // Dropping 002-b and adding 003-c leaves the number of specs the same, so specs have to be
  // matched by id and not by count or position.
  rebuilt.specs.erase(rebuilt.specs.begin() + 1);
  rebuilt.specs.push_back({"003-c", "draft"});
  EXPECT_EQ(differences(diff_snapshots(stored, rebuilt)),
            (std::vector<std::string>{"schemaVersion", "corpus.specs", "committed.registry",
                                      "verdicts.unwitnessed", "exclusions", "specs[001-a]",
                                      "specs[002-b] is gone", "specs[003-c] is new"}));

  AuthoritySnapshot reordered = stored;
  // With the same specs in another order no named member differs, yet the snapshots are unequal.
  // The general message keeps such a case from passing as a match.
  std::swap(reordered.specs[0], reordered.specs[1]);
  EXPECT_EQ(differences(diff_snapshots(stored, reordered)),
            std::vector<std::string>{"specs order, or a member this build does not name"});
}

// Makes an establishing unit whose locations name whole files, without a range inside them. The
// last argument tells whether the unit gives ownership.
ResolvedUnit owning(UnitRef unit, std::vector<std::string> files, bool ownership = true) {
  ResolvedUnit out{std::move(unit), RelationKind::Establishes, ownership, {}};
  for (std::string& file : files) out.locations.push_back({std::move(file), std::nullopt});
  return out;
}

// Both lib and lib/a.rs are claimed, yet the file has one entry. The carriage return is dropped
// from text, bytes that are not UTF-8 are kept as binary, and a link contributes its target text
// without being followed, so outside-dir/f.txt stays out.
TEST(SnapshotBuild, TerritoryFramesFilesLinksAndEmptyDirectories) {
  TempDir repo;
  Config config;
  config.layout.state_dir = "lib/state";
  repo.write("lib/a.rs", "a\r\n");
  repo.write("lib/raw.bin", "\xff");
  repo.write("lib/state/s.txt", "s");
  repo.write("lib/target/t.rs", "t");
  // The one file here lies in an excluded directory, so only-target is framed like an empty
  // directory instead of vanishing from the frame.
  repo.write("only-target/target/t.rs", "t");
  repo.write("outside-dir/f.txt", "f");
  fs::create_directories(repo.path() / "lib/empty");
  fs::create_symlink("../outside-dir", repo.path() / "lib/link");
  fs::create_symlink("lib/a.rs", repo.path() / "claimed-link");

  CodebaseIndex index;
  TraceMapping& mapping =
      index.traceability.mappings.emplace_back(TraceMapping{.spec_id = "001-a"});
  // The last unit does not give ownership. Its missing file must not be looked up, or framing
  // would fail here already.
  mapping.resolved_units = {owning(UnitRef::of_directory("lib"), {"lib"}),
                            owning(UnitRef::of_file("lib/a.rs"), {"lib/a.rs"}),
                            owning(UnitRef::of_file("claimed-link"), {"claimed-link"}),
                            owning(UnitRef::of_directory("only-target"), {"only-target"}),
                            owning(UnitRef::of_file("other.rs"), {"missing.rs"}, false)};
  auto frame = frame_spec_territory(config, repo.path(), index, "001-a");
  ASSERT_TRUE(frame.has_value()) << format_command_error(frame.error());
  const FrameMap expected = {
      {"claimed-link", {FrameTag::Link, "lib/a.rs"}},
      {"lib/a.rs", {FrameTag::Text, "a\n"}},
      {"lib/empty", {FrameTag::Directory, ""}},
      {"lib/link", {FrameTag::Link, "../outside-dir"}},
      {"lib/raw.bin", {FrameTag::Binary, "\xff"}},
      {"only-target", {FrameTag::Directory, ""}},
  };
  EXPECT_EQ(*frame, expected);
  // A spec without a mapping has an empty territory, which is not an error.
  EXPECT_TRUE(frame_spec_territory(config, repo.path(), index, "009-none")->empty());

  // A missing file that is owned does stop the framing, because a digest without it would look
  // like a smaller territory.
  mapping.resolved_units.push_back(owning(UnitRef::of_file("gone.rs"), {"gone.rs"}));
  EXPECT_EQ(format_command_error(frame_spec_territory(config, repo.path(), index, "001-a").error()),
            "io error: read " + (repo.path() / "gone.rs").string() +
                " for spec '001-a' territory: No such file or directory");
}

TEST(SnapshotBuild, GovernanceInputsStayInTheRepository) {
  TempDir repo, outside;
  outside.write("secret.md", "s");
  repo.write("brackwell.toml", "[layout]\nstate_dir = \"state\"\n");
  repo.write("standards/spec/b.md", "b");
  repo.write("state/standards.md", "x");
  repo.write("standards/z.md", "z");
  // The link matches the standards pattern but leads out of the repository, so neither its name
  // nor the content behind it may enter the inputs.
  fs::create_symlink(outside.path() / "secret.md", repo.path() / "standards/leak.md");
  Config config;
  config.layout.state_dir = "state";
  // The state directory stays out even when a pattern names it, and the malformed last pattern
  // matches nothing instead of failing the collection. The double star also matches no directory
  // at all, which is how standards/z.md is found.
  config.index.extra_hashed_inputs = {"standards/**/*", "state/*", "brackwell.toml", "[bad"};
  auto inputs = collect_governance_inputs(config, repo.path());
  ASSERT_TRUE(inputs.has_value());
  EXPECT_EQ(inputs->paths,
            (std::vector<std::string>{"brackwell.toml", "standards/spec/b.md", "standards/z.md"}));
  // Rebuilds the frame by hand from the three expected files, so the hash is tied to exactly those
  // paths and contents.
  FrameMap frame;
  insert_frame_entry(frame, "brackwell.toml", "[layout]\nstate_dir = \"state\"\n");
  insert_frame_entry(frame, "standards/spec/b.md", "b");
  insert_frame_entry(frame, "standards/z.md", "z");
  EXPECT_EQ(inputs->hash, compute_frame_digest(frame));

  TempDir bare;
  // With nothing to collect the result equals a default value, with no paths.
  EXPECT_EQ(*collect_governance_inputs(Config{}, bare.path()), SnapshotGovernanceInputs{});

  SnapshotExclusions exclusions = collect_snapshot_exclusions(config);
  EXPECT_EQ(exclusions.state_dir, "state");
  EXPECT_EQ(exclusions.resolver_exclusions, Config{}.index.resolver_exclusions);
  EXPECT_EQ(exclusions.bypass_prefixes.front(), ".github/");
  // A state directory made of blanks counts as not configured.
  config.layout.state_dir = "  ";
  EXPECT_FALSE(collect_snapshot_exclusions(config).state_dir.has_value());
}

}  // namespace
}  // namespace brackwell
