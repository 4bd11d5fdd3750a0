// The spec record as `registry show --json` prints it: the record's written
// form, the committed shard's hash, and the stamp, in bytewise key order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/shard.h"
#include "core/records/show_document.h"
#include "core/support/read_document.h"
#include "tests/support/e2e.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::minimal_spec_record;

// Builds the show document, stamps it and returns its member names in the order the object yields
// them. The list is not sorted here, so a comparison against it checks the order as well as the
// set of names.
std::vector<std::string> stamped_keys(const SpecRecord& record,
                                      const std::optional<std::string>& hash) {
  Json stamped = stamp_read_document(build_show_document(record, hash)).value();
  std::vector<std::string> keys;
  for (const auto& [key, value] : stamped.items()) keys.push_back(key);
  return keys;
}

const std::string kHash(64, 'a');

// Eight names with a hash and seven without. An absent hash leaves out the contentHash member
// altogether instead of writing it as null, while schemaVersion comes from the stamping step in
// both cases.
TEST(ShowDocument, MinimalRecordHasTheSixMembersTheHashAndTheStamp) {
  EXPECT_EQ(stamped_keys(minimal_spec_record(), kHash),
            (std::vector<std::string>{"contentHash", "created", "id", "schemaVersion", "specPath",
                                      "status", "summary", "title"}));
  EXPECT_EQ(stamped_keys(minimal_spec_record(), std::nullopt),
            (std::vector<std::string>{"created", "id", "schemaVersion", "specPath", "status",
                                      "summary", "title"}));
}

// Fills optional members whose names sort before, between and after contentHash and schemaVersion,
// so appending the two added members at the end would fail the comparison.
TEST(ShowDocument, MembersPrintInBytewiseOrderAroundTheAddedOnes) {
  SpecRecord record = minimal_spec_record();
  record.co_authority.push_back({UnitRef::of_file("src/a.rs"), {"002-b"}});
  record.code_aliases = {"alias"};
  record.constrains.push_back({});
  record.constrains.back().target_specs = {"003-c"};
  record.risk = Risk::High;
  record.section_digests.insert_or_assign("overview", kHash);
  // An owner set to empty text counts as present and is printed as "", whereas the empty authors
  // list below leaves no member in the output.
  record.owner = "";
  record.implementation = Implementation::NotApplicable;
  record.authors = {};

  Json stamped = stamp_read_document(build_show_document(record, kHash)).value();
  std::vector<std::string> keys;
  for (const auto& [key, value] : stamped.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"coAuthority", "codeAliases", "constrains",
                                            "contentHash", "created", "id", "implementation",
                                            "owner", "risk", "schemaVersion", "sectionDigests",
                                            "specPath", "status", "summary", "title"}));
  EXPECT_EQ(stamped["owner"], "");
  EXPECT_EQ(stamped["implementation"], "n-a");
  EXPECT_EQ(stamped["schemaVersion"], "0.11.0");
}

// The document is compared before stamping. Once contentHash is taken away it must equal the plain
// serialized record, so a member added to one form but not to the other fails here.
TEST(ShowDocument, ListedRecordsCarryTheSameMembersWithoutTheHash) {
  SpecRecord record = minimal_spec_record();
  record.depends_on = {"002-b"};
  Json shown = build_show_document(record, kHash);
  shown.erase("contentHash");
  EXPECT_EQ(shown, serialize_spec_record(record));
}

// The result has two layers: the outer one tells success from failure, the inner one tells whether
// a hash was found. A missing file is a success with an empty inner value, so callers must check
// both before using the hash.
TEST(CommittedShardHash, MissingFileGivesNoHashOtherFailuresAreErrors) {
  testing::TempDir dir;
  RegistrySpecShard shard;
  shard.spec_version = "1.10.0";
  shard.shard_hash = kHash;
  shard.record = minimal_spec_record();
  dir.write("by-spec/001-a.json", render_registry_spec_shard(shard).value());
  // Valid JSON with a number where the record object belongs, so the failure is one of shape
  // (Schema) and not of reading the file (Io).
  dir.write("by-spec/bad.json", "{\"record\": 3}\n");
  // A directory under a shard's name exists but cannot be read as a file. It must not be mistaken
  // for a missing shard.
  std::filesystem::create_directories(dir.path() / "by-spec/dir.json");

  auto found = read_committed_shard_hash(dir.path() / "by-spec/001-a.json");
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(*found, kHash);

  auto missing = read_committed_shard_hash(dir.path() / "by-spec/none.json");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());

  auto bad = read_committed_shard_hash(dir.path() / "by-spec/bad.json");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ErrorKind::Schema);
  // The prefix with the path is pinned, while the detail after the last colon is left open.
  EXPECT_TRUE(bad.error().message().starts_with("invalid registry shard " +
                                                (dir.path() / "by-spec/bad.json").string() + ": "))
      << bad.error().message();

  auto directory = read_committed_shard_hash(dir.path() / "by-spec/dir.json");
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().kind(), ErrorKind::Io);
  EXPECT_EQ(directory.error().message(),
            "read " + (dir.path() / "by-spec/dir.json").string() + ": not a regular file");
}

}  // namespace
}  // namespace brackwell
