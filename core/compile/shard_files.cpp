#include "core/compile/shard_files.h"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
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

namespace {

constexpr size_t kShardPiece = size_t{256} << 10;

class ShardSource final : public ByteSource {
 public:
  explicit ShardSource(const RegistrySpecShard& shard) : shard_(shard) {}
  Result<void> pieces(const std::function<bool(std::string_view)>& take) const override {
    return render_registry_spec_shard_in_pieces(shard_, kShardPiece, take);
  }

 private:
  const RegistrySpecShard& shard_;
};

Result<std::vector<DerivedFile>> shard_files(const std::vector<RegistrySpecShard>& shards,
                                             size_t held_bytes, size_t workers) {
  PoolFor chosen(workers);
  WorkerPool& pool = *chosen;
  std::vector<Result<std::string>> rendered = pool.map(shards.size(), [&](size_t i) {
    if (estimate_shard_size(shards[i]) > held_bytes) return Result<std::string>(std::string());
    return render_registry_spec_shard(shards[i]);
  });
  std::vector<DerivedFile> files;
  files.reserve(shards.size());
  for (size_t i = 0; i < shards.size(); ++i) {
    if (!rendered[i]) return fail(std::move(rendered[i].error()));
    DerivedFile& file = files.emplace_back();
    file.name = fmt::format("{}.json", shards[i].record.id);
    if (estimate_shard_size(shards[i]) > held_bytes)
      file.source = std::make_shared<ShardSource>(shards[i]);
    else
      file.bytes = std::move(*rendered[i]);
  }
  return unique_shard_files(std::move(files));
}

}  // namespace

Result<std::vector<DerivedFile>> render_shard_files(const std::vector<RegistrySpecShard>& shards,
                                                    size_t workers) {
  return shard_files(shards, SIZE_MAX, workers);
}

Result<std::vector<DerivedFile>> shard_files_to_write(const std::vector<RegistrySpecShard>& shards,
                                                      size_t held_bytes, size_t workers) {
  return shard_files(shards, held_bytes, workers);
}

}  // namespace brackwell
