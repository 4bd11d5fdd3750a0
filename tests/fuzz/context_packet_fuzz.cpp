// Context-packet requests and continuation tokens. The input is a request
// document, optionally followed by a NUL byte and a token text. A request
// that reads is assembled over a small fixed tree with a committed registry,
// and a packet that has a continuation is paged on to its end: every page
// keeps its budgets, serves only files of the tree, recomputes to its
// packet digest, and no member is served twice; a well-made token whose
// cursor names no member of the packet is refused, and so is a request with
// one member more than the bound. A token that decodes re-encodes to the
// same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/content/packet_assembly.h"
#include "core/content/packet_request.h"
#include "core/records/continuation.h"
#include "core/support/hash.h"
#include "core/support/json_value.h"
#include "tests/fuzz/content_fuzz_tree.h"

namespace {

using namespace brackwell;
using namespace brackwell::fuzzing;

const SnapshotRef kFuzzSnapshot{"fuzz", std::string(40, 'a'), std::string(40, 'b'),
                                DirtyState::CleanExport};

void check_page(const ContentFuzzTree& tree, const PacketRequest& request,
                const ContextPacket& packet,
                std::set<std::pair<std::string, std::string>>& served) {
  uint64_t bytes = 0;
  for (const PacketMember& member : packet.members) {
    if (!tree.files_in_tree.contains(member.item.path)) std::abort();
    bytes += member.item.content.size();
    if (!served.emplace(member.identity, projection_name(member.projection)).second) std::abort();
  }
  if (bytes > request.max_bytes || packet.members.size() > request.max_items) std::abort();
  if (packet.continuation && packet.members.empty()) std::abort();
  Json value = serialize_context_packet(packet);
  value.erase("packetDigest");
  if (sha256_pin(sha256_hex(dump_pretty_json(value))) != packet.packet_digest) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ContentFuzzTree tree;
  static const std::string kBuild = "sha256:" + std::string(64, 'c');
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul != std::string_view::npos) check_continuation_token(input.substr(nul + 1));
  ReadResult<PacketRequest> read = read_packet_request(input.substr(0, nul));
  if (!read) return 0;
  PacketRequest request = std::move(*read);
  // Keep the work of one input small: the tree is tiny, the members few.
  if (request.members.size() > 16) request.members.resize(16);
  const std::optional<std::string> build =
      size % 2 ? std::nullopt : std::optional<std::string>(kBuild);
  std::set<std::pair<std::string, std::string>> served;
  for (int page = 0; page < 8; ++page) {
    auto packet = assemble_context_packet(tree.config, tree.root, request, kFuzzSnapshot, build);
    if (!packet) return 0;
    check_page(tree, request, *packet, served);
    if (page == 0) {
      PacketRequest crowded = request;
      crowded.members.assign(kMaxPacketMembers + 1, PacketMemberRequest{});
      auto refused = assemble_context_packet(tree.config, tree.root, crowded, kFuzzSnapshot, build);
      if (refused ||
          !refused.error().message().starts_with("a context-packet request may hold at most "))
        std::abort();
    }
    if (!packet->continuation) break;
    auto payload = decode_continuation_token(*packet->continuation);
    if (!payload) std::abort();
    ContinuationPayload edited = *payload;
    edited.last_identity += '\x01';
    PacketRequest skipping = request;
    skipping.continuation = encode_continuation_token(edited).value();
    auto refused = assemble_context_packet(tree.config, tree.root, skipping, kFuzzSnapshot, build);
    if (refused || refused.error().kind() != ErrorKind::Refused) std::abort();
    request.continuation = packet->continuation;
  }
  return 0;
}
