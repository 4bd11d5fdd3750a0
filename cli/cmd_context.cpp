#include <fmt/format.h>

#include "cli/runners.h"
#include "core/content/packet_assembly.h"
#include "core/content/packet_request.h"
#include "core/content/snapshot_binding.h"
#include "core/support/file_text.h"
#include "core/support/request_bounds.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {

RunResult run_context_packet(const std::filesystem::path& root, const ContextVerb::Packet& packet) {
  auto text = read_utf8_file_text_within(packet.request, kMaxPacketRequestBytes);
  if (!text) {
    return fail(CommandError::io(
        fmt::format("read context-packet request {}: {}", packet.request.string(), text.error())));
  }
  if (!text->text) {
    return fail(document_too_large(kPacketRequestDocument,
                                   "context-packet request " + packet.request.string(),
                                   kMaxPacketRequestBytes));
  }
  ReadResult<PacketRequest> request = read_packet_request(*text->text);
  if (!request) return fail(invalid_context_packet_request(request.error()));
  auto snapshot = bind_clean_snapshot(root, packet.repository, packet.revision);
  if (!snapshot) return fail(std::move(snapshot.error()));
  // An executable that cannot be read leaves the build unverified, with a warning.
  std::optional<std::string> build = digest_producer_build("/proc/self/exe");
  auto assembled = assemble_context_packet(snapshot->config, snapshot->root, *request,
                                           snapshot->identity(), build);
  if (!assembled) return fail(snapshot->in_repository_terms(assembled.error()));
  if (auto still = recheck_snapshot(root, packet.revision, snapshot->commit); !still)
    return fail(std::move(still.error()));

  if (assembled->completeness == Completeness::Incomplete) {
    VerdictEnvelope verdict =
        with_text_field(make_verdict("context.packet", 1, serialize_context_packet(*assembled)),
                        "context.packet: incomplete; a required member is omitted");
    if (auto printed = print_verdict(verdict); !printed) return fail(std::move(printed.error()));
    return 1;
  }
  auto document = write_packet_document(*assembled);
  if (!document) return fail(std::move(document.error()));
  print_flush_text(*document);
  return 0;
}

}  // namespace brackwell
