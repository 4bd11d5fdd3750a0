#include "core/compile/freshness.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/compile/registry_paths.h"
#include "core/compile/shard_files.h"
#include "core/derived/listing.h"
#include "core/support/utf8.h"
#include "core/support/worker_pool.h"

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

namespace {

// Each committed name says whether its bytes equal the expected ones (false
// for a name nothing expects).
using CommittedFiles = std::map<std::string_view, bool>;

RegistryFreshness summarize(const std::map<std::string_view, std::string_view>& want,
                            const CommittedFiles& have) {
  std::vector<std::string> lines;
  for (const auto& [name, bytes] : want) {
    auto found = have.find(name);
    if (found == have.end())
      lines.push_back(fmt::format("missing {}", name));
    else if (!found->second)
      lines.push_back(fmt::format("modified {}", name));
  }
  for (const auto& [name, equal] : have)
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

std::map<std::string_view, std::string_view> by_name(const std::vector<DerivedFile>& files) {
  std::map<std::string_view, std::string_view> out;
  for (const DerivedFile& file : files) out.insert_or_assign(file.name, file.bytes);
  return out;
}

}  // namespace

RegistryFreshness compare_shard_files(const std::vector<DerivedFile>& expected,
                                      const std::vector<DerivedFile>& committed) {
  const auto want = by_name(expected);
  CommittedFiles have;
  for (const DerivedFile& file : committed) {
    auto wanted = want.find(file.name);
    have.insert_or_assign(file.name,
                          wanted != want.end() && bytes_equal(file.bytes, wanted->second));
  }
  return summarize(want, have);
}

// The committed files are read side by side, each into a buffer of its
// thread and compared at once, so that they are never all held; the first
// read failure in name order is the one reported, as listing them would.
Result<RegistryFreshness> check_shard_freshness(const Config& config,
                                                const std::filesystem::path& root,
                                                const std::vector<DerivedFile>& expected,
                                                size_t workers) {
  auto dir = committed_shard_dir(config, root);
  if (!dir) return fail(std::move(dir.error()));
  auto names = list_json_names(*dir, LinkEntries::Refuse);
  if (!names) return fail(std::move(names.error()));
  const auto want = by_name(expected);
  struct Compared {
    std::optional<CommandError> failure;
    bool equal = false;
  };
  PoolFor chosen(workers);
  WorkerPool& pool = *chosen;
  std::vector<Compared> compared = pool.map(names->size(), [&](size_t i) {
    thread_local std::string bytes;
    const std::string& name = (*names)[i];
    Compared out;
    if (auto read = read_dir_entry(*dir, name, bytes, LinkEntries::Refuse); !read) {
      out.failure = std::move(read.error());
      return out;
    }
    auto wanted = is_valid_utf8(name) ? want.find(name) : want.end();
    out.equal = wanted != want.end() && bytes_equal(bytes, wanted->second);
    return out;
  });
  CommittedFiles have;
  for (size_t i = 0; i < names->size(); ++i) {
    if (compared[i].failure) return fail(std::move(*compared[i].failure));
    const std::string& name = (*names)[i];
    have.insert_or_assign(is_valid_utf8(name) ? std::string_view(name) : std::string_view(),
                          compared[i].equal);
  }
  return summarize(want, have);
}

Result<RegistryFreshness> check_registry_freshness(const Config& config,
                                                   const std::filesystem::path& root,
                                                   const std::vector<RegistrySpecShard>& shards,
                                                   size_t workers) {
  auto expected = render_shard_files(shards, workers);
  if (!expected) return fail(std::move(expected.error()));
  return check_shard_freshness(config, root, *expected, workers);
}

}  // namespace brackwell
