/*
 * Removes the staleness lines and unresolved claims that are explained by files inside submodules.
 * excuse_submodule_differences picks a check by the wording of each line, reads the committed file
 * again and compares it with the computed data after entries below the submodules are taken out.
 * Spec shards excused this way are remembered, and the pass over the claims then looks in them for
 * the same error, so the lines must be handled before the claims. Whatever cannot be shown to
 * agree stays reported.
 */
#include "core/index/submodule_freshness.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/derived/listing.h"
#include "core/index/content_hashes.h"
#include "core/index/index_files.h"
#include "core/records/index_records.h"

namespace brackwell {
namespace fs = std::filesystem;

// The character after dir must be a slash, so "lib/ab" is not below "lib/a", while "lib/a" and
// "lib/a/x.rs" both count. The size test keeps the index in range. dir must come without a
// trailing slash, or nothing below it would match.
bool is_at_or_below(std::string_view path, std::string_view dir) {
  return path == dir ||
         (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

namespace {

bool in_submodule(const std::vector<std::string>& submodules, std::string_view path) {
  return std::any_of(submodules.begin(), submodules.end(),
                     [&](const std::string& dir) { return is_at_or_below(path, dir); });
}

// The shard without what lies in a submodule. The hash covers the spanned
// files, so it is compared only when none of them lies there.
IndexSpecShard outside_submodules(const std::vector<std::string>& submodules, IndexSpecShard shard,
                                  bool keep_hash) {
  auto inside = [&](std::string_view path) { return in_submodule(submodules, path); };
  std::erase_if(shard.mapping.implementing_paths,
                [&](const ImplementingPath& path) { return inside(path.path); });
  // Only locations are removed, not the unit, so a unit that one shard has and the other lacks
  // still counts as a difference.
  for (ResolvedUnit& unit : shard.mapping.resolved_units)
    std::erase_if(unit.locations,
                  [&](const ResolvedLocation& location) { return inside(location.file); });
  // A diagnostic without a path cannot be placed in a submodule, so it stays and has to match.
  for (std::vector<Diagnostic>* list : {&shard.diagnostics.warnings, &shard.diagnostics.errors})
    std::erase_if(*list, [&](const Diagnostic& d) { return d.path && inside(*d.path); });
  if (!keep_hash) shard.shard_hash.clear();
  return shard;
}

Result<std::optional<std::string>> read_committed(const fs::path& file) {
  return read_unlinked_file(file);
}

// The committed spec shard when it reaches into a submodule and agrees
// with the computed one everywhere else.
Result<std::optional<IndexSpecShard>> excused_spec_shard(const std::vector<std::string>& submodules,
                                                         const fs::path& file,
                                                         const IndexSpecShard& computed) {
  auto bytes = read_committed(file);
  if (!bytes) return fail(std::move(bytes.error()));
  // An empty optional means "not excused" and keeps the line, as for a file that is absent or does
  // not parse; an error stops the whole call.
  if (!*bytes) return std::optional<IndexSpecShard>();
  auto committed = read_index_spec_shard(**bytes);
  if (!committed) return std::optional<IndexSpecShard>();
  // The spanned files are taken from the committed mapping, because the computed one may lack the
  // locations below a submodule. One such file is enough to clear the hash on both sides;
  // otherwise the hashes must be equal too.
  const std::set<std::string> spanned = collect_spanned_unit_files(committed->mapping);
  const bool keep_hash = std::none_of(spanned.begin(), spanned.end(), [&](const std::string& f) {
    return in_submodule(submodules, f);
  });
  if (outside_submodules(submodules, *committed, keep_hash) !=
      outside_submodules(submodules, computed, keep_hash))
    return std::optional<IndexSpecShard>();
  return std::optional<IndexSpecShard>(std::move(*committed));
}

// When a submodule's directory is empty, a package in it is not discovered and its committed shard
// looks orphaned. The package's own path therefore decides, with nothing computed to compare
// against.
bool excused_package_shard(const std::vector<std::string>& submodules,
                           const std::optional<std::string>& bytes) {
  if (!bytes) return false;
  auto committed = read_index_package_shard(*bytes);
  return committed && in_submodule(submodules, committed->package.path);
}

bool excused_inputs(const std::vector<std::string>& submodules,
                    const std::optional<std::string>& bytes, const IndexInputs& computed) {
  if (!bytes) return false;
  auto committed = read_index_inputs(*bytes);
  if (!committed || committed->schema_version != computed.schema_version) return false;
  // Takes the map by value, so both originals stay whole. With submodule "sub", committed inputs
  // {a.md, sub/b.toml} and computed {a.md} both reduce to {a.md}, and are then equal if its digest
  // is.
  auto outside = [&](std::map<std::string, InputDigest> inputs) {
    std::erase_if(inputs, [&](const auto& entry) { return in_submodule(submodules, entry.first); });
    return inputs;
  };
  return outside(committed->inputs) == outside(computed.inputs);
}

}  // namespace

Result<void> excuse_submodule_differences(const Config& config, const fs::path& root,
                                          const IndexBuildOutput& build,
                                          const std::vector<std::string>& submodules,
                                          std::vector<std::string>& lines,
                                          std::vector<UnresolvedClaim>& claims) {
  // Leaving early also avoids asking for the committed index directory, which can fail, when there
  // is nothing to excuse.
  if (submodules.empty() || (lines.empty() && claims.empty())) return {};
  auto dir = require_committed_index_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  // Besides these two prefixes only the modified inputs file is examined; any other line is kept
  // as it is.
  const std::string spec_prefix = fmt::format("modified {}/", kSpecShardDir);
  const std::string package_prefix = fmt::format("orphaned {}/", kPackageShardDir);
  std::map<std::string, IndexSpecShard> excused;  // by shard path
  std::vector<std::string> kept;
  for (std::string& line : lines) {
    bool excuse = false;
    if (line.starts_with(spec_prefix)) {
      // The name keeps its suffix because it also forms the file path and the map key, while the
      // id loses it to match the mapping: "auth.json" gives "auth", 5 being the length of ".json".
      const std::string name = line.substr(spec_prefix.size());
      const std::string id = name.ends_with(".json") ? name.substr(0, name.size() - 5) : name;
      auto computed =
          std::find_if(build.spec_shards.begin(), build.spec_shards.end(),
                       [&](const IndexSpecShard& s) { return s.mapping.spec_id == id; });
      // Without a computed shard of that id there is nothing to compare with, so the line stays.
      if (computed != build.spec_shards.end()) {
        auto shard = excused_spec_shard(submodules, *dir / kSpecShardDir / name, *computed);
        if (!shard) return fail(std::move(shard.error()));
        if (*shard) {
          // The key has to be spelled like claim.shard_path, by which the pass over the claims
          // looks it up.
          excused.emplace(fmt::format("{}/{}", kSpecShardDir, name), std::move(**shard));
          excuse = true;
        }
      }
    } else if (line.starts_with(package_prefix)) {
      auto bytes = read_committed(*dir / kPackageShardDir / line.substr(package_prefix.size()));
      if (!bytes) return fail(std::move(bytes.error()));
      excuse = excused_package_shard(submodules, *bytes);
    } else if (line == fmt::format("modified {}", kInputsFileName)) {
      auto bytes = read_committed(*dir / kInputsFileName);
      if (!bytes) return fail(std::move(bytes.error()));
      excuse = excused_inputs(submodules, *bytes, build.inputs);
    }
    if (!excuse) kept.push_back(std::move(line));
  }
  lines = std::move(kept);
  // A claim into a submodule cannot resolve here; whether it did where the
  // index was made is the committed shard's to say.
  std::erase_if(claims, [&](const UnresolvedClaim& claim) {
    // A claim is dropped only if its path lies in a submodule and its shard was excused above. If
    // that shard's line was kept, or it had none, the claim stays.
    if (!claim.path || !in_submodule(submodules, *claim.path)) return false;
    auto found = excused.find(claim.shard_path);
    if (found == excused.end()) return false;
    const std::vector<Diagnostic>& errors = found->second.diagnostics.errors;
    // The same code on the same path in the committed shard means the claim was already unresolved
    // when the index was made, so it is kept. An I-004 for "sub/a.rs" goes away only when the
    // committed errors hold no such pair.
    return std::none_of(errors.begin(), errors.end(), [&](const Diagnostic& d) {
      return d.code == claim.code && d.path == claim.path;
    });
  });
  return {};
}

}  // namespace brackwell
