/*
 * Reads a closure request from standard input or a path, and resolves it against the registry once
 * a fresh compile has matched the committed files. read_closure_request picks the source and hands
 * the text to parse_closure_request, which applies the member bound. resolve_closure obtains the
 * shard hashes first and then passes them with the loaded records to resolve_closure_members.
 * Failures travel up unchanged as the Result's CommandError.
 */
#include "core/queries/closure.h"

#include <fmt/format.h>

#include "core/compile/compiler.h"
#include "core/compile/freshness.h"
#include "core/support/request_bounds.h"

namespace brackwell {

Result<std::string> read_closure_request_stdin() {
  std::string text;
  OutsideDocument doc = outside_document(kClosureRequestDocument, "closure request on stdin",
                                         kMaxClosureRequestBytes);
  // Replaces the document's read-failure handler so that the error names standard input, which has
  // no path to show.
  doc.io_error = [](std::string_view reason) {
    return CommandError::io(fmt::format("read closure request from stdin: {}", reason));
  };
  if (auto read = read_outside_stdin(doc, text); !read) return fail(std::move(read.error()));
  return text;
}

Result<std::string> read_closure_request_file(std::string_view path) {
  std::string text;
  const OutsideDocument doc = outside_document(
      kClosureRequestDocument, fmt::format("closure request {}", path), kMaxClosureRequestBytes);
  if (auto read = read_outside_document(std::filesystem::path(path), doc, text); !read)
    return fail(std::move(read.error()));
  return text;
}

Result<ClosureRequest> parse_closure_request(std::string_view text) {
  ReadResult<ClosureRequest> request = read_closure_request_text(text);
  if (!request) return fail(CommandError::usage("invalid closure request: " + request.error()));
  // Repeated references count too, since duplicates are merged later. 2000 specs, 2000 sections
  // and 97 obligations make 4097 members, one over the bound, though each list alone is within it.
  const size_t members =
      request->specs.size() + request->sections.size() + request->obligations.size();
  if (auto counted =
          check_entry_count(kClosureRequestDocument, "members", members, kMaxClosureMembers);
      !counted)
    return fail(std::move(counted.error()));
  return std::move(*request);
}

Result<ClosureRequest> read_closure_request(std::string_view request) {
  auto text = request == "-" ? read_closure_request_stdin() : read_closure_request_file(request);
  if (!text) return fail(std::move(text.error()));
  return parse_closure_request(*text);
}

Result<ShardHashes> fresh_registry_shard_hashes(const Config& config,
                                                const std::filesystem::path& root) {
  auto corpus = compile_corpus(root, config);
  if (!corpus) return fail(std::move(corpus.error()));
  // The shards are lent to the check here and emptied by the moves below, so the check has to come
  // first.
  auto freshness = check_registry_freshness(config, root, corpus->shards);
  if (!freshness) return fail(std::move(freshness.error()));
  // Two distinct failures: the check itself could not run (above), or it ran and found a
  // difference, which becomes the stale error carrying both sides.
  if (!freshness->fresh)
    return fail(CommandError::stale(std::move(freshness->expected), std::move(freshness->actual)));
  ShardHashes hashes;
  // In shard order: of two shards of one id the later file is the one kept.
  for (RegistrySpecShard& shard : corpus->shards)
    hashes.insert_or_assign(std::move(shard.record.id), std::move(shard.shard_hash));
  return hashes;
}

// Builds lightweight views whose pointers lead into the registry's records, so the registry must
// stay alive and unchanged during the call. The records keep their order, and the lookup by id
// relies on that order being ascending.
Result<ResolvedClosure> resolve_closure_members(const RegistryDocument& registry,
                                                const ShardHashes& shard_hashes,
                                                const ClosureRequest& request) {
  std::vector<ClosureSpec> specs;
  specs.reserve(registry.specs.size());
  for (const SpecRecord& record : registry.specs)
    specs.push_back({record.id, &record.section_digests, &record.obligations});
  ClosureOutcome outcome = resolve_closure_request(specs, shard_hashes, request);
  // Unpacks the variant into a Result; the alternative left after the error test is the
  // ResolvedClosure, so std::get cannot throw.
  if (auto* error = std::get_if<CommandError>(&outcome)) return fail(std::move(*error));
  return std::move(std::get<ResolvedClosure>(outcome));
}

Result<ResolvedClosure> resolve_closure(const Config& config, const std::filesystem::path& root,
                                        const RegistryDocument& registry,
                                        const ClosureRequest& request) {
  auto hashes = fresh_registry_shard_hashes(config, root);
  if (!hashes) return fail(std::move(hashes.error()));
  return resolve_closure_members(registry, *hashes, request);
}

}  // namespace brackwell
