#pragma once
// The records of a context packet and their one JSON form each: which
// members are always written, which are left out when empty and which are
// written as null. The packet digest and the request digest are taken over
// these forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/content/content_records.h"
#include "core/support/json_value.h"

namespace brackwell {

inline constexpr uint64_t kDefaultPacketMaxBytes = 524288;
inline constexpr uint64_t kDefaultPacketMaxItems = 96;

enum class MemberRequirement : uint8_t { Required, Optional };
enum class MemberOrigin : uint8_t { Closure, Additional };
enum class PacketWarningCode : uint8_t {
  ClosureMemberUnsupported,
  OptionalMemberOmitted,
  UnverifiedProducerBuild,
};
enum class PacketOmissionReason : uint8_t {
  Missing,
  Removed,
  Withdrawn,
  Unresolved,
  Ambiguous,
  UnsupportedSelector,
  UnsupportedProjection,
  NonText,
  OversizedMember,
  ItemBudget,
  ByteBudget,
};

std::string_view member_requirement_name(MemberRequirement requirement);
std::string_view member_origin_name(MemberOrigin origin);
std::string_view packet_warning_code_name(PacketWarningCode code);
std::string_view packet_omission_reason_name(PacketOmissionReason reason);

struct ProducerBuild {
  std::string package;
  std::string version;
  std::string build;  // "sha256:..." of the running program, or "unverified"
  bool operator==(const ProducerBuild&) const = default;
};

// Each member is written only when held.
struct PacketClosure {
  std::optional<std::string> root;
  std::optional<std::string> digest;
  std::optional<Json> document;
  bool operator==(const PacketClosure&) const = default;
};

struct PacketMemberRequest {
  ContentSelector selector;
  MemberRequirement requirement = MemberRequirement::Required;
  bool operator==(const PacketMemberRequest&) const = default;
};

// `continuation`, `rationale` and `workIdentity` are written as null when absent.
struct PacketRequest {
  PacketClosure closure;
  std::vector<PacketMemberRequest> members;
  uint64_t max_bytes = kDefaultPacketMaxBytes;
  uint64_t max_items = kDefaultPacketMaxItems;
  std::optional<std::string> continuation;
  std::optional<std::string> rationale;
  std::optional<std::string> work_identity;
  std::string consumer_schema_version;
  bool operator==(const PacketRequest&) const = default;
};

struct PacketMember {
  std::string identity;
  Projection projection = Projection::Full;
  MemberRequirement requirement = MemberRequirement::Required;
  std::vector<MemberOrigin> origins;
  ContentItem item;
};

struct PacketOmission {
  std::string identity;
  Projection projection = Projection::Full;
  MemberRequirement requirement = MemberRequirement::Required;
  std::vector<MemberOrigin> origins;
  PacketOmissionReason reason = PacketOmissionReason::Missing;
  std::string detail;
};

// `identity` and `projection` are left out when absent.
struct PacketWarning {
  PacketWarningCode code = PacketWarningCode::UnverifiedProducerBuild;
  std::optional<std::string> identity;
  std::optional<Projection> projection;
};

struct ContextPacket {
  std::string schema_version;
  ProducerBuild producer;
  SnapshotRef snapshot;
  PacketRequest request;
  std::string request_digest;
  Json closure;  // the resolved closure document, written unchanged
  std::string closure_digest;
  std::vector<PacketMember> members;
  std::vector<PacketOmission> omissions;
  std::vector<PacketWarning> warnings;
  Completeness completeness = Completeness::Complete;
  std::optional<std::string> continuation;  // null when absent
  std::string packet_digest;
};

Json write_producer_build(const ProducerBuild& producer);
Json write_packet_closure(const PacketClosure& closure);
Json write_packet_member_request(const PacketMemberRequest& member);
Json write_packet_request(const PacketRequest& request);
Json write_packet_member(const PacketMember& member);
Json write_packet_omission(const PacketOmission& omission);
Json write_packet_warning(const PacketWarning& warning);
// All thirteen members.
Json serialize_context_packet(const ContextPacket& packet);

}  // namespace brackwell
