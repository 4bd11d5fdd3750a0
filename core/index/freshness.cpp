/*
 * Compares an index computed in memory with the files committed under the index directory, and
 * reports what differs as text lines such as "modified by-spec/X.json". compare_index_build drives
 * this: it collects the claims whose unit does not resolve, gets the difference lines, runs the
 * submodule step over both, then splits the lines by whether their shard carries such a claim. The
 * check_index_freshness overloads put a build in front of it. Slice checks stand apart: they hash
 * a slice's declared files and look for the result in slices.json, without building an index.
 */
#include "core/index/freshness.h"

#include <algorithm>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "core/compile/freshness.h"
#include "core/derived/listing.h"
#include "core/index/index_files.h"
#include "core/index/index_inputs.h"
#include "core/index/submodule_freshness.h"
#include "core/records/index_render.h"
#include "core/support/committed_bytes.h"
#include "core/support/json_reader.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// Only errors are scanned, so an unresolved unit that was classified as a warning makes no claim
// here, and differences on its shard stay plain staleness.
std::vector<UnresolvedClaim> collect_unresolved_claims(const IndexBuildOutput& build) {
  std::vector<UnresolvedClaim> claims;
  for (const IndexSpecShard& shard : build.spec_shards) {
    const std::string& id = shard.mapping.spec_id;
    for (const Diagnostic& error : shard.diagnostics.errors) {
      if (!is_unresolved_unit_code(error.code)) continue;
      claims.push_back({id, error.code, error.message, fmt::format("{}/{}.json", kSpecShardDir, id),
                        error.path, build.complete_specs.contains(id)});
    }
  }
  std::stable_sort(
      claims.begin(), claims.end(), [](const UnresolvedClaim& a, const UnresolvedClaim& b) {
        return std::tie(a.spec_id, a.code, a.message) < std::tie(b.spec_id, b.code, b.message);
      });
  return claims;
}

}  // namespace

// "I-003" and "I-009" pass; "I-002" fails on its last digit and "I-010" already on the prefix. The
// length test comes first, so code[4] is within bounds.
bool is_unresolved_unit_code(std::string_view code) {
  return code.size() == 5 && code.starts_with("I-00") && code[4] >= '3' && code[4] <= '9';
}

Result<IndexFreshness> check_index_freshness(const Config& config, const fs::path& root,
                                             unsigned threads,
                                             const std::vector<std::string>& submodules) {
  auto build = build_codebase_index(config, root, threads);
  if (!build) return fail(std::move(build.error()));
  return compare_index_build(config, root, *build, submodules);
}

Result<IndexFreshness> check_index_freshness(const Config& config, const fs::path& root,
                                             const IndexBuildOptions& options) {
  auto build = build_codebase_index(config, root, options);
  if (!build) return fail(std::move(build.error()));
  auto freshness = compare_index_build(config, root, *build);
  // The comparison reads `build` by reference, so the two optional lists are moved out of it only
  // afterwards.
  if (freshness) {
    freshness->near_miss_headers = std::move(build->near_miss_headers);
    freshness->package_listing = std::move(build->package_listing);
  }
  return freshness;
}

Result<IndexFreshness> compare_index_build(const Config& config, const fs::path& root,
                                           const IndexBuildOutput& build,
                                           const std::vector<std::string>& submodules) {
  IndexFreshness freshness;
  std::vector<UnresolvedClaim> claims = collect_unresolved_claims(build);
  auto lines = compare_committed_index(config, root, build);
  if (!lines) return fail(std::move(lines.error()));
  // Runs before the split, so that the blocked set and the split both see the claims and lines as
  // this step leaves them.
  if (auto excused = excuse_submodule_differences(config, root, build, submodules, *lines, claims);
      !excused)
    return fail(std::move(excused.error()));
  std::set<std::string, std::less<>> blocked_shards;
  for (const UnresolvedClaim& claim : claims) blocked_shards.insert(claim.shard_path);
  for (std::string& line : *lines) {
    const size_t space = line.find(' ');
    // "modified by-spec/A.json" is cut after its first space to "by-spec/A.json" and looked up
    // among the claims' shard paths, so both places must spell the path alike. Lines for package
    // shards or inputs.json match no such path and count as stale.
    const bool blocked = space != std::string::npos &&
                         blocked_shards.contains(std::string_view(line).substr(space + 1));
    (blocked ? freshness.blocked_files : freshness.stale_files).push_back(std::move(line));
  }
  // Sorted before they were split; the split keeps that order.
  freshness.unresolved_claims = std::move(claims);
  freshness.shard_count = build.spec_shards.size() + build.package_shards.size();
  return freshness;
}

Result<std::vector<std::string>> classify_shard_files(const fs::path& dir, std::string_view label,
                                                      const std::vector<DerivedFile>& expected) {
  auto committed = list_committed_files(dir);
  if (!committed) return fail(std::move(committed.error()));
  // Both maps hold views into `expected` and `*committed`, which outlive them here. Being ordered,
  // they put the lines in name order whatever order the files arrive in.
  std::map<std::string_view, std::string_view> want;
  for (const DerivedFile& file : expected) want.emplace(file.name, file.bytes);
  std::map<std::string_view, std::string_view> have;
  for (const DerivedFile& file : *committed) have.emplace(file.name, file.bytes);

  std::vector<std::string> lines;
  for (const auto& [name, bytes] : want) {
    auto found = have.find(name);
    if (found == have.end()) {
      lines.push_back(fmt::format("missing {}/{}", label, name));
    } else if (!committed_equals(LineEnds::CrLfAsLf, found->second, bytes)) {
      // Reached only when the bytes still differ with CRLF read as LF, so a checkout that merely
      // changed line ends gives no line. A failing gate discards the lines gathered so far.
      if (auto gated = gate_differing_index_file(found->second); !gated)
        return fail(std::move(gated.error()));
      lines.push_back(fmt::format("modified {}/{}", label, name));
    }
  }
  for (const auto& [name, bytes] : have)
    if (!want.contains(name)) lines.push_back(fmt::format("orphaned {}/{}", label, name));
  return lines;
}

Result<std::vector<std::string>> compare_committed_index(const Config& config, const fs::path& root,
                                                         const IndexBuildOutput& build) {
  auto dir = require_committed_index_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  auto files = serialize_index_shards(build.spec_shards, build.package_shards);
  if (!files) return fail(std::move(files.error()));
  auto lines = classify_shard_files(*dir / kSpecShardDir, kSpecShardDir, files->by_spec);
  if (!lines) return fail(std::move(lines.error()));
  auto packages =
      classify_shard_files(*dir / kPackageShardDir, kPackageShardDir, files->by_package);
  if (!packages) return fail(std::move(packages.error()));
  // Each directory's lines run missing and modified first, then orphaned, so the joined list is
  // grouped by directory and not sorted as a whole.
  lines->insert(lines->end(), packages->begin(), packages->end());

  auto inputs = serialize_inputs_document(build.inputs);
  if (!inputs) return fail(std::move(inputs.error()));
  auto committed = read_unlinked_file(*dir / kInputsFileName);
  if (!committed) return fail(std::move(committed.error()));
  // The Result carries a read failure; the optional inside it is empty for an absent file, which
  // is a difference and not an error.
  if (!*committed) {
    lines->push_back(fmt::format("missing {}", kInputsFileName));
  } else if (!committed_equals(LineEnds::CrLfAsLf, **committed, inputs->bytes)) {
    if (auto gated = gate_differing_index_file(**committed); !gated)
      return fail(std::move(gated.error()));
    lines->push_back(fmt::format("modified {}", kInputsFileName));
  }
  return lines;
}

Result<std::map<std::string, std::string>> read_slices_document(const Config& config,
                                                                const fs::path& root) {
  std::map<std::string, std::string> slices;
  // A refused path or failed read is an error, whereas an absent file, malformed JSON or a
  // non-object document gives an empty map, in which check_index_slice then finds no committed
  // entry.
  auto path = committed_index_file(config, root, kSlicesFileName);
  if (!path) return fail(std::move(path.error()));
  auto bytes = read_unlinked_file(*path);
  if (!bytes) return fail(std::move(bytes.error()));
  if (!*bytes) return slices;
  nlohmann::json document;
  if (!parse_json_document(**bytes, document) || !document.is_object()) return slices;
  for (const auto& [name, hash] : document.items()) {
    // One non-string value drops the entries gathered so far, so part of a document is not
    // returned as if it were whole.
    if (!hash.is_string()) return {};
    slices.emplace(name, hash.get<std::string>());
  }
  return slices;
}

Result<std::optional<SliceDifference>> check_index_slice(const Config& config, const fs::path& root,
                                                         const std::string& slice) {
  // The slice must be declared in the config, because the file set to hash comes from there; an
  // entry in slices.json alone is not enough.
  auto declared = config.index.slices.find(slice);
  if (declared == config.index.slices.end())
    return fail(CommandError::usage(fmt::format(
        "unknown slice '{}' (declare it under [index.slices] in brackwell.toml)", slice)));
  auto read = read_slices_document(config, root);
  if (!read) return fail(std::move(read.error()));
  const std::map<std::string, std::string>& committed = *read;
  std::string computed = hash_file_set(root, declared->second);
  auto found = committed.find(slice);
  // A declared slice without a committed hash counts as a difference, with placeholder text as its
  // committed side.
  if (found == committed.end())
    return std::optional<SliceDifference>(
        SliceDifference{"(no committed sliceHashes entry)", std::move(computed)});
  if (found->second == computed) return std::optional<SliceDifference>{};
  return std::optional<SliceDifference>(SliceDifference{found->second, std::move(computed)});
}

}  // namespace brackwell
