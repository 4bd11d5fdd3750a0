#include "core/compile/loader.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "core/compile/corpus_checks.h"
#include "core/compile/loader_violations.h"
#include "core/compile/registry_paths.h"
#include "core/compile/trace_checks.h"
#include "core/derived/listing.h"
#include "core/support/hash.h"
#include "core/support/schema_version.h"
#include "core/support/utf8.h"
#include "core/support/worker_pool.h"

namespace brackwell {

namespace {

// At compile time the frontmatter checks judge each spec's references against the
// canonical ids; here only the loaded ids exist, and matching is exact.
void check_resolution(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  std::set<std::string_view> known;
  for (const SpecRecord& record : records) known.insert(record.id);
  auto add = [&](const SpecRecord& record, std::string_view code, Severity severity,
                 std::string message) {
    out.push_back(Violation{std::string(code), severity, std::move(message), record.spec_path, {}});
  };
  for (const SpecRecord& record : records) {
    if (record.status == Status::Superseded) {
      if (!record.superseded_by)
        add(record, "V-008", Severity::Error,
            "status is 'superseded' but superseded_by is missing");
      else if (!known.contains(*record.superseded_by))
        add(record, "V-008", Severity::Error,
            fmt::format("superseded_by '{}' does not resolve to an existing spec",
                        *record.superseded_by));
    }
    for (const std::string& entry : record.depends_on)
      if (!known.contains(entry))
        add(record, "V-010", Severity::Warning,
            fmt::format("depends_on '{}' does not resolve to an existing spec", entry));
  }
}

}  // namespace

Result<RegistryDocument> load_registry(const Config& config, const std::filesystem::path& root,
                                       size_t workers) {
  // The walk that guards the repository does not enter the derived tree, so
  // what leads out on the way to it, or is a link inside it, is judged here.
  auto registry_dir = committed_registry_dir(config, root);
  if (!registry_dir) return fail(std::move(registry_dir.error()));
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(*registry_dir, error)))
    return fail(CommandError::io(fmt::format("read {} (run `brackwell compile` first?): not found",
                                             registry_dir->string())));

  // Shards are read and parsed side by side. The failures keep the order of
  // reading every file first and then parsing them one by one: a file that
  // cannot be read is reported before any shard that does not parse.
  const std::filesystem::path by_spec = *registry_dir / "by-spec";
  auto names = list_json_names(by_spec, LinkEntries::Refuse);
  if (!names) return fail(std::move(names.error()));
  struct Loaded {
    std::optional<CommandError> unreadable;
    std::optional<Result<RegistrySpecShard>> shard;
  };
  PoolFor chosen(workers);
  WorkerPool& pool = *chosen;
  std::vector<Loaded> loaded = pool.map(names->size(), [&](size_t i) {
    thread_local std::string bytes;
    const std::string& name = (*names)[i];
    Loaded out;
    if (auto read = read_dir_entry(by_spec, name, bytes, LinkEntries::Refuse); !read) {
      out.unreadable = std::move(read.error());
      return out;
    }
    out.shard = load_registry_spec_shard(is_valid_utf8(name) ? name : "", bytes);
    return out;
  });
  for (Loaded& file : loaded)
    if (file.unreadable) return fail(std::move(*file.unreadable));

  std::vector<RegistrySpecShard> shards;
  shards.reserve(loaded.size());
  for (Loaded& file : loaded) {
    Result<RegistrySpecShard>& shard = *file.shard;
    if (!shard) return fail(std::move(shard.error()));
    if (auto gate = check_schema_version(kRegistrySchema, shard->spec_version); !gate)
      return fail(std::move(gate.error()));
    shards.push_back(std::move(*shard));
  }
  return registry_from_shards(config, std::move(shards));
}

RegistryDocument registry_from_shards(const Config& config, std::vector<RegistrySpecShard> shards) {
  // The local findings come in the order the files are listed, by name.
  std::stable_sort(shards.begin(), shards.end(),
                   [](const RegistrySpecShard& a, const RegistrySpecShard& b) {
                     return a.record.id + ".json" < b.record.id + ".json";
                   });
  RegistryDocument document;
  document.spec_version = std::string(kRegistrySpecVersion);
  std::vector<CorpusFile> hashes;
  hashes.reserve(shards.size());
  document.specs.reserve(shards.size());
  for (RegistrySpecShard& shard : shards) {
    hashes.push_back({"spec:" + shard.record.id, std::move(shard.shard_hash)});
    for (Violation& v : shard.local_violations)
      document.validation.violations.push_back(std::move(v));
    document.specs.push_back(std::move(shard.record));
  }
  std::stable_sort(document.specs.begin(), document.specs.end(),
                   [](const SpecRecord& a, const SpecRecord& b) { return a.id < b.id; });

  std::vector<Violation> recomputed;
  std::vector<SpecIdPair> pairs;
  pairs.reserve(document.specs.size());
  for (const SpecRecord& record : document.specs) pairs.push_back({record.id, record.spec_path});
  check_duplicate_ids(pairs, recomputed);
  check_resolution(document.specs, recomputed);
  check_depends_on_cycles(document.specs, recomputed);
  check_amends_verification(document.specs, recomputed);
  check_impact_lists(document.specs, recomputed);
  check_move_answers(document.specs, recomputed);
  check_relocation_sources(document.specs, recomputed);
  check_traceability_corpus(document.specs, recomputed);
  append_recomputed(document.validation.violations, std::move(recomputed));

  document.build.compiler_id = config.branding.compiler_id;
  document.build.compiler_version = std::string(kRunningVersion);
  // g++ 12 at -O3 reports a false -Wrestrict overlap (or, inlined beside
  // other code, a false -Wstringop-overflow bound) in the inlined string
  // copy of this assignment (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  document.build.input_root = ".";
#pragma GCC diagnostic pop
  document.build.content_hash = digest_corpus_files(std::move(hashes));
  document.validation.passed = validation_passed(document.validation.violations);
  return document;
}

Result<std::vector<SpecRecord>> load_registry_records_if_any(const Config& config,
                                                             const std::filesystem::path& root) {
  auto registry = load_registry(config, root);
  if (registry) return std::move(registry->specs);
  if (registry.error().kind() == ErrorKind::Refused) return fail(std::move(registry.error()));
  return std::vector<SpecRecord>{};
}

}  // namespace brackwell
