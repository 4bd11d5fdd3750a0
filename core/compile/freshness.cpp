/*
 * Compares the shard files a compile would write with the committed ones and reports the
 * differences as text. Both routes reduce the committed side to a map from name to whether its
 * bytes match, and summarize sets that against the expected names. compare_shard_files works on
 * bytes already in memory, while check_shard_freshness reads the directory through a worker pool;
 * check_registry_freshness first turns shards into expected files and then uses the latter. The
 * maps hold views and pointers, so the file lists must outlive them.
 */
#include "core/compile/freshness.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "core/compile/registry_paths.h"
#include "core/compile/shard_files.h"
#include "core/derived/listing.h"
#include "core/support/committed_bytes.h"
#include "core/support/utf8.h"
#include "core/support/worker_pool.h"

namespace brackwell {

namespace {

constexpr size_t kShownDifferences = 20;

}  // namespace

namespace {

// Each committed name says whether its bytes equal the expected ones (false
// for a name nothing expects).
using CommittedFiles = std::map<std::string_view, bool>;

using WantedFiles = std::map<std::string_view, const DerivedFile*>;

RegistryFreshness summarize(const WantedFiles& want, const CommittedFiles& have) {
  std::vector<std::string> lines;
  for (const auto& [name, file] : want) {
    auto found = have.find(name);
    if (found == have.end())
      lines.push_back(fmt::format("missing {}", name));
    else if (!found->second)
      lines.push_back(fmt::format("modified {}", name));
  }
  for (const auto& [name, equal] : have)
    if (!want.contains(name)) lines.push_back(fmt::format("orphaned {}", name));
  // No difference leaves the default result, fresh with both texts empty.
  if (lines.empty()) return {};

  std::sort(lines.begin(), lines.end());
  RegistryFreshness stale{.fresh = false};
  stale.expected = fmt::format("{} shard(s) matching the corpus", want.size());
  stale.actual = fmt::format("{} stale shard(s):", lines.size());
  // The count above covers every difference, and only the listing is cut: 23 differences give 20
  // lines and then "and 3 more".
  const size_t shown = std::min(lines.size(), kShownDifferences);
  for (size_t i = 0; i < shown; ++i) {
    stale.actual += '\n';
    stale.actual += lines[i];
  }
  if (lines.size() > shown) stale.actual += fmt::format("\n  and {} more", lines.size() - shown);
  return stale;
}

// Keeps pointers into files, which must stay alive and unmoved while the map is used. When a name
// occurs twice, the later file wins.
WantedFiles by_name(const std::vector<DerivedFile>& files) {
  WantedFiles out;
  for (const DerivedFile& file : files) out.insert_or_assign(file.name, &file);
  return out;
}

// Whether the committed file holds the bytes the source makes, compared as
// both are made; the file is read to its end even when they differ early,
// so that it fails to read exactly when reading it whole would.
Result<bool> committed_holds_source(const std::filesystem::path& dir, const std::string& name,
                                    const ByteSource& source) {
  auto reader = DirEntryReader::open(dir, name, LinkEntries::Refuse);
  if (!reader) return fail(std::move(reader.error()));
  CommittedComparison committed(LineEnds::CrLfAsLf, [&] { return reader->next(); });
  bool same = true;
  std::optional<CommandError> unread;
  // Returning false asks the source to stop, either because a piece differs or because the
  // committed file failed to read. unread tells the two apart and is looked at before made.
  auto made = source.pieces([&](std::string_view piece) {
    auto going = committed.expect(piece);
    if (!going) {
      unread = std::move(going.error());
      return false;
    }
    same = *going;
    return same;
  });
  if (unread) return fail(std::move(*unread));
  if (!made) return fail(std::move(made.error()));
  // Equal pieces only show that the committed file starts with the expected bytes, so it must also
  // end here to count as the same.
  if (same) {
    auto ends = committed.ends();
    if (!ends) return fail(std::move(ends.error()));
    same = *ends;
  }
  if (auto rest = committed.read_to_end(); !rest) return fail(std::move(rest.error()));
  return same;
}

}  // namespace

RegistryFreshness compare_shard_files(const std::vector<DerivedFile>& expected,
                                      const std::vector<DerivedFile>& committed) {
  const auto want = by_name(expected);
  CommittedFiles have;
  for (const DerivedFile& file : committed) {
    auto wanted = want.find(file.name);
    have.insert_or_assign(
        file.name, wanted != want.end() &&
                       committed_equals(LineEnds::CrLfAsLf, file.bytes, wanted->second->bytes));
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
  // A task keeps its failure in its own slot instead of ending the run, so the loop below can pick
  // the first by index however the threads were scheduled.
  std::vector<Compared> compared = pool.map(names->size(), [&](size_t i) {
    // One buffer per thread, reused for the next file that thread reads.
    thread_local std::string bytes;
    const std::string& name = (*names)[i];
    Compared out;
    // A name that is not valid UTF-8 is never looked up, so its file cannot count as equal.
    auto wanted = is_valid_utf8(name) ? want.find(name) : want.end();
    const ByteSource* source = wanted != want.end() ? wanted->second->source.get() : nullptr;
    std::optional<std::string_view> made;
    if (source) {
      auto whole = source->whole();
      if (!whole) {
        out.failure = std::move(whole.error());
        return out;
      }
      made = *whole;
    }
    if (source && !made) {
      auto held = committed_holds_source(*dir, name, *source);
      if (!held)
        out.failure = std::move(held.error());
      else
        out.equal = *held;
      return out;
    }
    // Reached also for a name nothing expects, so an orphan that cannot be read fails the check
    // instead of being listed.
    if (auto read = read_dir_entry(*dir, name, bytes, LinkEntries::Refuse); !read) {
      out.failure = std::move(read.error());
      return out;
    }
    out.equal = wanted != want.end() &&
                committed_equals(LineEnds::CrLfAsLf, bytes, made ? *made : wanted->second->bytes);
    return out;
  });
  CommittedFiles have;
  for (size_t i = 0; i < names->size(); ++i) {
    if (compared[i].failure) return fail(std::move(*compared[i].failure));
    const std::string& name = (*names)[i];
    // All names that are not valid UTF-8 share the empty key, so several of them leave one entry
    // and their raw bytes stay out of the report.
    have.insert_or_assign(is_valid_utf8(name) ? std::string_view(name) : std::string_view(),
                          compared[i].equal);
  }
  return summarize(want, have);
}

Result<RegistryFreshness> check_registry_freshness(const Config& config,
                                                   const std::filesystem::path& root,
                                                   const std::vector<RegistrySpecShard>& shards,
                                                   size_t workers) {
  // Each shard is rendered as it is compared, a large one in pieces.
  auto expected = shard_files_to_write(shards, kHeldShardBytes);
  if (!expected) return fail(std::move(expected.error()));
  return check_shard_freshness(config, root, *expected, workers);
}

}  // namespace brackwell
