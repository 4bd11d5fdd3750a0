// Reading a context-packet request: defaults, nulls, the strict key policy
// at every level, the requirement's two forms and the positional forms.

#include <string>

#include <gtest/gtest.h>

#include "core/content/packet_request.h"
#include "core/support/json_write.h"
#include "tests/support/reading.h"

namespace brackwell {
namespace {

using testing::without_position;

// Folds a read into one string, so a table row can hold either outcome. An accepted request gives
// "ok"; a refused one gives its message with the position taken off, so the rows need no line or
// column that would shift when their JSON is reworded.
std::string packet_request_outcome(std::string_view text) {
  ReadResult<PacketRequest> request = read_packet_request(text);
  return request ? std::string("ok") : without_position(request.error());
}

TEST(PacketRequestDocument, DefaultsAndTheirWrittenForm) {
  // An explicit null stands for an absent value in `document` and `continuation`, while `members`,
  // `maxBytes`, `maxItems`, `rationale` and `workIdentity` are left out to bring in their
  // defaults.
  auto request = read_packet_request(
      R"({"closure": {"root": "001", "document": null}, "consumerSchemaVersion": "1.0.0",
          "continuation": null})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_TRUE(request->members.empty());
  EXPECT_EQ(request->max_bytes, 524288u);
  EXPECT_EQ(request->max_items, 96u);
  EXPECT_FALSE(request->continuation || request->rationale || request->work_identity);
  EXPECT_FALSE(request->closure.document);
  // The written form is fuller than the text that was read: the defaults appear as values and the
  // three absent optionals as null. The closure differs, since its absent `digest` and null
  // `document` are dropped rather than written.
  EXPECT_EQ(
      render_compact_json(write_packet_request(*request)).value(),
      R"({"closure":{"root":"001"},"consumerSchemaVersion":"1.0.0","continuation":null,)"
      R"("maxBytes":524288,"maxItems":96,"members":[],"rationale":null,"workIdentity":null})");
}

TEST(PacketRequestDocument, RequirementsAndDocumentsHeldAsRead) {
  // The first two members spell the same requirement as a bare word and as a one-key object with a
  // null value; the third is a member in positional form, selector first and requirement second.
  auto request = read_packet_request(
      R"({"closure": {"digest": "d", "document": {"members": [], "n": 1.5}},
          "members": [{"selector": {"kind": "file", "path": "a"}, "requirement": "optional"},
                      {"selector": {"kind": "file", "path": "b"}, "requirement": {"optional": null}},
                      [{"kind": "spec", "spec": "001"}, "required"]],
          "consumerSchemaVersion": "1.0.0"})");
  ASSERT_TRUE(request) << request.error();
  // Asserted, not expected, because the lines below index up to element 2.
  ASSERT_EQ(request->members.size(), 3u);
  EXPECT_EQ(request->members[0].requirement, MemberRequirement::Optional);
  EXPECT_EQ(request->members[1].requirement, MemberRequirement::Optional);
  EXPECT_EQ(request->members[2].requirement, MemberRequirement::Required);
  // The closure's document is kept as parsed JSON, so a key with no meaning to the request still
  // reads back as the number 1.5.
  EXPECT_EQ(request->closure.document->at("n"), 1.5);
  // Eight values stand in the field order that the unknown-field message in Refusals lists, from
  // `closure` to `consumerSchemaVersion`, with null for the three optionals. The closure inside
  // may be an object or, as the next check shows, an empty array.
  EXPECT_EQ(packet_request_outcome(R"([{"root": "001"}, [], 1, 2, null, null, null, "1.0.0"])"),
            "ok");
  EXPECT_EQ(packet_request_outcome(R"({"closure": [], "consumerSchemaVersion": "1.0.0"})"), "ok");
}

TEST(PacketRequestDocument, Refusals) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Messages are compared whole, so field names, their order and the quoting are all fixed here.
  // "{}" lacks two required fields and names `closure`, the first of them. Null is refused for
  // `maxBytes`, unlike for `continuation`: a limit may be left out but not nulled. Keys and
  // variants match by exact case at every level. Seven positional values are refused where eight
  // pass, and a second document after a complete one counts as trailing characters.
  const Case cases[] = {
      {"{}", "missing field `closure`"},
      {R"({"closure": {}})", "missing field `consumerSchemaVersion`"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0", "maxBytes": null})",
       "invalid type: null, expected u64"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0", "maxItems": -1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0", "MaxBytes": 1})",
       "unknown field `MaxBytes`, expected one of `closure`, `members`, `maxBytes`, `maxItems`, "
       "`continuation`, `rationale`, `workIdentity`, `consumerSchemaVersion`"},
      {R"({"closure": {"Root": "001"}, "consumerSchemaVersion": "1.0.0"})",
       "unknown field `Root`, expected one of `root`, `digest`, `document`"},
      {R"({"closure": {}, "closure": {}, "consumerSchemaVersion": "1.0.0"})",
       "duplicate field `closure`"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0",
           "members": [{"selector": {"kind": "file", "path": "a"}, "Requirement": "required"}]})",
       "unknown field `Requirement`, expected `selector` or `requirement`"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0",
           "members": [{"selector": {"kind": "file", "path": "a"}, "requirement": "Required"}]})",
       "unknown variant `Required`, expected `required` or `optional`"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0",
           "members": [{"selector": {"kind": "file", "path": "a"}}]})",
       "missing field `requirement`"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0", "members": [[{"kind": "test", "id": "t"}]]})",
       "invalid length 1, expected struct PacketMemberRequest with 2 elements"},
      {R"([{"root": "001"}, [], 1, 2, null, null, null])",
       "invalid length 7, expected struct PacketRequest with 8 elements"},
      {R"({"closure": {}, "consumerSchemaVersion": "1.0.0"} {})", "trailing characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(packet_request_outcome(c.text), c.message) << c.text;
}

}  // namespace
}  // namespace brackwell
