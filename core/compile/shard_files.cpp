#include "core/compile/shard_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "core/support/worker_pool.h"

namespace brackwell {

std::vector<DerivedFile> unique_shard_files(std::vector<DerivedFile> files) {
  // Shards come in id order, so their names nearly always rise strictly,
  // which leaves no repeat to drop.
  auto not_rising = [](const DerivedFile& a, const DerivedFile& b) { return !(a.name < b.name); };
  if (std::adjacent_find(files.begin(), files.end(), not_rising) == files.end()) return files;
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
  ShardSource(const RegistrySpecShard& shard, bool held) : shard_(shard), held_(held) {}
  Result<void> pieces(const std::function<bool(std::string_view)>& take) const override {
    if (!held_) return render_registry_spec_shard_in_pieces(shard_, kShardPiece, take);
    auto made = render_registry_spec_shard_in_buffer(shard_);
    if (!made) return fail(std::move(made.error()));
    take(*made);
    return {};
  }
  Result<std::optional<std::string_view>> whole() const override {
    if (!held_) return std::nullopt;
    auto made = render_registry_spec_shard_in_buffer(shard_);
    if (!made) return fail(std::move(made.error()));
    return std::optional<std::string_view>(*made);
  }

 private:
  const RegistrySpecShard& shard_;
  bool held_;
};

std::string shard_file_name(const RegistrySpecShard& shard) {
  return fmt::format("{}.json", shard.record.id);
}

}  // namespace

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
    files.push_back({shard_file_name(shards[i]), std::move(*rendered[i]), nullptr});
  }
  return unique_shard_files(std::move(files));
}

Result<std::vector<DerivedFile>> shard_files_to_write(const std::vector<RegistrySpecShard>& shards,
                                                      size_t held_bytes) {
  // One block holds every source; each file's pointer shares its count.
  auto sources = std::make_shared<std::vector<ShardSource>>();
  sources->reserve(shards.size());
  for (const RegistrySpecShard& shard : shards)
    sources->emplace_back(shard, estimate_shard_size(shard) <= held_bytes);
  std::vector<DerivedFile> files;
  files.reserve(shards.size());
  for (size_t i = 0; i < shards.size(); ++i)
    files.push_back({shard_file_name(shards[i]),
                     {},
                     std::shared_ptr<const ByteSource>(sources, &(*sources)[i])});
  return unique_shard_files(std::move(files));
}

}  // namespace brackwell
