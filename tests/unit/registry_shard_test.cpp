// The committed registry shard: its exact bytes, its reader (unknown keys
// skipped, the record strict where its items are), the loader's error
// wording, and the two content hashes; and the in-memory registry document.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/records/shard.h"
#include "core/records/violation_json.h"
#include "core/support/hash.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::minimal_spec_record;

// The smallest shard the tests build on: no local violations and none of the record's optional
// members. Tests change a copy, so the fields they leave alone stay valid.
RegistrySpecShard minimal_shard() {
  RegistrySpecShard shard;
  shard.spec_version = std::string(kRegistrySpecVersion);
  shard.shard_hash = compute_shard_hash("specs/001-a/spec.md", "# T\n");
  shard.record = minimal_spec_record();
  return shard;
}

// Pins the format byte for byte: two-space indentation, keys in alphabetical order, one final
// newline, and no member for an empty violation list. Any change here would alter committed
// shards.
TEST(RegistryShard, BytesAreCanonicalAndReadBackEqual) {
  const RegistrySpecShard shard = minimal_shard();
  const std::string bytes = render_registry_spec_shard(shard).value();
  EXPECT_EQ(bytes,
            "{\n"
            "  \"record\": {\n"
            "    \"created\": \"2026-01-02\",\n"
            "    \"id\": \"001-a\",\n"
            "    \"specPath\": \"specs/001-a/spec.md\",\n"
            "    \"status\": \"draft\",\n"
            "    \"summary\": \"s\",\n"
            "    \"title\": \"T\"\n"
            "  },\n"
            "  \"shardHash\": \"" +
                shard.shard_hash +
                "\",\n"
                "  \"specVersion\": \"1.10.0\"\n"
                "}\n");
  auto read = read_registry_spec_shard(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, shard);

  // An empty violation list is the same as none; an unknown member is skipped.
  std::string with_extras = bytes;
  // Position 1 is just after the opening brace, and the inserted text ends in a comma, so the
  // result is still valid JSON.
  with_extras.insert(1, "\"localViolations\": [], \"generatedAt\": {\"x\": [1]},");
  auto lenient = read_registry_spec_shard(with_extras);
  ASSERT_TRUE(lenient) << lenient.error();
  EXPECT_EQ(*lenient, shard);
  EXPECT_EQ(render_registry_spec_shard(*lenient).value(), bytes);

  // The array form of the four members.
  auto from_array = read_registry_spec_shard(
      R"(["1.10.0",")" + shard.shard_hash +
      R"(",["001-a","T","draft","2026-01-02","s","specs/001-a/spec.md"]])");
  // Elements are taken by position: version, hash, record, and within the record id, title,
  // status, created, summary, specPath. The violations are left off the end, and the equality
  // below shows that they then read as none.
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(*from_array, shard);
}

// A section digest is held as 32 bytes only when it is 64 lower-case hex
// digits; any other value a committed shard holds comes back byte for byte.
TEST(RegistryShard, EverySectionDigestIsWrittenBackAsItWasRead) {
  const std::string canonical = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  std::string upper = canonical;
  // The cast to unsigned char is required, because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The first three values are 64 lower-case hex digits. The others miss that form by case, by
  // length (63 and 65), by a prefix, by a 'g', by characters that JSON must escape or that are not
  // ASCII, or by being empty.
  const std::string values[] = {
      canonical,
      std::string(64, 'f'),
      std::string(64, '0'),
      upper,
      canonical.substr(0, 63),
      canonical + "0",
      "sha256:" + canonical,
      canonical.substr(0, 62) + "g0",
      canonical.substr(0, 32) + std::string(" \xc3\xa9\n\"") + canonical.substr(0, 22),
      "",
  };
  for (const std::string& value : values) {
    RegistrySpecShard shard = minimal_shard();
    shard.record.section_digests = {{"b", value}, {"a", canonical}};
    const std::string bytes = render_registry_spec_shard(shard).value();
    auto read = read_registry_spec_shard(bytes);
    ASSERT_TRUE(read) << read.error() << "\n" << bytes;
    EXPECT_EQ(render_registry_spec_shard(*read).value(), bytes) << value;
    EXPECT_EQ(read->record.section_digests.at("b").str(), value);
    EXPECT_EQ(read->record.section_digests.at("b"), value);
    EXPECT_EQ(read->record.section_digests.at("a"), canonical);
    // An upper-case copy stands for the same 32 bytes, yet it must not compare equal: equality is
    // on the text as written.
    EXPECT_EQ(read->record.section_digests.at("b") == canonical, value == canonical) << value;
    EXPECT_EQ(*read, shard) << value;
  }
}

TEST(RegistryShard, LocalViolationsRoundTripInKeyOrder) {
  RegistrySpecShard shard = minimal_shard();
  // V-021 goes in ahead of V-003, and the final equality shows that the list keeps its given
  // order; only object keys are sorted.
  shard.local_violations.push_back(new_violation("V-021", Severity::Warning, "w"));
  Violation full = new_violation("V-003", Severity::Error, "tab\there");
  full.path = "specs/001-a/spec.md";
  full.owners = {"ann", "bo"};
  shard.local_violations.push_back(full);
  // Inserted as b, then a, to show that the output order does not depend on insertion order.
  shard.record.extra_frontmatter["b"] = 1;
  shard.record.extra_frontmatter["a"] = Json::array({"\r"});
  const std::string bytes = render_registry_spec_shard(shard).value();
  // The message holds a tab and the frontmatter a carriage return, so both must appear as escapes
  // and never as raw bytes.
  EXPECT_EQ(bytes.find('\t'), std::string::npos);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  // Guards the subtraction below, which would wrap around on a shorter string.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "}\n");
  EXPECT_LT(bytes.find("\"localViolations\""), bytes.find("\"record\""));
  EXPECT_LT(bytes.find("\"a\": ["), bytes.find("\"b\": 1"));
  // In key order, owners and path would stand between message and severity. Finding these lines
  // next to each other shows that unset members are not written.
  EXPECT_NE(bytes.find(R"("code": "V-021",
      "message": "w",
      "severity": "warning")"),
            std::string::npos)
      << bytes;
  auto read = read_registry_spec_shard(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, shard);
}

TEST(RegistryShard, ReadingFailures) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Left without its closing brace, so that a case can end the record early or add specPath first.
  const std::string record =
      R"({"id":"a","title":"t","status":"draft","created":"c","summary":"s")";
  // Columns count from 1 and point at the character where the reader gave up. A missing field
  // shows at the closing brace of its object: in the first case the prefix is 49 characters and
  // the record 66, so the brace is at 116. A duplicate shows at the end of the second key (28), an
  // unknown variant at the end of its value (183), and trailing text at its first character (134).
  const Case cases[] = {
      {R"({"specVersion":"1.10.0","shardHash":"h","record":)" + record + "}}",
       "missing field `specPath` at line 1 column 116"},
      {R"({"specVersion":"1.10.0","record":)" + record + R"(,"specPath":"p"}})",
       "missing field `shardHash` at line 1 column 116"},
      {R"({"shardHash":"h","shardHash":"h"})", "duplicate field `shardHash` at line 1 column 28"},
      {R"({"specVersion":"1.10.0","shardHash":"h","record":)" + record +
           R"(,"specPath":"p"},"localViolations":[{"code":"V-1","severity":"Error","message":"m"}]})",
       "unknown variant `Error`, expected one of `error`, `warning`, `info` at line 1 column 183"},
      {R"({"specVersion":"1.10.0","shardHash":"h","record":)" + record + R"(,"specPath":"p"}} x)",
       "trailing characters at line 1 column 134"},
  };
  for (const Case& c : cases) {
    auto read = read_registry_spec_shard(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }

  // The loader adds the path and the Schema kind around the reader's message; the path serves the
  // wording, as no such file is created.
  auto loaded = load_registry_spec_shard("reg/by-spec/a.json", cases[0].text);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), ErrorKind::Schema);
  EXPECT_EQ(loaded.error().message(),
            "invalid registry shard reg/by-spec/a.json: missing field `specPath` at line 1 column "
            "116");
}

TEST(RegistryShard, ShardHashCoversPathAndNormalisedText) {
  const std::string path = "specs/001-a/spec.md";
  const std::string lf = compute_shard_hash(path, "---\nid: 001-a\n---\n# T\n");
  // The zero byte separates path from text. It is built with a count because a plain "\0" literal
  // would convert to an empty string.
  EXPECT_EQ(lf, sha256_hex(path + std::string(1, '\0') + "---\nid: 001-a\n---\n# T\n"));
  EXPECT_EQ(compute_shard_hash(path, "---\r\nid: 001-a\r\n---\r\n# T\r\n"), lf);
  EXPECT_EQ(compute_shard_hash(path, "\xEF\xBB\xBF---\nid: 001-a\n---\n# T\n"), lf);
  // A lone carriage return also counts as a line end here, like CRLF, and a leading byte order
  // mark is dropped. A trailing space, tested below, still changes the hash.
  EXPECT_EQ(compute_shard_hash(path, "---\rid: 001-a\r---\r# T\r"), lf);
  EXPECT_NE(compute_shard_hash("specs/001-b/spec.md", "---\nid: 001-a\n---\n# T\n"), lf);
  EXPECT_NE(compute_shard_hash(path, "---\nid: 001-a\n---\n# T \n"), lf);
  EXPECT_EQ(lf.size(), 64u);
}

TEST(RegistryShard, ContentHashIsOverSortedSpecEntries) {
  RegistrySpecShard a = minimal_shard();
  RegistrySpecShard b = minimal_shard();
  // Only the id changes and spec_path still names 001-a, so the expected value shows that entries
  // are keyed by id. Nothing separates two entries; the hash that ends each one has a fixed width
  // of 64.
  b.record.id = "002-b";
  b.shard_hash = compute_shard_hash("specs/002-b/spec.md", "x");
  const std::string expected = sha256_hex("spec:001-a" + std::string(1, '\0') + a.shard_hash +
                                          "spec:002-b" + std::string(1, '\0') + b.shard_hash);
  EXPECT_EQ(compute_registry_content_hash({a, b}), expected);
  EXPECT_EQ(compute_registry_content_hash({b, a}), expected);
}

TEST(RegistryDocument, RendersEveryMemberAlways) {
  RegistryDocument document;
  document.spec_version = std::string(kRegistrySpecVersion);
  // Filled by position: compiler id, version, input root, content hash. The hash is a filler that
  // matches no spec, and it is rendered as given.
  document.build = {"brackwell", "0.30.0", ".", std::string(64, 'a')};
  document.specs = {minimal_spec_record()};
  document.validation.passed = validation_passed({});
  // Unlike a shard, which omits an empty localViolations, the document writes violations as an
  // empty array.
  EXPECT_EQ(render_registry_document(document).value(),
            "{\n"
            "  \"build\": {\n"
            "    \"compilerId\": \"brackwell\",\n"
            "    \"compilerVersion\": \"0.30.0\",\n"
            "    \"contentHash\": \"" +
                std::string(64, 'a') +
                "\",\n"
                "    \"inputRoot\": \".\"\n"
                "  },\n"
                "  \"specVersion\": \"1.10.0\",\n"
                "  \"specs\": [\n"
                "    {\n"
                "      \"created\": \"2026-01-02\",\n"
                "      \"id\": \"001-a\",\n"
                "      \"specPath\": \"specs/001-a/spec.md\",\n"
                "      \"status\": \"draft\",\n"
                "      \"summary\": \"s\",\n"
                "      \"title\": \"T\"\n"
                "    }\n"
                "  ],\n"
                "  \"validation\": {\n"
                "    \"passed\": true,\n"
                "    \"violations\": []\n"
                "  }\n"
                "}\n");

  // Warnings and infos together still pass; replacing the info by a single error fails the list.
  EXPECT_TRUE(validation_passed({new_violation("V-001", Severity::Warning, "w"),
                                 new_violation("V-002", Severity::Info, "i")}));
  EXPECT_FALSE(validation_passed({new_violation("V-001", Severity::Warning, "w"),
                                  new_violation("V-002", Severity::Error, "e")}));
}

}  // namespace
}  // namespace brackwell
