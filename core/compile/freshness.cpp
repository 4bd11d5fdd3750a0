#include "core/compile/freshness.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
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

WantedFiles by_name(const std::vector<DerivedFile>& files) {
  WantedFiles out;
  for (const DerivedFile& file : files) out.insert_or_assign(file.name, &file);
  return out;
}

// The committed bytes as bytes_equal sees them, a CR LF read as LF, taken
// from the reader a piece at a time; a CR at the end of a piece waits for
// the first byte of the next.
class CommittedText {
 public:
  explicit CommittedText(DirEntryReader& reader) : reader_(reader) {}

  // Bytes not yet compared; empty at the end of the file.
  Result<std::string_view> peek() {
    while (left_.empty() && !at_end_) {
      auto raw = reader_.next();
      if (!raw) return fail(std::move(raw.error()));
      take(*raw);
    }
    return left_;
  }
  void consume(size_t n) { left_.remove_prefix(n); }

 private:
  void take(std::string_view raw) {
    normal_.clear();
    if (raw.empty()) {
      at_end_ = true;
      if (held_cr_) normal_.push_back('\r');
      held_cr_ = false;
      left_ = normal_;
      return;
    }
    if (held_cr_ && raw.front() != '\n') normal_.push_back('\r');
    held_cr_ = raw.back() == '\r';
    if (held_cr_) raw.remove_suffix(1);
    if (normal_.empty() && raw.find('\r') == std::string_view::npos) {
      left_ = raw;
      return;
    }
    while (!raw.empty()) {
      const size_t cr = raw.find('\r');
      if (cr == std::string_view::npos) {
        normal_.append(raw);
        break;
      }
      normal_.append(raw.substr(0, cr));
      // A CR last of what is left is followed by the held one, not by LF.
      if (cr + 1 == raw.size() || raw[cr + 1] != '\n') normal_.push_back('\r');
      raw.remove_prefix(cr + 1);
    }
    left_ = normal_;
  }

  DirEntryReader& reader_;
  std::string normal_;
  std::string_view left_;
  bool held_cr_ = false;
  bool at_end_ = false;
};

// Whether the committed file holds the bytes the source makes, compared as
// both are made; the file is read to its end even when they differ early,
// so that it fails to read exactly when reading it whole would.
Result<bool> committed_holds_source(const std::filesystem::path& dir, const std::string& name,
                                    const ByteSource& source) {
  auto reader = DirEntryReader::open(dir, name, LinkEntries::Refuse);
  if (!reader) return fail(std::move(reader.error()));
  CommittedText committed(*reader);
  bool same = true;
  std::optional<CommandError> unread;
  auto made = source.pieces([&](std::string_view piece) {
    while (!piece.empty()) {
      auto left = committed.peek();
      if (!left) {
        unread = std::move(left.error());
        return false;
      }
      const size_t n = std::min(left->size(), piece.size());
      if (n == 0 || std::memcmp(left->data(), piece.data(), n) != 0) {
        same = false;
        return false;
      }
      committed.consume(n);
      piece.remove_prefix(n);
    }
    return true;
  });
  if (unread) return fail(std::move(*unread));
  if (!made) return fail(std::move(made.error()));
  // What is left is read to the end: anything there makes the file longer.
  while (true) {
    auto left = committed.peek();
    if (!left) return fail(std::move(left.error()));
    if (left->empty()) return same;
    same = false;
    committed.consume(left->size());
  }
}

}  // namespace

RegistryFreshness compare_shard_files(const std::vector<DerivedFile>& expected,
                                      const std::vector<DerivedFile>& committed) {
  const auto want = by_name(expected);
  CommittedFiles have;
  for (const DerivedFile& file : committed) {
    auto wanted = want.find(file.name);
    have.insert_or_assign(file.name,
                          wanted != want.end() && bytes_equal(file.bytes, wanted->second->bytes));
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
    if (auto read = read_dir_entry(*dir, name, bytes, LinkEntries::Refuse); !read) {
      out.failure = std::move(read.error());
      return out;
    }
    out.equal = wanted != want.end() && bytes_equal(bytes, made ? *made : wanted->second->bytes);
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
  // Each shard is rendered as it is compared, a large one in pieces.
  auto expected = shard_files_to_write(shards, kHeldShardBytes);
  if (!expected) return fail(std::move(expected.error()));
  return check_shard_freshness(config, root, *expected, workers);
}

}  // namespace brackwell
