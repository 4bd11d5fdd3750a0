/*
 * Maps the JSON form of a packet request onto PacketRequest and the smaller types it is built
 * from. Each type has one table that pairs the words or keys of the JSON with enum values or
 * member pointers, and the type's read_value overload does no more than apply that table to the
 * reader. The tables are built on first use and stay const, so later reads share them.
 * read_packet_request is the way in for text.
 */
#include "core/content/packet_request.h"

#include "core/support/record_reader.h"

namespace brackwell {
namespace {

const Enumeration<MemberRequirement>& member_requirement_words() {
  static const Enumeration<MemberRequirement> words{{"required", MemberRequirement::Required},
                                                    {"optional", MemberRequirement::Optional}};
  return words;
}

const Record<PacketClosure>& packet_closure_record() {
  static const Record<PacketClosure> record = Record<PacketClosure>("PacketClosure")
                                                  .optional("root", &PacketClosure::root)
                                                  .optional("digest", &PacketClosure::digest)
                                                  .optional("document", &PacketClosure::document);
  return record;
}

const Record<PacketMemberRequest>& packet_member_request_record() {
  static const Record<PacketMemberRequest> record =
      Record<PacketMemberRequest>("PacketMemberRequest")
          .required("selector", &PacketMemberRequest::selector)
          .required("requirement", &PacketMemberRequest::requirement);
  return record;
}

// The order of these calls is part of the format, because a record may also arrive as an array of
// its members: closure is element 0, members element 1 and maxBytes element 2. A key inserted in
// the middle shifts the meaning of the elements after it.
const Record<PacketRequest>& packet_request_record() {
  static const Record<PacketRequest> record =
      Record<PacketRequest>("PacketRequest")
          .required("closure", &PacketRequest::closure)
          .defaulted("members", &PacketRequest::members)
          .defaulted("maxBytes", &PacketRequest::max_bytes)
          .defaulted("maxItems", &PacketRequest::max_items)
          .optional("continuation", &PacketRequest::continuation)
          .optional("rationale", &PacketRequest::rationale)
          .optional("workIdentity", &PacketRequest::work_identity)
          .required("consumerSchemaVersion", &PacketRequest::consumer_schema_version);
  return record;
}

}  // namespace

ReadStatus read_value(ValueReader& r, MemberRequirement& out) {
  return member_requirement_words()(r, out);
}

ReadStatus read_value(ValueReader& r, PacketClosure& out) {
  return packet_closure_record()(r, out);
}

ReadStatus read_value(ValueReader& r, PacketMemberRequest& out) {
  return packet_member_request_record()(r, out);
}

ReadStatus read_value(ValueReader& r, PacketRequest& out) {
  return packet_request_record()(r, out);
}

ReadResult<PacketRequest> read_packet_request(std::string_view text) {
  return read_json_text<PacketRequest>(text);
}

}  // namespace brackwell
