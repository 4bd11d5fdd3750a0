#include "core/compile/shard_files.h"

#include <fmt/format.h>

#include <string_view>
#include <unordered_map>

#include "core/support/worker_pool.h"

namespace brackwell {

std::vector<DerivedFile> unique_shard_files(std::vector<DerivedFile> files) {
  std::unordered_map<std::string_view, size_t> last;
  last.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) last[files[i].name] = i;
  if (last.size() == files.size()) return files;
  std::vector<bool> keep(files.size(), false);
  for (const auto& [name, index] : last) keep[index] = true;
  last.clear();  // its keys view the names about to move
  std::vector<DerivedFile> out;
  out.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    if (keep[i]) out.push_back(std::move(files[i]));
  return out;
}

Result<std::vector<DerivedFile>> render_shard_files(const std::vector<RegistrySpecShard>& shards,
                                                    size_t workers) {
  PoolFor chosen(workers);
  WorkerPool& pool = *chosen;
  std::vector<Result<std::string>> rendered =
      pool.map(shards.size(), [&](size_t i) { return render_registry_spec_shard(shards[i]); });
  std::vector<DerivedFile> files;
  files.reserve(shards.size());
  for (size_t i = 0; i < shards.size(); ++i) {
    if (!rendered[i]) return fail(std::move(rendered[i].error()));
    files.push_back({fmt::format("{}.json", shards[i].record.id), std::move(*rendered[i])});
  }
  return unique_shard_files(std::move(files));
}

}  // namespace brackwell
