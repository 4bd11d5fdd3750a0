// Context-packet requests and continuation tokens. The input is a request
// document, optionally followed by a NUL byte and a token text. A request
// that reads is assembled over a small fixed tree with a committed registry,
// and a packet that has a continuation is paged on to its end: every page
// keeps its budgets, serves only files of the tree, recomputes to its
// packet digest, and no member is served twice. A token that decodes
// re-encodes to the same text.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "core/compile/compiler.h"
#include "core/compile/shard_files.h"
#include "core/content/packet_assembly.h"
#include "core/content/packet_request.h"
#include "core/records/continuation.h"
#include "core/support/hash.h"
#include "core/support/json_value.h"

namespace {

using namespace brackwell;
namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Tree {
  Tree() {
    char pattern[] = "/tmp/brackwell-fuzz-packet-XXXXXX";
    root = ::mkdtemp(pattern);
    write_file(root / "a.txt", "alpha\r\nbeta\n");
    write_file(root / "docs/guide.md", "# Guide\n\n## Usage\n\nText.\n");
    write_file(root / "bin.dat", std::string("\xff\xfe\x00", 3));
    write_file(root / "big.txt", std::string(5000, 'x'));
    write_file(root / "specs/001-a/spec.md",
               "---\nid: 001-a\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n"
               "obligations:\n  - id: keep\n    kind: invariant\n    text: K.\n"
               "    anchor: scope\n  - id: old\n    kind: invariant\n    text: O.\n"
               "    anchor: scope\n    withdrawn: true\n---\n# A\n\n## Scope\n\nText.\n");
    write_file(root / "specs/002-b/spec.md",
               "---\nid: 002-b\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n---\n");
    auto compiled = compile_corpus(root, config);
    if (!compiled) std::abort();
    auto files = render_shard_files(compiled->shards);
    if (!files) std::abort();
    for (const DerivedFile& file : *files)
      write_file(root / ".derived/spec-registry/by-spec" / file.name, file.bytes);
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files_in_tree.insert(fs::relative(entry.path(), root).string());
  }
  ~Tree() { fs::remove_all(root); }

  fs::path root;
  Config config;
  std::set<std::string> files_in_tree;
};

const SnapshotRef kFuzzSnapshot{"fuzz", std::string(40, 'a'), std::string(40, 'b'),
                                DirtyState::CleanExport};

void check_token(std::string_view text) {
  auto payload = decode_continuation_token(text);
  if (!payload) return;
  auto again = encode_continuation_token(*payload);
  if (!again || *again != text) std::abort();
}

void check_page(const Tree& tree, const PacketRequest& request, const ContextPacket& packet,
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
  static Tree tree;
  static const std::string kBuild = "sha256:" + std::string(64, 'c');
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul != std::string_view::npos) check_token(input.substr(nul + 1));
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
    if (!packet->continuation) break;
    request.continuation = packet->continuation;
  }
  return 0;
}
