// The records of content selection and context packets: reading a request,
// the written forms with their presence rules, the item digest, the packet
// helpers and the continuation binding.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/content/content_records.h"
#include "core/content/frame_item.h"
#include "core/content/packet_helpers.h"
#include "core/content/packet_records.h"
#include "core/records/continuation.h"
#include "core/support/base64url.h"
#include "core/support/frame_digest.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"

namespace brackwell {
namespace {

// The indented form, which doubles as a map key in the packet helper test.
std::string pretty_text(const Json& value) {
  return render_pretty_json(value).value();
}

// The one-line form. Object members come out in alphabetical order whatever order they were set
// in, so the expected strings below are sorted as well.
std::string compact_text(const Json& value) {
  return render_compact_json(value).value();
}

// A request is read strictly. What is left out takes a default, but a name or value the reader
// does not know is an error, not something to skip.
TEST(ContentRequestDocument, DefaultsAndRefusals) {
  auto minimal = read_content_request(R"({"selectors":[{"kind":"file","path":"a"}]})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(minimal->default_projection, Projection::Full);
  // 262144 is 256 * 1024, the byte limit when the request names none.
  EXPECT_EQ(minimal->max_bytes, 262144u);
  EXPECT_EQ(minimal->max_items, 64u);
  EXPECT_FALSE(minimal->continuation);

  // A null continuation means the same as an absent one, and an empty selector list is accepted at
  // this stage.
  auto with_null = read_content_request(
      R"({"selectors":[],"continuation":null,"defaultProjection":"body","maxItems":3})");
  ASSERT_TRUE(with_null) << with_null.error();
  EXPECT_FALSE(with_null->continuation);
  EXPECT_EQ(with_null->default_projection, Projection::Body);

  // The request may also come as an array, with its members by position: selectors, projection,
  // bytes, items, continuation. The nested continuation follows the same scheme, so 5 becomes
  // max_bytes and 2 the next ordinal.
  auto array = read_content_request(R"([[{"kind":"test","id":"t"}],"signature",5,6,)"
                                    R"(["sha256:r","sha256:s","test:t",2]])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->max_bytes, 5u);
  EXPECT_EQ(array->continuation, (ContentContinuation{"sha256:r", "sha256:s", "test:t", 2}));

  struct Case {
    const char* text;
    const char* starts;
  };
  // Names must match in case and spelling, a repeated member is refused instead of the last one
  // winning, and a selector path is already normalised while reading, so '../x' fails before any
  // file is looked for.
  const Case refused[] = {
      {R"({"selectors":[],"max_bytes":1})", "unknown field `max_bytes`, expected "},
      {R"({"selectors":[],"maxbytes":1})", "unknown field `maxbytes`, expected "},
      {R"({"maxBytes":1})", "missing field `selectors`"},
      {R"({"selectors":[],"maxItems":1,"maxItems":2})", "duplicate field `maxItems`"},
      {R"({"selectors":[],"maxBytes":-1})", "invalid value: integer `-1`"},
      {R"({"selectors":[],"defaultProjection":"all"})", "unknown variant `all`"},
      {R"({"selectors":[],"continuation":{"requestDigest":"a","snapshotDigest":"b",)"
       R"("nextIdentity":"c"}})",
       "missing field `nextOrdinal`"},
      {R"({"selectors":[{"kind":"file","path":"../x"}]})", "'../x' has a '..' segment"},
  };
  for (const Case& c : refused) {
    auto read = read_content_request(c.text);
    ASSERT_FALSE(read) << c.text;
    // Only the start is compared, since some messages go on to list the names that would have been
    // accepted.
    EXPECT_TRUE(read.error().starts_with(c.starts)) << read.error();
  }
  // Nesting is capped before it can exhaust the stack.
  std::string deep = R"({"selectors":[],"continuation":)" + std::string(100000, '[');
  // The brackets are never closed, so this input is refused in any case. What counts is that the
  // call returns at all with 100000 levels open.
  EXPECT_FALSE(read_content_request(deep));
}

// Checks which members are written when they hold nothing. In a selection, 'items' and 'omissions'
// appear even when empty, while coalesced selectors and the continuation are left out.
TEST(ContentSelectionDocument, MembersAndPresence) {
  // The values are repository, revision, tree and state. They are written flat beside the other
  // members, not as a nested object.
  const SnapshotRef snapshot{"r", "1", "2", DirtyState::CleanWorkingTree};
  ContentSelection selection;
  selection.snapshot = snapshot;
  EXPECT_EQ(compact_text(write_content_selection(selection)),
            R"({"completeness":"complete","dirtyState":"clean-working-tree","items":[],)"
            R"("omissions":[],"repository":"r","revision":"1","tree":"2"})");

  ContentSelector selector;
  selector.kind = SelectorKind::File;
  selector.path = "a";
  ContentItem item{"file:a", snapshot, selector, Projection::Body, "a", {3, 7}, "sha256:d", "x"};
  // The selector is written with 'required' true although nothing set it here: that is its
  // default. Its unused members, such as the spec or the id, do not appear.
  EXPECT_EQ(compact_text(write_content_item(item)),
            R"({"completeness":"complete","content":"x","digest":"sha256:d",)"
            R"("dirtyState":"clean-working-tree","identity":"file:a","path":"a","repository":"r",)"
            R"("requestedProjection":"body","resolution":"resolved","revision":"1",)"
            R"("schemaVersion":"0.11.0","selector":{"kind":"file","path":"a","required":true},)"
            R"("span":{"endLine":7,"startLine":3},"tree":"2"})");

  selection.coalesced_selectors.push_back({"file:a", Projection::Full, {0, 2}});
  selection.continuation = ContentContinuation{"sha256:r", "sha256:s", "file:b", 1};
  selection.omissions.push_back(
      {"test:t", Projection::Full, false, ContentOmissionReason::UnsupportedSelector, "m"});
  // Serialised again after the three additions, and kept in a variable so each member can be
  // compared alone.
  Json written = write_content_selection(selection);
  EXPECT_EQ(compact_text(written["coalescedSelectors"]),
            R"([{"identity":"file:a","positions":[0,2],"requestedProjection":"full"}])");
  EXPECT_EQ(compact_text(written["omissions"]),
            R"([{"identity":"test:t","message":"m","reason":"unsupported-selector",)"
            R"("requestedProjection":"full","required":false}])");
  EXPECT_EQ(compact_text(written["continuation"]),
            R"({"nextIdentity":"file:b","nextOrdinal":1,"requestDigest":"sha256:r",)"
            R"("snapshotDigest":"sha256:s"})");

  // An unset continuation is left out of a content request. The packet request further down writes
  // null in its place, so the two forms must not be mixed up.
  ContentRequest request{{selector}, Projection::Full, 1, 2, {}};
  EXPECT_FALSE(write_content_request(request).contains("continuation"));
  // Here startLine comes before endLine, the reverse of the sorted order in the written item
  // above. The item digest is taken over this exact text, so changing the order would change the
  // digests.
  EXPECT_EQ(compact_line_span_text({3, 7}), R"({"startLine":3,"endLine":7})");
  EXPECT_EQ(compact_line_span_text({3, 7}).size(), 27u);
  // The quotes belong to the text, and the digest covers them too.
  EXPECT_EQ(compact_projection_text(Projection::Body), "\"body\"");
}

// Two items with equal content must have equal digests even if they were selected differently or
// from another revision. The expected digest is built by hand to fix which parts go in.
TEST(FramedItems, TheDigestCoversWhatDefinesTheContent) {
  const SnapshotRef one{"r", std::string(40, 'a'), std::string(40, 'b'), DirtyState::CleanExport};
  SnapshotRef two = one;
  two.revision = std::string(40, 'c');
  ContentSelector selector;
  selector.kind = SelectorKind::File;
  selector.path = "a";
  const LocatedContent content{"a", "text\n", {1, 1}};
  ContentItem item = frame_content_item("file:a", Projection::Full, selector, content, one);
  // Five entries go in: identity, projection, path, span and content. The selector and the
  // snapshot stay out, which the comparison with 'two' below relies on.
  FrameMap expected;
  expected.emplace("identity", FrameEntry{FrameTag::Text, "file:a"});
  expected.emplace("projection", FrameEntry{FrameTag::Text, "\"full\""});
  expected.emplace("path", FrameEntry{FrameTag::Text, "a"});
  expected.emplace("span", FrameEntry{FrameTag::Text, R"({"startLine":1,"endLine":1})"});
  expected.emplace("content", FrameEntry{FrameTag::Text, "text\n"});
  EXPECT_EQ(item.digest, "sha256:" + compute_frame_digest(expected));
  EXPECT_EQ(item.snapshot, one);

  ContentSelector optional = selector;
  optional.required = false;
  // Two things differ at once, the selector's 'required' flag and the revision, and the digest
  // stays the same.
  EXPECT_EQ(frame_content_item("file:a", Projection::Full, optional, content, two).digest,
            item.digest);
  EXPECT_NE(digest_content_item("file:a", Projection::Body, content), item.digest);
  // The text is unchanged and just the end line moves from 1 to 2, yet the digest differs.
  EXPECT_NE(digest_content_item("file:a", Projection::Full, {"a", "text\n", {1, 2}}), item.digest);
  // Empty content has a digest as well. Its length is 7 for 'sha256:' plus 64 hex digits.
  EXPECT_EQ(digest_content_item("file:a", Projection::Full, {"a", "", {1, 1}}).size(), 71u);
}

// A packet writes its unset members as null or empty values, where a content selection leaves some
// out. Most fields are left at their defaults here to show that.
TEST(PacketRecords, PresenceOfEveryMember) {
  ContextPacket packet;
  packet.schema_version = "1.0.0";
  packet.producer = {"brackwell", "0.30.0", "unverified"};
  packet.snapshot = {"r", "1", "2", DirtyState::CleanExport};
  packet.request.closure.root = "001";
  packet.request.consumer_schema_version = "1.0.0";
  packet.closure = Json::object();
  // This warning names no member, so its identity and projection are missing from the output
  // instead of being null.
  packet.warnings.push_back({PacketWarningCode::UnverifiedProducerBuild, {}, {}});
  packet.warnings.push_back(
      {PacketWarningCode::OptionalMemberOmitted, "spec:001-a", Projection::Body});
  packet.omissions.push_back({"obligation:001-a#x",
                              Projection::Full,
                              MemberRequirement::Required,
                              {MemberOrigin::Closure, MemberOrigin::Additional},
                              PacketOmissionReason::Withdrawn,
                              "obligation '001-a#x' is withdrawn"});
  const std::string text = pretty_text(serialize_context_packet(packet));
  // Comparing the start of the indented text fixes the member order and the two-space indent,
  // along with the empty digest and the null continuation.
  EXPECT_TRUE(
      text.starts_with("{\n  \"closure\": {},\n  \"closureDigest\": \"\",\n"
                       "  \"completeness\": \"complete\",\n  \"continuation\": null,\n"
                       "  \"members\": [],\n"))
      << text;
  Json written = serialize_context_packet(packet);
  // 524288 is 512 * 1024. The byte and item limits here are the packet's own defaults, larger than
  // the 262144 and 64 of a content request.
  EXPECT_EQ(
      compact_text(written["request"]),
      R"({"closure":{"root":"001"},"consumerSchemaVersion":"1.0.0","continuation":null,)"
      R"("maxBytes":524288,"maxItems":96,"members":[],"rationale":null,"workIdentity":null})");
  EXPECT_EQ(compact_text(written["warnings"]),
            R"([{"code":"unverified-producer-build"},)"
            R"({"code":"optional-member-omitted","identity":"spec:001-a","projection":"body"}])");
  EXPECT_EQ(compact_text(written["omissions"]),
            R"([{"detail":"obligation '001-a#x' is withdrawn","identity":"obligation:001-a#x",)"
            R"("origins":["closure","additional"],"projection":"full","reason":"withdrawn",)"
            R"("requirement":"required"}])");
  EXPECT_EQ(compact_text(written["producer"]),
            R"({"build":"unverified","package":"brackwell","version":"0.30.0"})");
  // The count catches a member added or dropped that no comparison above looks at.
  EXPECT_EQ(written.size(), 13u);
  // Finds the last top-level member. A newline, two spaces and a quote match only at the outer
  // level, since deeper lines have more spaces; skipping those 4 characters leaves the name, and
  // 'warnings":' is 10 long.
  EXPECT_EQ(text.substr(text.rfind("\n  \"") + 4, 10), "warnings\":");
}

TEST(PacketHelpers, OrderingsAndHex) {
  const uint8_t bytes[] = {0, 15, 160, 255};
  // Each byte gives two lower-case digits, so 15 becomes '0f' with its leading zero.
  EXPECT_EQ(to_hex(bytes), "000fa0ff");
  EXPECT_EQ(to_hex(sha256_bytes("x")).size(), 64u);

  // The key is the identity and then the projection. Four assignments leave three members, since
  // the repeated key overwrites, and they are listed in key order whatever order they came in.
  PacketMemberMap<std::string> members;
  members[{"spec:b", "full"}] = "b-full";
  members[{"spec:a", "full"}] = "a-full";
  members[{"spec:a", "body"}] = "a-body";
  members[{"spec:a", "body"}] = "a-body";
  EXPECT_EQ(collect_packet_members(std::move(members)),
            (std::vector<std::string>{"a-body", "a-full", "b-full"}));

  PacketMemberRequest required{{}, MemberRequirement::Required};
  PacketMemberRequest optional{{}, MemberRequirement::Optional};
  PacketRequestMap<PacketMemberRequest> requests;
  // Requests are keyed by their written text. The second 'required' one has the same key, so
  // emplace leaves the map as it is, and three requests become two.
  for (const PacketMemberRequest& request : {optional, required, required})
    requests.emplace(pretty_text(write_packet_member_request(request)), request);
  std::vector<PacketMemberRequest> listed = collect_packet_sections(std::move(requests));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].requirement, MemberRequirement::Optional);  // "optional" < "required"

  // A local type is enough here: collect_member_selectors works on entries that have a 'selector'
  // member.
  struct Entry {
    ContentSelector selector;
  };
  std::vector<Entry> entries(2);
  entries[1].selector.required = false;
  std::vector<ContentSelector> selectors;
  collect_member_selectors(entries, selectors);
  // The order of the entries is kept. The first still has the default, and the second is the one
  // marked optional above.
  ASSERT_EQ(selectors.size(), 2u);
  EXPECT_FALSE(selectors[1].required);
}

// A continuation can be resumed just with the values it was made for. The payload carries them,
// and the check compares them with those of the current request.
TEST(ContinuationBinding, BoundToItsDigestsBudgetAndSchemaMajor) {
  ContinuationPayload payload = new_continuation_payload("s", "r", "c", 100, 10);
  EXPECT_EQ(payload.schema_major, 1u);
  // A new payload has no position yet; the code that ends a page fills in the last identity and
  // projection.
  EXPECT_EQ(payload.last_identity, "");
  payload.last_identity = "spec:001-a";
  payload.last_projection = Projection::Body;
  // With the same five values the check hands back the place to go on from.
  auto resume = check_continuation_binding(payload, "s", "r", "c", 100, 10);
  ASSERT_TRUE(resume);
  EXPECT_EQ(*resume, (ContinuationResume{"spec:001-a", Projection::Body}));

  // The message is the same for each mismatch below and does not say which value differs.
  const std::string stale =
      "refused: stale-continuation: the continuation is bound to another request, snapshot, "
      "closure, schema major or budget";
  // The first case changes just the last number, 10 to 11, and the next one just the second
  // string.
  EXPECT_EQ(
      format_command_error(check_continuation_binding(payload, "s", "r", "c", 100, 11).error()),
      stale);
  EXPECT_EQ(
      format_command_error(check_continuation_binding(payload, "s", "x", "c", 100, 10).error()),
      stale);
  payload.schema_major = 2;
  // A checksummed payload of another major decodes, and is then stale.
  auto decoded = decode_continuation_token(encode_continuation_token(payload).value());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(
      format_command_error(check_continuation_binding(*decoded, "s", "r", "c", 100, 10).error()),
      stale);
  // The checksum passed in is written as given. The 22 characters are the opening brace, the 10 of
  // "checksum" in quotes, the colon and the 10 of the quoted value.
  EXPECT_EQ(compact_text(write_continuation_token({payload, "sha256:x"})).substr(0, 22),
            R"({"checksum":"sha256:x")");
  // A token is outside input: nesting in its JSON is capped like any other.
  const std::string deep = "{\"payload\":" + std::string(100000, '[');
  // The text is valid base64url, so the outer decoding succeeds and the JSON inside is what fails.
  // That is a usage error, distinct from the refusal a well-formed but stale token gets.
  EXPECT_EQ(format_command_error(decode_continuation_token(base64url_encode(deep)).error()),
            "usage error: malformed continuation");
}

}  // namespace
}  // namespace brackwell
