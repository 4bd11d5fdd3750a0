/*
 * Builds a context packet from a request document and prints it. The request is read under a byte
 * limit, parsed and counted before a snapshot is bound, and the packet is assembled from that
 * snapshot. The snapshot is checked again before any output, and the completeness of the packet
 * decides between a failing verdict and the plain document.
 */
#include <fmt/format.h>

#include "cli/runners.h"
#include "core/content/packet_assembly.h"
#include "core/content/packet_request.h"
#include "core/content/snapshot_binding.h"
#include "core/support/request_bounds.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {

RunResult run_context_packet(const std::filesystem::path& root, const ContextVerb::Packet& packet) {
  std::string text;
  const OutsideDocument request_document =
      outside_document(kPacketRequestDocument, "context-packet request " + packet.request.string(),
                       kMaxPacketRequestBytes);
  if (auto read = read_outside_document(packet.request, request_document, text); !read)
    return fail(std::move(read.error()));
  ReadResult<PacketRequest> request = read_packet_request(text);
  if (!request) return fail(invalid_context_packet_request(request.error()));
  if (auto counted = check_packet_request_counts(*request); !counted)
    return fail(std::move(counted.error()));
  auto snapshot = bind_clean_snapshot(root, packet.repository, packet.revision);
  if (!snapshot) return fail(std::move(snapshot.error()));
  // An executable that cannot be read leaves the build unverified, with a warning.
  std::optional<std::string> build = digest_producer_build("/proc/self/exe");
  auto assembled = assemble_context_packet(snapshot->config, snapshot->root, *request,
                                           snapshot->identity(), build);
  if (!assembled) return fail(snapshot->in_repository_terms(assembled.error()));
  // The revision is compared with the commit bound at the start. This has to follow the assembly,
  // since an earlier check would miss a change made while the packet was being built.
  if (auto still = recheck_snapshot(root, packet.revision, snapshot->commit); !still)
    return fail(std::move(still.error()));

  // An incomplete packet is not an error: it is still printed in full, but inside a verdict with
  // code 1.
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
