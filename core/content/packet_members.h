#pragma once
// The members of a context packet: the closure's members and the requested
// ones resolved through content selection, merged where they name the same
// content with the same projection, and split into the members of one page,
// the omissions (every page carries all of them), the warnings and the
// continuation of the next page.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/config/config.h"
#include "core/content/content_resolution.h"
#include "core/content/packet_helpers.h"
#include "core/content/packet_records.h"
#include "core/queries/closure_members.h"
#include "core/records/continuation.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

struct MemberOmissionCause {
  PacketOmissionReason reason = PacketOmissionReason::Missing;
  std::string detail;
};

struct PacketMemberEntry {
  std::string identity;
  std::vector<MemberOrigin> origins;  // ascending, without repeats
  std::variant<LocatedContent, MemberOmissionCause> outcome;
  std::optional<ContentSelector> selector;  // none only for a withdrawn obligation
  MemberRequirement requirement = MemberRequirement::Required;
  Projection projection = Projection::Full;
};

// (identity, projection name): "body" < "declaration" < "documentation" <
// "full" < "signature"; an absent projection is the empty name.
PacketMemberKey packet_member_key(std::string_view identity, std::optional<Projection> projection);

// A new key is inserted; onto a key already held only the origins are added
// and the requirement raised to required, so an explicit request never
// downgrades a closure member.
void merge_packet_member(PacketMemberMap<PacketMemberEntry>& entries, PacketMemberEntry entry);

// The closure's members (closure order) and then the normalised requested
// members, resolved against the exported tree with `registry` (the committed
// one, already proven fresh) under `max_bytes`; the entries in key order.
Result<std::vector<PacketMemberEntry>> resolve_packet_closure(
    const Config& config, const std::filesystem::path& root,
    const std::vector<ClosureMember>& closure, const std::vector<PacketMemberRequest>& requests,
    uint64_t max_bytes, RegistryDocument registry);

// The entries whose key orders strictly after the resume point; all of them
// without one.
std::vector<const PacketMemberEntry*> filter_packet_members(
    const std::vector<const PacketMemberEntry*>& entries,
    const std::optional<ContinuationResume>& resume);

struct PacketPageBounds {
  uint64_t max_bytes = 0;
  uint64_t max_items = 0;
  std::optional<ContinuationResume> resume;
  std::string snapshot_digest;
  std::string request_digest;
  std::string closure_digest;
  SnapshotRef snapshot;
  bool producer_digest_given = false;
};

struct PacketPage {
  std::vector<PacketMember> members;
  std::vector<PacketOmission> omissions;
  std::vector<PacketWarning> warnings;
  std::optional<std::string> continuation;
};

// Entries in key order. A page never passes over a member that does not fit
// to take a smaller one after it.
Result<PacketPage> page_packet_members(const std::vector<PacketMemberEntry>& entries,
                                       const PacketPageBounds& bounds);

}  // namespace brackwell
