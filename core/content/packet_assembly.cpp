/*
 * Builds one page of a context packet from a request and a snapshot. assemble_context_packet first
 * runs the checks that need only its arguments, then normalises and digests the request, resolves
 * the closure, binds any continuation token, and last resolves and pages the members. The order
 * matters: the binding and the page both need the request, snapshot and closure digests, and the
 * packet digest covers every other field, so it comes at the end. The first failure is returned
 * and no partial packet leaves.
 */
#include "core/content/packet_assembly.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/content/packet_closure.h"
#include "core/content/packet_members.h"
#include "core/content/selection.h"
#include "core/records/continuation.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"
#include "core/support/read_document.h"
#include "core/support/release_version.h"
#include "core/support/request_bounds.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace {

constexpr std::string_view kProducerPackage = "brackwell";
constexpr std::string_view kProducerVersion = "0.30.0";
// Written in place of a build digest when the caller has none; without the "sha256:" prefix it
// cannot be taken for one.
constexpr std::string_view kUnverifiedBuild = "unverified";

// The major must match and the minor must not exceed the one served; the patch is ignored. If
// 1.2.0 were served, 1.1.9 and 1.2.7 would pass, while 1.3.0 and 2.0.0 would be refused.
Result<void> check_consumer_schema(std::string_view consumer) {
  auto version = parse_release_version(consumer);
  if (!version) {
    return fail(CommandError::usage(
        fmt::format("consumerSchemaVersion '{}' is not MAJOR.MINOR.PATCH", consumer)));
  }
  const ReleaseVersion served = parse_release_version(kContextPacketSchemaVersion).value();
  if (version->major != served.major || version->minor > served.minor) {
    return fail(CommandError::refused(
        fmt::format("unsupported-schema: consumer schema {} is not served by context-packet "
                    "schema {}",
                    consumer, kContextPacketSchemaVersion)));
  }
  return {};
}

Result<void> check_budget(const PacketRequest& request) {
  // Both limits are inclusive, and zero is an error, not a request for no limit.
  if (request.max_bytes < 1 || request.max_bytes > kMaxPacketBytes)
    return fail(
        CommandError::usage(fmt::format("maxBytes must be from 1 through {}", kMaxPacketBytes)));
  if (request.max_items < 1 || request.max_items > kMaxPacketItems)
    return fail(
        CommandError::usage(fmt::format("maxItems must be from 1 through {}", kMaxPacketItems)));
  return check_packet_request_counts(request);
}

Result<void> check_texts(const PacketRequest& request) {
  for (auto [name, text] : {std::pair{"rationale", &request.rationale},
                            std::pair{"workIdentity", &request.work_identity}}) {
    // Counts bytes, not characters: 600 two-byte characters make 1200 bytes and exceed the 1024
    // allowed. An absent text passes.
    if (*text && (*text)->size() > kMaxPacketTextBytes) {
      return fail(CommandError::usage(
          fmt::format("{} must be at most {} bytes", name, kMaxPacketTextBytes)));
    }
  }
  return {};
}

Result<void> check_member_requirements(const PacketRequest& request) {
  for (const PacketMemberRequest& member : request.members) {
    if (!member.selector.required) {
      return fail(CommandError::usage(
          "a packet member's requirement is set by `requirement`; leave the selector's "
          "`required` unset"));
    }
  }
  return {};
}

bool is_build_digest(std::string_view digest) {
  // 71 is the 7 characters of "sha256:" plus 64 hex digits. The size test comes first so that
  // begin() + 7 stays within the text. Uppercase digits fail.
  return digest.size() == 71 && digest.starts_with("sha256:") &&
         std::all_of(digest.begin() + 7, digest.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Steps that need nothing but the request and the identities, in the order
// their refusals are reported.
Result<void> check_request(const PacketRequest& request, const SnapshotRef& snapshot,
                           const std::optional<std::string>& producer_build) {
  if (auto checked = check_consumer_schema(request.consumer_schema_version); !checked)
    return checked;
  if (auto checked = check_closure_form(request.closure); !checked) return checked;
  if (auto checked = check_budget(request); !checked) return checked;
  if (auto checked = check_texts(request); !checked) return checked;
  if (auto checked = check_member_requirements(request); !checked) return checked;
  if (auto checked = validate_snapshot_identity(snapshot); !checked) return checked;
  // An absent build is accepted and shows as unverified; one that is given must have the form
  // digest_producer_build returns.
  if (producer_build && !is_build_digest(*producer_build))
    return fail(CommandError::usage("producer build must be sha256:<64 lowercase hex>"));
  return {};
}

// A required omission outweighs a continuation, so a page with both is Incomplete, not Partial.
// Omissions that are not required do not count: with no continuation such a page is Complete.
Completeness completeness_of(const PacketPage& page) {
  for (const PacketOmission& omission : page.omissions)
    if (omission.requirement == MemberRequirement::Required) return Completeness::Incomplete;
  return page.continuation ? Completeness::Partial : Completeness::Complete;
}

}  // namespace

std::optional<std::string> digest_producer_build(const std::filesystem::path& executable) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type is then tested on the open descriptor, so
  // the file tested is the file read.
  UniqueFd fd(::open(executable.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  Sha256 hasher;
  std::string buffer(1 << 20, '\0');
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // A failed read gives no digest at all, so a hash of only part of the file never gets out.
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    hasher.update(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  return sha256_pin(hasher.finish_hex());
}

Result<void> check_packet_request_counts(const PacketRequest& request) {
  return check_entry_count(kPacketRequestDocument, "members", request.members.size(),
                           kMaxPacketMembers);
}

Result<PacketRequest> normalise_packet_request(const PacketRequest& request) {
  // Keyed by canonical text, so members that render alike collapse into one and the caller's order
  // stops mattering: b, a, b becomes a, b.
  PacketRequestMap<PacketMemberRequest> members;
  for (const PacketMemberRequest& member : request.members) {
    auto text = render_pretty_json(write_packet_member_request(member));
    if (!text) return fail(std::move(text.error()));
    members.try_emplace(std::move(*text), member);
  }
  PacketRequest normalised = request;
  normalised.members = collect_packet_sections(std::move(members));
  // The token differs from page to page. Left in, it would change the request digest, and a token
  // bound to the first page's digest would not fit the next request.
  normalised.continuation.reset();
  return normalised;
}

Result<std::string> digest_canonical_text(const Json& value) {
  auto text = render_pretty_json(value);
  if (!text) return fail(std::move(text.error()));
  return sha256_pin(sha256_hex(*text));
}

Result<std::string> compute_packet_digest(const ContextPacket& packet) {
  Json value = serialize_context_packet(packet);
  // A digest cannot cover itself. Erasing the key also lets the same function recompute the digest
  // from a finished packet.
  value.erase("packetDigest");
  return digest_canonical_text(value);
}

Result<std::string> write_packet_document(const ContextPacket& packet) {
  return read_document_envelope(serialize_context_packet(packet), "schemaVersion");
}

Result<ContextPacket> assemble_context_packet(const Config& config,
                                              const std::filesystem::path& root,
                                              const PacketRequest& request,
                                              const SnapshotRef& snapshot,
                                              const std::optional<std::string>& producer_build) {
  if (auto checked = check_request(request, snapshot, producer_build); !checked)
    return fail(std::move(checked.error()));

  ContextPacket packet;
  packet.schema_version = kContextPacketSchemaVersion;
  packet.producer = {std::string(kProducerPackage), std::string(kProducerVersion),
                     producer_build.value_or(std::string(kUnverifiedBuild))};
  packet.snapshot = snapshot;
  auto normalised = normalise_packet_request(request);
  if (!normalised) return fail(std::move(normalised.error()));
  packet.request = std::move(*normalised);
  auto request_digest = digest_canonical_text(write_packet_request(packet.request));
  if (!request_digest) return fail(std::move(request_digest.error()));
  packet.request_digest = std::move(*request_digest);
  // Kept out of the packet's fields here; it serves the continuation binding and the paging below.
  auto snapshot_digest = digest_canonical_text(write_snapshot_ref(snapshot));
  if (!snapshot_digest) return fail(std::move(snapshot_digest.error()));

  auto closure = resolve_packet_request_closure(config, root, request.closure);
  if (!closure) return fail(std::move(closure.error()));
  packet.closure = std::move(closure->document);
  packet.closure_digest = closure->closure.digest;

  std::optional<ContinuationResume> resume;
  if (request.continuation) {
    auto payload = decode_continuation_token(*request.continuation);
    if (!payload) return fail(std::move(payload.error()));
    // Done before any member is resolved, so a token that does not fit this request ends the call
    // early.
    auto bound =
        check_continuation_binding(*payload, *snapshot_digest, packet.request_digest,
                                   packet.closure_digest, request.max_bytes, request.max_items);
    if (!bound) return fail(std::move(bound.error()));
    resume = std::move(*bound);
  }

  // Uses the normalised members, the same list the request digest covers. The registry is moved
  // out of closure and must not be used from there afterwards.
  auto entries =
      resolve_packet_closure(config, root, closure->closure.members, packet.request.members,
                             request.max_bytes, std::move(closure->registry));
  if (!entries) return fail(std::move(entries.error()));
  auto page =
      page_packet_members(*entries, {request.max_bytes, request.max_items, std::move(resume),
                                     *snapshot_digest, packet.request_digest, packet.closure_digest,
                                     snapshot, producer_build.has_value()});
  if (!page) return fail(std::move(page.error()));
  // Reads the page's omissions and continuation, so it must run before the moves below empty them.
  packet.completeness = completeness_of(*page);
  packet.members = std::move(page->members);
  packet.omissions = std::move(page->omissions);
  packet.warnings = std::move(page->warnings);
  packet.continuation = std::move(page->continuation);

  // Last, because a field set after this point would not be covered by the digest.
  auto digest = compute_packet_digest(packet);
  if (!digest) return fail(std::move(digest.error()));
  packet.packet_digest = std::move(*digest);
  return packet;
}

}  // namespace brackwell
