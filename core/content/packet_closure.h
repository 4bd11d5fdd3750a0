#pragma once
// The closure a context packet rests on: named by a root spec, or by a
// closure document with its digest that must recompute exactly against the
// snapshot's registry.

#include <filesystem>

#include "core/config/config.h"
#include "core/content/packet_records.h"
#include "core/queries/closure_members.h"
#include "core/queries/closure_request.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

// Exactly one of a non-blank `root` or a non-blank `digest` with its
// `document`; usage errors otherwise.
Result<void> check_closure_form(const PacketClosure& closure);

// The request a closure document stands for: its members' specs, sections
// and obligations and its rationale. Members beyond those read are ignored
// here (the comparison after resolving sees them). The usage error
// "invalid closure document: {}" with the reason.
Result<ClosureRequest> read_closure_document(const Json& document);

// Equal as JSON values, member order aside; a number equals only a number of
// the same kind (integer or floating point) and value.
bool same_json_value(const Json& a, const Json& b);

struct PacketClosureResolution {
  ResolvedClosure closure;
  Json document;              // the closure as the packet carries it
  RegistryDocument registry;  // the committed registry, proven fresh
};

// A form already checked. The corpus of the tree compiled, its committed
// registry refused when stale and loaded, the closure resolved; for the
// digest form the refusal "closure-mismatch: ..." when the resolution's
// digest or written document differs from the supplied ones.
Result<PacketClosureResolution> resolve_packet_request_closure(const Config& config,
                                                               const std::filesystem::path& root,
                                                               const PacketClosure& closure);

}  // namespace brackwell
