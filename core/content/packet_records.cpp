/*
 * Writes the packet records as JSON, from small helpers for shared shapes up to
 * serialize_context_packet, which assembles the whole packet. The functions only format: they
 * compute no digest, sort nothing and check nothing, so array order and digest values are those
 * the caller put in the records. As digests are taken over these forms, a changed key, name or
 * null rule changes the digests too.
 */
#include "core/content/packet_records.h"

namespace brackwell {
namespace {

// Keeps the key in the output with null for an absent value; an empty string that is present stays
// an empty string.
Json nullable(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Writes the origins in the order held; merge_packet_member is what keeps them ascending.
Json write_origins(const std::vector<MemberOrigin>& origins) {
  Json out = Json::array();
  for (MemberOrigin origin : origins) out.push_back(member_origin_name(origin));
  return out;
}

// What a member and an omission share: which member, how required, whence.
template <class Entry>
Json write_member_key(const Entry& entry) {
  Json out = Json::object();
  out["identity"] = entry.identity;
  out["projection"] = write_projection(entry.projection);
  out["requirement"] = member_requirement_name(entry.requirement);
  out["origins"] = write_origins(entry.origins);
  return out;
}

// Keeps the order of the records, and gives an empty array, not null, when there are none.
template <class T, class Write>
Json write_all(const std::vector<T>& records, Write write) {
  Json out = Json::array();
  for (const T& record : records) out.push_back(write(record));
  return out;
}

}  // namespace

// Anything but Optional reads as "required", the stricter of the two.
std::string_view member_requirement_name(MemberRequirement requirement) {
  return requirement == MemberRequirement::Optional ? "optional" : "required";
}

std::string_view member_origin_name(MemberOrigin origin) {
  return origin == MemberOrigin::Additional ? "additional" : "closure";
}

std::string_view packet_warning_code_name(PacketWarningCode code) {
  switch (code) {
    case PacketWarningCode::ClosureMemberUnsupported:
      return "closure-member-unsupported";
    case PacketWarningCode::OptionalMemberOmitted:
      return "optional-member-omitted";
    case PacketWarningCode::UnverifiedProducerBuild:
      return "unverified-producer-build";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // when a new code lacks a case.
  return "unverified-producer-build";
}

std::string_view packet_omission_reason_name(PacketOmissionReason reason) {
  // Indexed by the enum value, so the names must stand in the order PacketOmissionReason declares
  // them. OversizedMember has the value 8 and picks kNames[8], "oversized-member". A new reason
  // needs its name at the same position.
  static constexpr std::string_view kNames[] = {"missing",
                                                "removed",
                                                "withdrawn",
                                                "unresolved",
                                                "ambiguous",
                                                "unsupported-selector",
                                                "unsupported-projection",
                                                "non-text",
                                                "oversized-member",
                                                "item-budget",
                                                "byte-budget"};
  return kNames[static_cast<size_t>(reason)];
}

Json write_producer_build(const ProducerBuild& producer) {
  return Json{
      {"package", producer.package}, {"version", producer.version}, {"build", producer.build}};
}

// Absent parts leave no key, unlike the nulls of the request around it: a closure named by root
// becomes an object with "root" alone.
Json write_packet_closure(const PacketClosure& closure) {
  Json out = Json::object();
  if (closure.root) out["root"] = *closure.root;
  if (closure.digest) out["digest"] = *closure.digest;
  if (closure.document) out["document"] = *closure.document;
  return out;
}

Json write_packet_member_request(const PacketMemberRequest& member) {
  Json out = Json::object();
  out["selector"] = write_content_selector(member.selector);
  out["requirement"] = member_requirement_name(member.requirement);
  return out;
}

// The limits are written even when they hold their defaults, so a request that spells out the
// defaults and one that leaves them unset have the same form.
Json write_packet_request(const PacketRequest& request) {
  Json out = Json::object();
  out["closure"] = write_packet_closure(request.closure);
  out["members"] = write_all(request.members, write_packet_member_request);
  out["maxBytes"] = request.max_bytes;
  out["maxItems"] = request.max_items;
  out["continuation"] = nullable(request.continuation);
  out["rationale"] = nullable(request.rationale);
  out["workIdentity"] = nullable(request.work_identity);
  out["consumerSchemaVersion"] = request.consumer_schema_version;
  return out;
}

Json write_packet_member(const PacketMember& member) {
  Json out = write_member_key(member);
  out["item"] = write_content_item(member.item);
  return out;
}

// Shares the first four keys with a served member, then gives the reason and detail where that one
// has its item.
Json write_packet_omission(const PacketOmission& omission) {
  Json out = write_member_key(omission);
  out["reason"] = packet_omission_reason_name(omission.reason);
  out["detail"] = omission.detail;
  return out;
}

// A warning about the packet as a whole, such as the unverified producer build, has neither
// identity nor projection and so becomes an object with "code" alone.
Json write_packet_warning(const PacketWarning& warning) {
  Json out = Json::object();
  out["code"] = packet_warning_code_name(warning.code);
  if (warning.identity) out["identity"] = *warning.identity;
  if (warning.projection) out["projection"] = write_projection(*warning.projection);
  return out;
}

// The packet digest is written as held, so it must be set before the final form is made. A last
// page still has the "continuation" key, with null.
Json serialize_context_packet(const ContextPacket& packet) {
  Json out = Json::object();
  out["schemaVersion"] = packet.schema_version;
  out["producer"] = write_producer_build(packet.producer);
  out["snapshot"] = write_snapshot_ref(packet.snapshot);
  out["request"] = write_packet_request(packet.request);
  out["requestDigest"] = packet.request_digest;
  out["closure"] = packet.closure;
  out["closureDigest"] = packet.closure_digest;
  out["members"] = write_all(packet.members, write_packet_member);
  out["omissions"] = write_all(packet.omissions, write_packet_omission);
  out["warnings"] = write_all(packet.warnings, write_packet_warning);
  out["completeness"] = completeness_name(packet.completeness);
  out["continuation"] = nullable(packet.continuation);
  out["packetDigest"] = packet.packet_digest;
  return out;
}

}  // namespace brackwell
