// Context packet assembly over a directory standing for an exported
// snapshot: the request checks in their order, the digests recomputed from
// the printed forms, the two closure forms, members merged across origins,
// omissions and warnings, and paging to the end with continuations.

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/compile/loader.h"
#include "core/content/packet_assembly.h"
#include "core/content/packet_closure.h"
#include "core/queries/closure.h"
#include "core/records/continuation.h"
#include "core/support/error_value.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;

// The caller describes the snapshot and passes it beside the directory, so these tests need no
// real revision. The two ids have forty characters, the length of a SHA-1 in hex.
const SnapshotRef kPacketSnapshot{"repo", std::string(40, 'a'), std::string(40, 'b'),
                                  DirtyState::CleanExport};
const std::string kPacketBuild = "sha256:" + std::string(64, 'e');

// The selector's own required field stays unset, because assembly refuses a packet member that
// sets it; packet_member() carries the requirement instead.
ContentSelector packet_file(std::string path) {
  ContentSelector selector;
  selector.kind = SelectorKind::File;
  selector.path = std::move(path);
  return selector;
}

// Leaving the projection out selects the full form, as the merge test shows by asking for the same
// spec both ways.
ContentSelector packet_spec(std::string id, std::optional<Projection> projection = {}) {
  ContentSelector selector;
  selector.kind = SelectorKind::Spec;
  selector.spec = std::move(id);
  selector.projection = projection;
  return selector;
}

PacketMemberRequest packet_member(ContentSelector selector,
                                  MemberRequirement requirement = MemberRequirement::Required) {
  return {std::move(selector), requirement};
}

// Gives a request that passes the checks, so a test can change one field and know what caused the
// answer. The tests that pass an empty root replace the whole closure before they assemble, since
// a blank root does not count as one.
PacketRequest rooted_request(std::string root, std::vector<PacketMemberRequest> members = {}) {
  PacketRequest request;
  request.closure.root = std::move(root);
  request.members = std::move(members);
  request.consumer_schema_version = "1.0.0";
  return request;
}

// Repeats the digest recipe on a JSON value, so a test can recompute what assembly stored:
// pretty-printed text, SHA-256 in hex, then the pinned form.
std::string canonical_digest(const Json& value) {
  return sha256_pin(sha256_hex(render_pretty_json(value).value()));
}

// The projection is part of the key because one identity may appear twice in a packet, once for
// each projection.
std::vector<std::string> packet_member_keys(const ContextPacket& packet) {
  std::vector<std::string> out;
  for (const PacketMember& m : packet.members)
    out.push_back(m.identity + " " + std::string(projection_name(m.projection)));
  return out;
}

class PacketAssemblyTest : public ::testing::Test, protected CorpusFixture {
 protected:
  // The first spec has one live and one withdrawn obligation on the same section, and the second
  // has none of its own here. The text files are 100, 200 and 300 bytes long, so the byte budgets
  // in the paging tests can be added up by hand.
  void SetUp() override {
    spec("001-alpha",
         "id: 001-alpha\ntitle: Alpha\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n"
         "obligations:\n"
         "  - id: keep\n    kind: invariant\n    text: Keep.\n    anchor: scope\n"
         "  - id: old\n    kind: invariant\n    text: Old.\n    anchor: scope\n"
         "    withdrawn: true\n",
         "# Alpha\n\n## Scope\n\nText.\n");
    minimal("002-beta", "", "# Beta\n");
    commit_registry();
    repo.write("a.txt", std::string(100, 'a'));
    repo.write("b.txt", std::string(200, 'b'));
    repo.write("c.txt", std::string(300, 'c'));
    // The length is given because the literal contains a zero byte, at which the string would
    // otherwise end. The byte 0xff cannot occur in UTF-8, which makes this the non-text file.
    repo.write("bin.dat", std::string("\xff\xfe\x00", 3));
  }

  // The default build is well formed; passing std::nullopt instead stands for a producer that
  // names no build.
  Result<ContextPacket> assemble(const PacketRequest& request,
                                 const std::optional<std::string>& build = kPacketBuild) const {
    return assemble_context_packet(config, repo.path(), request, kPacketSnapshot, build);
  }
  // Success gives the word "assembled", so a request that is accepted by mistake shows up as a
  // plain difference from the expected error.
  std::string failure(const PacketRequest& request,
                      const std::optional<std::string>& build = kPacketBuild) const {
    auto packet = assemble(request, build);
    return packet ? "assembled" : format_command_error(packet.error());
  }

  // A digest-form closure of these references, resolved as a caller would.
  PacketClosure closure_document(const ClosureRequest& references) const {
    auto registry = load_registry(config, repo.path());
    auto closure = resolve_closure(config, repo.path(), registry.value(), references);
    EXPECT_TRUE(closure) << format_command_error(closure.error());
    PacketClosure out;
    // Digest and document come from one resolution and therefore agree until a test changes one of
    // them.
    out.digest = closure->digest;
    out.document = serialize_closure_document(*closure);
    return out;
  }
};

TEST_F(PacketAssemblyTest, RequestChecksComeInTheirOrder) {
  struct Case {
    std::function<void(PacketRequest&)> change;
    std::string error;
  };
  const std::string not_one =
      "usage error: closure names exactly one of root or digest (with its document)";
  // A version without three parts is a usage error, while a well-formed one that cannot be served
  // is refused. Against schema 1.0.0 both the newer minor 1.2.0 and the other major 0.9.0 are
  // refused. A root of blanks counts as no root, and a root together with a digest or a document
  // is one form too many.
  const Case cases[] = {
      {[](PacketRequest& r) { r.consumer_schema_version = "1.0"; },
       "usage error: consumerSchemaVersion '1.0' is not MAJOR.MINOR.PATCH"},
      {[](PacketRequest& r) { r.consumer_schema_version = "1.2.0"; },
       "refused: unsupported-schema: consumer schema 1.2.0 is not served by context-packet "
       "schema 1.0.0"},
      {[](PacketRequest& r) { r.consumer_schema_version = "0.9.0"; },
       "refused: unsupported-schema: consumer schema 0.9.0 is not served by context-packet "
       "schema 1.0.0"},
      {[](PacketRequest& r) { r.closure.root = "  "; }, not_one},
      {[](PacketRequest& r) { r.closure.digest = "d"; }, not_one},
      {[](PacketRequest& r) { r.closure.document = Json::object(); }, not_one},
      {[](PacketRequest& r) { r.closure.root.reset(); }, not_one},
      {[](PacketRequest& r) {
         // A digest alone is the right number of forms, so this gets past the check above and
         // fails for its absent document.
         r.closure.root.reset();
         r.closure.digest = "d";
       },
       "usage error: closure.digest needs the closure document it names"},
      {[](PacketRequest& r) { r.max_bytes = 0; },
       "usage error: maxBytes must be from 1 through 4194304"},
      {[](PacketRequest& r) { r.max_bytes = 4194305; },
       "usage error: maxBytes must be from 1 through 4194304"},
      {[](PacketRequest& r) { r.max_items = 513; },
       "usage error: maxItems must be from 1 through 512"},
      {[](PacketRequest& r) { r.rationale = std::string(1025, 'r'); },
       "usage error: rationale must be at most 1024 bytes"},
      {[](PacketRequest& r) {
         r.work_identity.emplace();
         // The limit counts bytes, not characters: the euro sign takes three bytes in UTF-8, so
         // 342 of them make 1026 although they are far fewer than 1024 characters.
         for (int i = 0; i < 342; ++i) *r.work_identity += "\u20ac";  // 1026 bytes
       },
       "usage error: workIdentity must be at most 1024 bytes"},
      {[](PacketRequest& r) {
         r.members = {packet_member(packet_file("a.txt"), MemberRequirement::Optional)};
         // Even false, which agrees with Optional, is refused: the field must not be set at all.
         r.members[0].selector.required = false;
       },
       "usage error: a packet member's requirement is set by `requirement`; leave the "
       "selector's `required` unset"},
      {[](PacketRequest& r) { r.closure.root = "999"; },
       "not found: closure references that do not resolve: spec '999': not found: spec '999'"},
  };
  for (const Case& c : cases) {
    // Each row starts from a new valid request, so changes do not add up.
    PacketRequest request = rooted_request("001");
    c.change(request);
    EXPECT_EQ(failure(request), c.error);
  }
  // The check is case-sensitive in both parts: the first build has an upper-case prefix, the
  // second upper-case digits.
  EXPECT_EQ(failure(rooted_request("001"), "SHA256:" + std::string(64, 'e')),
            "usage error: producer build must be sha256:<64 lowercase hex>");
  EXPECT_EQ(failure(rooted_request("001"), "sha256:" + std::string(64, 'E')),
            "usage error: producer build must be sha256:<64 lowercase hex>");
  PacketRequest accepted = rooted_request("001");
  // The limits are inclusive. These values lie exactly on them, where the rows above were one
  // past.
  accepted.max_bytes = 4194304;
  accepted.max_items = 512;
  accepted.rationale = std::string(1024, 'r');
  // A higher patch number does not matter to the schema check, and a leading plus sign is accepted
  // when the version is read.
  for (std::string version : {"1.0.9", "+1.0.0"}) {
    accepted.consumer_schema_version = version;
    EXPECT_EQ(failure(accepted), "assembled") << version;
  }
  EXPECT_EQ(assemble_context_packet(config, repo.path(), accepted,
                                    {" ", "x", "y", DirtyState::CleanExport}, kPacketBuild)
                .error()
                .message(),
            "snapshot repository must not be empty");
}

TEST_F(PacketAssemblyTest, DigestsRecomputeFromThePrintedForms) {
  // b.txt is asked for twice and ahead of a.txt, so both sorting and removal of repeats have work
  // to do.
  PacketRequest request = rooted_request(
      "001", {packet_member(packet_file("b.txt")), packet_member(packet_file("a.txt")),
              packet_member(packet_file("b.txt"))});
  auto packet = assemble(request);
  ASSERT_TRUE(packet) << format_command_error(packet.error());

  // The document is written and parsed again, so the digests are checked against what a reader of
  // the output would have, not against values in memory.
  Json printed = Json::parse(write_packet_document(*packet).value());
  EXPECT_EQ(printed["schemaVersion"], "1.0.0");
  const std::string packet_digest = printed["packetDigest"];
  // A digest cannot cover itself, so its own field has to go before the rest is hashed. The
  // request digest stays in and is covered.
  printed.erase("packetDigest");
  EXPECT_EQ(canonical_digest(printed), packet_digest);
  EXPECT_EQ(canonical_digest(printed["request"]), printed["requestDigest"]);
  EXPECT_EQ(printed["closureDigest"], printed["closure"]["digest"]);
  EXPECT_EQ(printed["request"]["members"].size(), 2u);

  // Order and repetition of the members do not matter; any other change does.
  auto same = assemble(rooted_request(
      "001", {packet_member(packet_file("a.txt")), packet_member(packet_file("b.txt"))}));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->request, packet->request);
  EXPECT_EQ(same->request_digest, packet->request_digest);
  EXPECT_EQ(same->packet_digest, packet->packet_digest);
  // The stored packet_digest does not enter the computation, so "x" changes nothing. The order of
  // the members does, which is why swapping two gives another digest.
  ContextPacket changed = *packet;
  changed.packet_digest = "x";
  EXPECT_EQ(compute_packet_digest(changed).value(), packet->packet_digest);
  std::swap(changed.members[0], changed.members[1]);
  EXPECT_NE(compute_packet_digest(changed).value(), packet->packet_digest);
}

TEST_F(PacketAssemblyTest, AClosureDocumentMustRecomputeExactly) {
  auto by_root = assemble(rooted_request("001-alpha"));
  ASSERT_TRUE(by_root);
  PacketRequest request = rooted_request("");
  // The first list takes specs and the third takes obligations. The short reference 001 must
  // resolve to the same closure as the root 001-alpha above.
  request.closure = closure_document({{"001"}, {}, {}, {}});
  auto by_digest = assemble(request);
  ASSERT_TRUE(by_digest) << format_command_error(by_digest.error());
  EXPECT_EQ(by_digest->closure, by_root->closure);
  EXPECT_EQ(by_digest->closure_digest, by_root->closure_digest);
  EXPECT_EQ(packet_member_keys(*by_digest), packet_member_keys(*by_root));

  const std::string mismatch = fmt::format(
      "refused: closure-mismatch: the supplied closure document does not recompute to digest {} "
      "against this snapshot",
      *request.closure.digest);
  // The digest is still right here, and one added key is enough for a refusal: the supplied
  // document is compared as a whole with the recomputed one.
  PacketRequest extra = request;
  (*extra.closure.document)["note"] = "x";
  EXPECT_EQ(failure(extra), mismatch);
  PacketRequest wrong = request;
  wrong.closure.digest = std::string(64, '0');
  EXPECT_EQ(failure(wrong),
            "refused: closure-mismatch: the supplied closure document does not "
            "recompute to digest " +
                std::string(64, '0') + " against this snapshot");

  // The order of keys in an object does not count, but the order of array elements does, and so
  // does the form of a number: 1 and 1.0 are different values.
  EXPECT_TRUE(same_json_value(Json::parse(R"({"a":[1,"x"],"b":true})"),
                              Json::parse(R"({"b":true,"a":[1,"x"]})")));
  EXPECT_FALSE(same_json_value(Json::parse("1"), Json::parse("1.0")));
  EXPECT_TRUE(same_json_value(Json::parse("-1"), Json::parse("-1")));
  EXPECT_FALSE(same_json_value(Json::parse("[1,2]"), Json::parse("[2,1]")));

  struct Case {
    std::string document;
    std::string reason;
  };
  // These documents would not recompute to the digest either, yet the answer is a usage error, so
  // the shape is checked before the comparison. Member kinds are compared with case, which is why
  // "Spec" fails.
  const Case cases[] = {
      {R"({"members": {}})", "members must be an array"},
      {R"([])", "members must be an array"},
      {R"({"members": [{"kind": "Spec", "spec": "001"}]})",
       "a member's kind is spec, section or obligation"},
      {R"({"members": [{"kind": "section", "spec": "001"}]})", "a member needs a string 'anchor'"},
      {R"({"members": [{"kind": "obligation", "spec": 1, "id": "x"}]})",
       "a member needs a string 'spec'"},
      {R"({"members": [], "rationale": 3})", "rationale must be a string"},
  };
  for (const Case& c : cases) {
    PacketRequest bad = request;
    bad.closure.document = Json::parse(c.document);
    EXPECT_EQ(failure(bad), "usage error: invalid closure document: " + c.reason) << c.document;
  }
}

TEST_F(PacketAssemblyTest, MembersMergeAcrossOrigins) {
  // The root already brings in 001-alpha in full. The first request asks for the same thing and
  // merges with it, while the second resolves to the same spec but asks for the body and stays a
  // member of its own. The two requests for a.txt become one.
  auto packet = assemble(
      rooted_request("001", {packet_member(packet_spec("001-alpha"), MemberRequirement::Optional),
                             packet_member(packet_spec("001", Projection::Body)),
                             packet_member(packet_file("a.txt"), MemberRequirement::Optional),
                             packet_member(packet_file("a.txt"))}));
  ASSERT_TRUE(packet) << format_command_error(packet.error());
  // Members are sorted by identity and then by projection, so the body of 001-alpha comes before
  // its full form.
  EXPECT_EQ(
      packet_member_keys(*packet),
      (std::vector<std::string>{"file:a.txt full", "spec:001-alpha body", "spec:001-alpha full"}));
  const PacketMember& both = packet->members[2];
  // Merging keeps both origins, and the stronger requirement wins: the closure member is required
  // although the additional request was optional. The same happens to a.txt, asked for once each
  // way.
  EXPECT_EQ(both.origins,
            (std::vector<MemberOrigin>{MemberOrigin::Closure, MemberOrigin::Additional}));
  EXPECT_EQ(both.requirement, MemberRequirement::Required);
  EXPECT_EQ(packet->members[0].origins, std::vector<MemberOrigin>{MemberOrigin::Additional});
  EXPECT_EQ(packet->members[0].requirement, MemberRequirement::Required);
  // The body projection leaves out the front matter and starts at the heading.
  EXPECT_EQ(packet->members[1].item.content, "# Alpha\n\n## Scope\n\nText.\n");
  EXPECT_EQ(packet->completeness, Completeness::Complete);
  EXPECT_EQ(packet->warnings.size(), 0u);
}

TEST_F(PacketAssemblyTest, OmissionsWarningsAndCompleteness) {
  PacketRequest request = rooted_request("");
  // The closure names two obligations and no spec, so the packet can serve just the live one.
  request.closure = closure_document({{}, {}, {"001-alpha#old", "001-alpha#keep"}, {}});
  request.members = {packet_member({SelectorKind::Test}, MemberRequirement::Optional),
                     packet_member(packet_file("bin.dat"), MemberRequirement::Optional),
                     packet_member(packet_file("gone.txt"), MemberRequirement::Optional)};
  request.members[0].selector.id = "t";
  // No build is given, which is not an error: the producer is recorded as unverified and a warning
  // is added.
  auto packet = assemble(request, std::nullopt);
  ASSERT_TRUE(packet) << format_command_error(packet.error());
  EXPECT_EQ(packet->producer.build, "unverified");
  ASSERT_EQ(packet_member_keys(*packet),
            std::vector<std::string>{"obligation:001-alpha#keep full"});
  // The content of an obligation is its own entry in the front matter, with the original
  // indentation.
  EXPECT_TRUE(packet->members[0].item.content.starts_with("  - id: keep\n"));

  std::vector<std::string> omissions;
  for (const PacketOmission& o : packet->omissions)
    omissions.push_back(o.identity + " " + std::string(packet_omission_reason_name(o.reason)) +
                        " " + std::string(member_requirement_name(o.requirement)) + ": " +
                        o.detail);
  // Omissions are sorted by identity, and assembly still succeeds with them. The withdrawn
  // obligation is listed as required because it comes from the closure, while the others keep the
  // optional requirement of their requests.
  EXPECT_EQ(omissions,
            (std::vector<std::string>{
                "file:bin.dat non-text optional: path 'bin.dat' is not UTF-8",
                "file:gone.txt missing optional: path 'gone.txt' does not exist",
                "obligation:001-alpha#old withdrawn required: obligation '001-alpha#old' is "
                "withdrawn",
                "test:t unsupported-selector optional: test selectors require a resolver that "
                "binds test attributes to nested functions"}));
  std::vector<std::string> warnings;
  for (const PacketWarning& w : packet->warnings)
    warnings.push_back(std::string(packet_warning_code_name(w.code)) + " " +
                       w.identity.value_or("-"));
  // Warnings are grouped by code and sorted by identity within a code. The build warning concerns
  // no member, so its identity is empty and prints as a dash.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "closure-member-unsupported obligation:001-alpha#old",
                "optional-member-omitted file:bin.dat", "optional-member-omitted file:gone.txt",
                "optional-member-omitted test:t", "unverified-producer-build -"}));
  // The withdrawn closure member is required.
  EXPECT_EQ(packet->completeness, Completeness::Incomplete);

  // The three optional members are still omitted, but nothing required is, so the packet counts as
  // complete.
  request.closure = closure_document({{}, {}, {"001-alpha#keep"}, {}});
  auto optional_only = assemble(request);
  ASSERT_TRUE(optional_only);
  EXPECT_EQ(optional_only->completeness, Completeness::Complete);
}

TEST_F(PacketAssemblyTest, PagingToTheEndServesEveryMemberOnce) {
  // The budgets stop a page in different ways. With 350 bytes, a.txt and b.txt take 300 and c.txt
  // no longer fits. With 600 bytes all three files would fit, but two items are the limit. With
  // one item at a time, c.txt fills its 300 bytes exactly.
  for (auto [max_bytes, max_items] : {std::pair<uint64_t, uint64_t>{350, 96}, {600, 2}, {300, 1}}) {
    PacketRequest request = rooted_request(
        "002", {packet_member(packet_file("a.txt")), packet_member(packet_file("b.txt")),
                packet_member(packet_file("c.txt"))});
    request.max_bytes = max_bytes;
    request.max_items = max_items;
    std::vector<std::string> served;
    // Four members need at most four pages, so the bound of ten ends the loop if continuations
    // never stop; the served list would then not match.
    for (int page = 0; page < 10; ++page) {
      auto packet = assemble(request);
      ASSERT_TRUE(packet) << format_command_error(packet.error());
      EXPECT_LE(packet->members.size(), max_items);
      uint64_t bytes = 0;
      for (const PacketMember& m : packet->members) bytes += m.item.content.size();
      EXPECT_LE(bytes, max_bytes);
      for (const std::string& key : packet_member_keys(*packet)) served.push_back(key);
      if (!packet->continuation) {
        EXPECT_EQ(packet->completeness, Completeness::Complete);
        break;
      }
      EXPECT_EQ(packet->completeness, Completeness::Partial);
      // A page that promises more has to carry at least one member, or paging would make no
      // progress.
      EXPECT_FALSE(packet->members.empty());
      // Nothing but the continuation changes between pages, because the token is tied to the rest
      // of the request.
      request.continuation = packet->continuation;
    }
    EXPECT_EQ(served, (std::vector<std::string>{"file:a.txt full", "file:b.txt full",
                                                "file:c.txt full", "spec:002-beta full"}))
        << max_bytes << " " << max_items;
  }
}

TEST_F(PacketAssemblyTest, ByteBudgetEdgesAndContinuations) {
  PacketRequest request = rooted_request(
      "002", {packet_member(packet_file("c.txt")), packet_member(packet_file("b.txt"))});
  // Sorted, b.txt comes first with 200 bytes. Adding c.txt would make 500, so the first page ends
  // there and the second takes c.txt alone.
  request.max_bytes = 300;
  auto first = assemble(request);
  ASSERT_TRUE(first);
  EXPECT_EQ(packet_member_keys(*first), std::vector<std::string>{"file:b.txt full"});
  request.continuation = first->continuation;
  auto second = assemble(request);
  ASSERT_TRUE(second);
  EXPECT_EQ(packet_member_keys(*second),
            std::vector<std::string>{"file:c.txt full"});  // exactly 300

  request.continuation.reset();
  // At 299 bytes c.txt fits on no page. It is omitted with a reason instead of blocking the pages
  // after it, and because it is required the packet becomes incomplete.
  request.max_bytes = 299;
  auto over = assemble(request);
  ASSERT_TRUE(over);
  ASSERT_EQ(over->omissions.size(), 1u);
  EXPECT_EQ(over->omissions[0].reason, PacketOmissionReason::OversizedMember);
  EXPECT_EQ(over->omissions[0].detail, "member is 300 bytes, above maxBytes 299");
  EXPECT_EQ(over->completeness, Completeness::Incomplete);

  // A token is bound to everything but the members it pages.
  request.max_bytes = 300;
  request.continuation = first->continuation;
  // The rationale belongs to the request, so changing it makes the earlier token stale although
  // members and budget are the same as when it was issued.
  request.rationale = "changed";
  EXPECT_EQ(failure(request),
            "refused: stale-continuation: the continuation is bound to another request, snapshot, "
            "closure, schema major or budget");
  request.rationale.reset();
  // One extra character spoils the encoding, which is a usage error and not a refusal.
  request.continuation = *first->continuation + "A";
  EXPECT_EQ(failure(request), "usage error: malformed continuation");

  // A well-made token whose cursor names no member of this answer was
  // edited: refused, whether it points past the end, between members, at
  // an omitted member or at a member under another projection.
  struct Cursor {
    std::string identity;
    Projection projection;
  };
  // With 250 bytes, c.txt is too large for any page and becomes the omitted member that one cursor
  // points at. a.txt and b.txt need 300 together, so the first page holds a.txt alone.
  request.max_bytes = 250;
  request.members.push_back(packet_member(packet_file("a.txt")));
  request.continuation.reset();
  // The digest is taken after the last change to the members and the budget. With an older one the
  // edited tokens would be refused for their binding, and the cursor would never be looked at.
  const std::string request_digest = assemble(request).value().request_digest;
  for (const Cursor& cursor :
       {Cursor{"zzz", Projection::Full}, Cursor{"file:a", Projection::Full},
        Cursor{"file:c.txt", Projection::Full}, Cursor{"file:a.txt", Projection::Body},
        Cursor{"", Projection::Full}}) {
    // Snapshot, request, closure and budget all match this request, so the cursor is the one thing
    // wrong with the token. The earlier closure digest still holds because the root is still 002.
    ContinuationPayload edited =
        new_continuation_payload(canonical_digest(write_snapshot_ref(kPacketSnapshot)),
                                 request_digest, first->closure_digest, 250, 96);
    edited.last_identity = cursor.identity;
    edited.last_projection = cursor.projection;
    request.continuation = encode_continuation_token(edited).value();
    EXPECT_EQ(failure(request),
              fmt::format("refused: stale-continuation: the continuation resumes after '{}' ({}), "
                          "which is no member of this packet",
                          cursor.identity, projection_name(cursor.projection)));
  }
  // One naming a member it served resumes after it.
  request.continuation.reset();
  auto served = assemble(request);
  ASSERT_TRUE(served && served->continuation);
  EXPECT_EQ(packet_member_keys(*served), std::vector<std::string>{"file:a.txt full"});
  request.continuation = served->continuation;
  auto next = assemble(request);
  ASSERT_TRUE(next) << format_command_error(next.error());
  ASSERT_FALSE(next->members.empty());
  // Only the first member is compared, since b.txt leaves 50 bytes in which another member might
  // fit.
  EXPECT_EQ(packet_member_keys(*next).front(), "file:b.txt full");
}

}  // namespace
}  // namespace brackwell
