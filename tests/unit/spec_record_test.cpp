// The compiled spec record: its one written form (first six members always,
// the rest only when present or not empty, keys bytewise) and its reader
// (unknown keys skipped, items strict, defaults for every later member).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/spec_record.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

const char* const kRequired =
    R"("created":"2026-01-02","id":"001-a","specPath":"specs/001-a/spec.md",)"
    R"("status":"draft","summary":"s","title":"T")";

std::string object(std::string_view more = {}) {
  std::string text = "{";
  text += more;
  if (!more.empty()) text += ",";
  return text + kRequired + "}";
}

// The written form of what reads, or the error.
std::string outcome(std::string_view text) {
  auto read = read_json_text<SpecRecord>(text);
  if (!read) return read.error();
  return render_compact_json(serialize_spec_record(*read)).value();
}

TEST(SpecRecord, MinimalRecordWritesTheSixMembersAndReadsBackEqual) {
  const SpecRecord record = testing::minimal_spec_record();
  const std::string bytes = render_pretty_json(serialize_spec_record(record)).value();
  EXPECT_EQ(bytes,
            "{\n  \"created\": \"2026-01-02\",\n  \"id\": \"001-a\",\n"
            "  \"specPath\": \"specs/001-a/spec.md\",\n  \"status\": \"draft\",\n"
            "  \"summary\": \"s\",\n  \"title\": \"T\"\n}\n");
  auto read = read_json_text<SpecRecord>(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, record);
  EXPECT_TRUE(read->authors.empty());
  EXPECT_FALSE(read->owner);
  EXPECT_TRUE(read->section_digests.empty());
  EXPECT_TRUE(read->extra_frontmatter.empty());
}

// Every member present, written in bytewise key order: reading and writing
// it again gives the same text, and the array form of the same members reads
// to the same record.
TEST(SpecRecord, EveryMemberRoundTrips) {
  const std::string full = testing::kFullSpecRecordJson;
  EXPECT_EQ(outcome(full), full);

  auto from_object = read_json_text<SpecRecord>(full);
  ASSERT_TRUE(from_object) << from_object.error();
  // The same members as an array in declared order.
  Json written = serialize_spec_record(*from_object);
  const char* const order[] = {"id",
                               "title",
                               "status",
                               "created",
                               "summary",
                               "specPath",
                               "authors",
                               "owner",
                               "kind",
                               "domain",
                               "risk",
                               "implementation",
                               "dependsOn",
                               "codeAliases",
                               "featureBranch",
                               "sectionHeadings",
                               "establishes",
                               "extends",
                               "refines",
                               "supersedes",
                               "amends",
                               "coAuthority",
                               "constrains",
                               "references",
                               "supersededBy",
                               "retirementRationale",
                               "amendsSections",
                               "amendsVerification",
                               "unamendable",
                               "amendmentRecord",
                               "origin",
                               "obligations",
                               "sectionDigests",
                               "impacts",
                               "conflicts",
                               "interfaceReferences",
                               "intent",
                               "moves",
                               "relocates",
                               "traceability",
                               "extraFrontmatter"};
  ASSERT_EQ(std::size(order), 41u);
  Json array = Json::array();
  for (const char* key : order) {
    EXPECT_EQ(match_spec_record_field(key), static_cast<int>(array.size())) << key;
    array.push_back(written.at(key));
  }
  auto from_array = read_json_text<SpecRecord>(render_compact_json(array).value());
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(*from_array, *from_object);
  EXPECT_EQ(match_spec_record_field("depends_on"), -1);
  EXPECT_EQ(match_spec_record_field("contentHash"), -1);
}

TEST(SpecRecord, ReadingRules) {
  const std::string minimal = object();
  struct Case {
    std::string text;
    std::string outcome;
  };
  const Case cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id":"001-a","status":"draft","created":"c","summary":"s"})",
       "missing field `title` at line 1 column 59"},
      {object(R"("summary":"s2")").substr(0, 0) +
           R"({"id":"a","title":"t","status":"draft","created":"c","specPath":"p"})",
       "missing field `summary` at line 1 column 68"},
      // Unknown keys, whatever they hold, are skipped: other spellings too.
      {object(R"("depends_on":["002-b"],"contentHash":"h","x":{"y":[[{}],null]},"ID":1)"), minimal},
      {object(R"("owner":null,"risk":null,"implementation":null,"origin":null,"intent":null)"),
       minimal},
      {object(R"("authors":[],"sectionDigests":{},"extraFrontmatter":{},"moves":[])"), minimal},
      {object(R"("owner":"")"),
       R"({"created":"2026-01-02","id":"001-a","owner":"","specPath":"specs/001-a/spec.md",)"
       R"("status":"draft","summary":"s","title":"T"})"},
      {object(R"("implementation":"n/a")"),
       R"({"created":"2026-01-02","id":"001-a","implementation":"n-a",)"
       R"("specPath":"specs/001-a/spec.md","status":"draft","summary":"s","title":"T"})"},
      {object(
           R"("sectionDigests":{"a":"1","b":"2","a":"3"},"extraFrontmatter":{"b":1,"a":2,"b":3})"),
       R"({"created":"2026-01-02","extraFrontmatter":{"a":2,"b":3},"id":"001-a",)"
       R"("sectionDigests":{"a":"3","b":"2"},"specPath":"specs/001-a/spec.md",)"
       R"("status":"draft","summary":"s","title":"T"})"},
      {object(R"("origin":{"retroactive":false})"),
       R"({"created":"2026-01-02","id":"001-a","origin":{"retroactive":false},)"
       R"("specPath":"specs/001-a/spec.md","status":"draft","summary":"s","title":"T"})"},
      {object(R"("supersedes":["002-b",{"spec":"003-c"}])"),
       R"({"created":"2026-01-02","id":"001-a","specPath":"specs/001-a/spec.md",)"
       R"("status":"draft","summary":"s","supersedes":["002-b",{"scope":"full","spec":"003-c"}],)"
       R"("title":"T"})"},
      {object(R"("supersedes":[{"spec":"003-c","why":"x"}])"),
       "data did not match any variant of untagged enum SupersedeItem at line 1 column 42"},
      {object(R"("authors":null)"), "invalid type: null, expected a sequence at line 1 column 15"},
      {object(R"("sectionDigests":[])"),
       "invalid type: sequence, expected a map at line 1 column 18"},
      {object(R"("extraFrontmatter":null)"),
       "invalid type: null, expected a map at line 1 column 24"},
      {R"({"status":null})", "expected value at line 1 column 11"},
      {object(R"("status":"Draft")"),
       "unknown variant `Draft`, expected one of `draft`, `approved`, `superseded`, `retired` "
       "at line 1 column 17"},
      {object(R"("implementation":"N/A")"),
       "unknown variant `N/A`, expected one of `pending`, `in-progress`, `complete`, `n-a`, "
       "`n/a`, `deferred` at line 1 column 23"},
      {R"({"risk":null,"risk":"high"})", "duplicate field `risk` at line 1 column 19"},
      {R"({"dependsOn":[],"dependsOn":[]})", "duplicate field `dependsOn` at line 1 column 27"},
      {R"({"x":[1,}])", "expected value at line 1 column 9"},
      {object(R"("owner":nul)"), "expected ident at line 1 column 13"},
      {R"(["001-a","T","draft","c","s","p"])",
       R"({"created":"c","id":"001-a","specPath":"p","status":"draft","summary":"s","title":"T"})"},
      {"[]", "invalid length 0, expected struct SpecRecord with 41 elements at line 1 column 2"},
      {R"(["001-a","T","draft","c","s"])",
       "invalid length 5, expected struct SpecRecord with 41 elements at line 1 column 29"},
      {R"("001-a")",
       "invalid type: string \"001-a\", expected struct SpecRecord at line 1 column 7"},
      {"7", "invalid type: integer `7`, expected struct SpecRecord at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected struct SpecRecord at line 1 column 4"},
      {"null", "invalid type: null, expected struct SpecRecord at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace brackwell
