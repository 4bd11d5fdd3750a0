#pragma once
// `registry closure`: reading a closure request from a file or standard
// input, and resolving it only against a registry proven current.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/queries/closure_members.h"
#include "core/queries/closure_request.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"

namespace brackwell {

// The bounds of a closure request, those of a content request: its size,
// and its specs, sections and obligations counted together.
inline constexpr std::string_view kClosureRequestDocument = "a closure request";
inline constexpr uint64_t kMaxClosureRequestBytes = 1048576;
inline constexpr size_t kMaxClosureMembers = 4096;

// "-" is standard input; anything else a file path as given, of any kind
// (a pipe, process substitution). Bounded as above.
Result<ClosureRequest> read_closure_request(std::string_view request);
Result<std::string> read_closure_request_stdin();
Result<std::string> read_closure_request_file(std::string_view path);
// The usage error "invalid closure request: {}" when the text is not one,
// and the bound's refusal when it holds too many members.
Result<ClosureRequest> parse_closure_request(std::string_view text);

// Compiles the corpus in memory and refuses a committed registry that
// differs from it (the stale error). The spec id to shard hash map comes
// from the compiled shards, which the check has just proven byte for byte
// equal to the committed files.
Result<ShardHashes> fresh_registry_shard_hashes(const Config& config,
                                                const std::filesystem::path& root);

Result<ResolvedClosure> resolve_closure_members(const RegistryDocument& registry,
                                                const ShardHashes& shard_hashes,
                                                const ClosureRequest& request);

// The whole resolution over the loaded committed registry; the request is
// not looked at before the registry is proven current.
Result<ResolvedClosure> resolve_closure(const Config& config, const std::filesystem::path& root,
                                        const RegistryDocument& registry,
                                        const ClosureRequest& request);

}  // namespace brackwell
