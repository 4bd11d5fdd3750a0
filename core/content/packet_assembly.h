#pragma once
// `context packet`'s core: a request checked and normalised, its closure
// resolved against the snapshot's registry, a continuation bound to it, one
// page of members served, and the packet stamped with the digests that let
// a consumer prove what it received: of the request, of the snapshot, of the
// closure and of the packet itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/content/packet_records.h"
#include "core/support/command_error.h"

namespace brackwell {

inline constexpr uint64_t kMaxPacketBytes = 4194304;
inline constexpr uint64_t kMaxPacketItems = 512;
inline constexpr uint64_t kMaxPacketTextBytes = 1024;  // `rationale`, `workIdentity`
// Room for a closure document of a large corpus beside the members, which
// are resolved on every page.
inline constexpr std::string_view kPacketRequestDocument = "a context-packet request";
inline constexpr uint64_t kMaxPacketRequestBytes = 4194304;
inline constexpr size_t kMaxPacketMembers = 4096;

// "sha256:" and the hex SHA-256 of the bytes of the executable file (the
// running one is "/proc/self/exe"), read in pieces; none when it cannot be
// opened or read to its end.
std::optional<std::string> digest_producer_build(const std::filesystem::path& executable);

// The request with its members de-duplicated and ordered by their canonical
// text and its continuation dropped: what the request digest covers.
Result<PacketRequest> normalise_packet_request(const PacketRequest& request);
// The bound on the number of members, checked before a snapshot is bound.
Result<void> check_packet_request_counts(const PacketRequest& request);

// "sha256:" and the hex SHA-256 of a record's canonical text.
Result<std::string> digest_canonical_text(const Json& value);

// Over the packet's canonical text without `packetDigest`.
Result<std::string> compute_packet_digest(const ContextPacket& packet);

// The printed packet: canonical text, stamped as a read document that keeps
// its own `schemaVersion`.
Result<std::string> write_packet_document(const ContextPacket& packet);

// `root` holds the exported snapshot and `config` is the one read from it;
// `producer_build` is absent when the executable could not be read.
Result<ContextPacket> assemble_context_packet(const Config& config,
                                              const std::filesystem::path& root,
                                              const PacketRequest& request,
                                              const SnapshotRef& snapshot,
                                              const std::optional<std::string>& producer_build);

}  // namespace brackwell
