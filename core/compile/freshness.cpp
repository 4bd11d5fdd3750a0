#include "core/compile/freshness.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/compile/registry_paths.h"
#include "core/compile/shard_files.h"
#include "core/derived/listing.h"

namespace brackwell {

namespace {

constexpr size_t kShownDifferences = 20;

}  // namespace

bool bytes_equal(std::string_view committed, std::string_view expected) {
  if (committed == expected) return true;
  // Walk both at once rather than building the normalised copy.
  size_t c = 0;
  size_t e = 0;
  while (c < committed.size()) {
    char ch = committed[c];
    if (ch == '\r' && c + 1 < committed.size() && committed[c + 1] == '\n') {
      ++c;
      ch = '\n';
    }
    if (e >= expected.size() || expected[e] != ch) return false;
    ++c;
    ++e;
  }
  return e == expected.size();
}

RegistryFreshness compare_shard_files(const std::vector<DerivedFile>& expected,
                                      const std::vector<DerivedFile>& committed) {
  std::map<std::string_view, std::string_view> want;
  for (const DerivedFile& file : expected) want.insert_or_assign(file.name, file.bytes);
  std::map<std::string_view, std::string_view> have;
  for (const DerivedFile& file : committed) have.insert_or_assign(file.name, file.bytes);

  std::vector<std::string> lines;
  for (const auto& [name, bytes] : want) {
    auto found = have.find(name);
    if (found == have.end())
      lines.push_back(fmt::format("missing {}", name));
    else if (!bytes_equal(found->second, bytes))
      lines.push_back(fmt::format("modified {}", name));
  }
  for (const auto& [name, bytes] : have)
    if (!want.contains(name)) lines.push_back(fmt::format("orphaned {}", name));
  if (lines.empty()) return {};

  std::sort(lines.begin(), lines.end());
  RegistryFreshness stale{.fresh = false};
  stale.expected = fmt::format("{} shard(s) matching the corpus", want.size());
  stale.actual = fmt::format("{} stale shard(s):", lines.size());
  const size_t shown = std::min(lines.size(), kShownDifferences);
  for (size_t i = 0; i < shown; ++i) {
    stale.actual += '\n';
    stale.actual += lines[i];
  }
  if (lines.size() > shown) stale.actual += fmt::format("\n  and {} more", lines.size() - shown);
  return stale;
}

Result<RegistryFreshness> check_shard_freshness(const Config& config,
                                                const std::filesystem::path& root,
                                                const std::vector<DerivedFile>& expected) {
  auto dir = registry_shard_dir_path(config, root);
  if (!dir) return fail(std::move(dir.error()));
  auto committed = list_dir_entries(*dir);
  if (!committed) return fail(std::move(committed.error()));
  return compare_shard_files(expected, *committed);
}

Result<RegistryFreshness> check_registry_freshness(const Config& config,
                                                   const std::filesystem::path& root,
                                                   const std::vector<RegistrySpecShard>& shards,
                                                   size_t workers) {
  auto expected = render_shard_files(shards, workers);
  if (!expected) return fail(std::move(expected.error()));
  return check_shard_freshness(config, root, *expected);
}

}  // namespace brackwell
