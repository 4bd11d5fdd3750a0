#include "core/derived/derived_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/derived/listing.h"
#include "core/support/committed_bytes.h"
#include "core/support/dir_fd.h"
#include "core/support/portable_path.h"
#include "core/support/sorted.h"
#include "core/support/unique_fd.h"
#include "core/support/utf8.h"
#include "core/support/worker_pool.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

std::string os_error(int error) {
  return std::strerror(error);
}

// The components of a path with "." and empty ones dropped.
std::vector<fs::path> lexical_components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& part : path)
    if (!part.empty() && part != ".") out.push_back(part);
  return out;
}

// The components of target below run_dir, when target starts with it.
std::optional<std::vector<fs::path>> components_below(const fs::path& run_dir,
                                                      const fs::path& target) {
  std::vector<fs::path> base = lexical_components(run_dir);
  std::vector<fs::path> full = lexical_components(target);
  if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin()))
    return std::nullopt;
  return std::vector<fs::path>(full.begin() + static_cast<ptrdiff_t>(base.size()), full.end());
}

// The names a shard directory entry lists, in order, looked up by both the
// checks and the writing; made once for the entry.
struct ListedNames {
  std::vector<std::string_view> sorted;
  bool unique = true;

  explicit ListedNames(const ShardDirEntry& entry) {
    sorted.reserve(entry.files.size());
    for (const DerivedFile& file : entry.files) sorted.push_back(file.name);
    // The files come in id order, so they are nearly always sorted already.
    sort_if_unsorted(sorted);
    unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }
};

// The directory's names that are pruned, of its names sorted: both lists in
// order, each is walked once.
std::vector<std::string> select_candidates(const std::vector<std::string>& names,
                                           const ListedNames& listed) {
  auto next = listed.sorted.begin();
  std::vector<std::string> out;
  for (const std::string& name : names) {
    while (next != listed.sorted.end() && *next < name) ++next;
    const bool is_listed = next != listed.sorted.end() && *next == name;
    if (!is_listed && has_json_extension(name) && is_valid_utf8(name)) out.push_back(name);
  }
  return out;
}

// The names in a shard directory, listed by its path; none when it cannot
// be read.
std::optional<std::vector<std::string>> list_shard_dir(const ShardDirEntry& entry) {
  UniqueFd dir(::open(entry.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return std::nullopt;
  return list_names_at(dir.get());
}

Result<void> refuse_component(const fs::path& run_dir, std::string_view relative,
                              std::string_view reason, bool expect_file) {
  return fail(CommandError::refused(fmt::format(
      "refused to write under {}: `{}` {}, where the derived tree expects {} (spec 127); "
      "nothing was written. The derived tree must contain no symbolic links and no component "
      "of the wrong kind: remove `{}` and run again",
      run_dir.string(), relative, reason, expect_file ? "a file" : "a directory", relative)));
}

// Examines one existing entry without following it; a missing one passes.
// Sets `exists` so that callers can stop at the first missing component.
Result<void> check_component(const fs::path& run_dir, const fs::path& path,
                             std::string_view relative, bool expect_file, bool& exists) {
  struct stat st;
  exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists) return {};
  if (S_ISLNK(st.st_mode))
    return refuse_component(run_dir, relative, "is a symbolic link", expect_file);
  if (expect_file ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode))
    return refuse_component(run_dir, relative, "exists and is not one", expect_file);
  return {};
}

// Walks target from the run directory down; the result says whether every
// component exists, so that files inside a checked directory can be checked
// by their last component alone.
Result<bool> check_path_components(const fs::path& run_dir, const fs::path& target,
                                   bool target_is_file) {
  std::vector<fs::path> parts;
  for (const fs::path& part : components_below(run_dir, target).value_or(std::vector<fs::path>{})) {
    if (part == "..") break;
    parts.push_back(part);
  }
  fs::path current = run_dir;
  std::string relative;
  for (size_t i = 0; i < parts.size(); ++i) {
    current /= parts[i];
    if (!relative.empty()) relative.push_back('/');
    relative += parts[i].string();
    bool exists = false;
    auto checked = check_component(run_dir, current, relative,
                                   target_is_file && i + 1 == parts.size(), exists);
    if (!checked) return fail(std::move(checked.error()));
    if (!exists) return false;
  }
  return true;
}

std::string relative_text(const fs::path& run_dir, const fs::path& dir) {
  std::string relative;
  for (const fs::path& part : components_below(run_dir, dir).value_or(std::vector<fs::path>{})) {
    if (!relative.empty()) relative.push_back('/');
    relative += part.string();
  }
  return relative;
}

UniqueFd open_dir_at(int parent, const fs::path& name) {
  return open_dir_nofollow(parent, name.c_str());
}

CommandError stopped_at(const fs::path& path) {
  return CommandError::io(fmt::format(
      "stopped at {}: it was a directory when the run was checked and is not one now; the tree "
      "changed while this ran (spec 127 4), and earlier outputs of this run may already be "
      "written",
      path.string()));
}

// Creates dir below the run directory one component at a time, entering
// each through a descriptor that refuses links, and returns dir opened.
Result<UniqueFd> create_derived_dirs(const fs::path& run_dir, const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(run_dir, ec);
  if (ec)
    return fail(CommandError::io(fmt::format("create {}: {}", run_dir.string(), ec.message())));
  UniqueFd current(::open(run_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current)
    return fail(CommandError::io(fmt::format("create {}: {}", run_dir.string(), os_error(errno))));
  fs::path path = run_dir;
  for (const fs::path& part : components_below(run_dir, dir).value_or(std::vector<fs::path>{})) {
    path /= part;
    UniqueFd next = open_dir_at(current.get(), part);
    if (!next && errno == ENOENT) {
      if (::mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(CommandError::io(fmt::format("create {}: {}", path.string(), os_error(errno))));
      next = open_dir_at(current.get(), part);
    }
    if (!next) {
      if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return fail(stopped_at(path));
      return fail(CommandError::io(fmt::format("create {}: {}", path.string(), os_error(errno))));
    }
    current = std::move(next);
  }
  return current;
}

// dir opened the same way without creating anything; nothing when a
// component is missing.
Result<std::optional<UniqueFd>> open_existing_dir(const fs::path& run_dir, const fs::path& dir) {
  UniqueFd current(::open(run_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current) {
    if (errno == ENOENT) return std::nullopt;
    return fail(CommandError::io(fmt::format("read {}: {}", run_dir.string(), os_error(errno))));
  }
  fs::path path = run_dir;
  for (const fs::path& part : components_below(run_dir, dir).value_or(std::vector<fs::path>{})) {
    path /= part;
    UniqueFd next = open_dir_at(current.get(), part);
    if (!next) {
      if (errno == ENOENT) return std::nullopt;
      if (errno == ELOOP || errno == ENOTDIR) return fail(stopped_at(path));
      return fail(CommandError::io(fmt::format("read {}: {}", path.string(), os_error(errno))));
    }
    current = std::move(next);
  }
  return std::optional<UniqueFd>(std::move(current));
}

// The open file's bytes a piece at a time into buffer, as far as its
// status says it reaches: a file that holds them all is not read again to
// find its end. A read failure is told as an error with no text, since the
// file is only judged.
class FilePieces {
 public:
  FilePieces(int fd, const struct stat& st, char* buffer, size_t size)
      : fd_(fd), left_(static_cast<uint64_t>(st.st_size)), buffer_(buffer), size_(size) {}

  Result<std::string_view> operator()() {
    while (left_ != 0) {
      const ssize_t n = ::read(fd_, buffer_, static_cast<size_t>(std::min<uint64_t>(size_, left_)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(CommandError::io(""));
      left_ -= static_cast<uint64_t>(n);
      if (n == 0) left_ = 0;
      return std::string_view(buffer_, static_cast<size_t>(n));
    }
    return std::string_view();
  }

 private:
  int fd_;
  uint64_t left_;
  char* buffer_;
  size_t size_;
};

// Whether the open file, of status st, is a regular file holding exactly
// bytes.
bool holds_bytes(int fd, const struct stat& st, std::string_view bytes) {
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != bytes.size()) return false;
  char piece[16384];
  CommittedComparison compared(LineEnds::Exact, FilePieces(fd, st, piece, sizeof piece));
  auto same = compared.expect(bytes);
  if (!same || !*same) return false;
  auto ends = compared.ends();
  return ends && *ends;
}

// The same for bytes made by a source, compared as they are made.
bool holds_source(int fd, const struct stat& st, const ByteSource& source) {
  if (!S_ISREG(st.st_mode)) return false;
  // A source's file is large: read in large pieces, since each read is a
  // system call, which costs more on a virtual machine.
  std::string piece(size_t{256} << 10, '\0');
  CommittedComparison compared(LineEnds::Exact, FilePieces(fd, st, piece.data(), piece.size()));
  bool same = true;
  auto made = source.pieces([&](std::string_view bytes) {
    auto going = compared.expect(bytes);
    same = going && *going;
    return same;
  });
  if (!made || !same) return false;
  auto ends = compared.ends();
  return ends && *ends;
}

bool holds_file(int fd, const struct stat& st, const DerivedFile& file) {
  if (!file.source) return holds_bytes(fd, st, file.bytes);
  auto whole = file.source->whole();
  // A failure to make the bytes is told when the file is written.
  if (!whole) return false;
  return *whole ? holds_bytes(fd, st, **whole) : holds_source(fd, st, *file.source);
}

// Writes a source's bytes to the open file; a failure to make them is
// returned apart from the file system's errors.
int write_source(int fd, const ByteSource& source, std::optional<CommandError>& unmade) {
  int error = 0;
  auto made = source.pieces([&](std::string_view bytes) {
    error = write_all_fd(fd, bytes);
    return error == 0;
  });
  if (!made) {
    unmade = std::move(made.error());
    return EIO;
  }
  return error;
}

UniqueFd open_listed_file(int dir_fd, const std::string& name) {
  return UniqueFd(
      ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// What the checks learnt of a listed file: whether it already holds its
// bytes, or nothing (then it is looked at when it is written).
enum class Listed : uint8_t { Unknown, Holds, Differs };

// What the checks learnt of a shard directory: of each file when its names
// are unique, and the directory's names when it was listed, so that writing
// it needs no second listing.
struct CheckedShardDir {
  std::vector<Listed> known;
  // Sorted, with the stale files among them.
  std::optional<std::vector<std::string>> names;
  std::vector<std::string> stale;
};

// Writes a sibling temporary file and renames it over the name: a reader
// never sees half a file, and a link at the name is replaced, not followed.
// A file that already holds the bytes is left alone: replacing it would
// change nothing but cost a flush on file systems that sync on rename.
Result<void> write_file_at(int dir_fd, const fs::path& dir, const DerivedFile& file,
                           Listed known = Listed::Unknown) {
  if (known == Listed::Holds) return {};
  if (known == Listed::Unknown) {
    UniqueFd existing = open_listed_file(dir_fd, file.name);
    struct stat st;
    if (existing && ::fstat(existing.get(), &st) == 0 && holds_file(existing.get(), st, file))
      return {};
  }
  std::optional<CommandError> unmade;
  const int error =
      file.source
          ? replace_file_with(dir_fd, file.name,
                              [&](int fd) { return write_source(fd, *file.source, unmade); })
          : replace_file_at(dir_fd, file.name, file.bytes);
  if (unmade) return fail(std::move(*unmade));
  if (error != 0)
    return fail(
        CommandError::io(fmt::format("write {}: {}", (dir / file.name).string(), os_error(error))));
  return {};
}

fs::path entry_target(const DerivedEntry& entry) {
  if (const auto* shard = std::get_if<ShardDirEntry>(&entry)) return shard->dir;
  if (const auto* write = std::get_if<FileWriteEntry>(&entry)) return write->dir / write->file.name;
  const auto& removal = std::get<FileRemovalEntry>(entry);
  return removal.dir / removal.name;
}

// The directory the entry writes into.
const fs::path& entry_dir(const DerivedEntry& entry) {
  return std::visit([](const auto& e) -> const fs::path& { return e.dir; }, entry);
}

// Whether inner is dir or below it, by their components.
bool is_within(const fs::path& inner, const fs::path& dir) {
  return std::mismatch(dir.begin(), dir.end(), inner.begin(), inner.end()).first == dir.end();
}

Result<void> check_names(const DerivedEntry& entry) {
  if (const auto* shard = std::get_if<ShardDirEntry>(&entry)) {
    for (const DerivedFile& file : shard->files)
      if (auto checked = check_spec_file_name(file.name, shard->dir); !checked) return checked;
    return {};
  }
  if (const auto* write = std::get_if<FileWriteEntry>(&entry))
    return check_spec_file_name(write->file.name, write->dir);
  const auto& removal = std::get<FileRemovalEntry>(entry);
  return check_spec_file_name(removal.name, removal.dir);
}

// A listed file examined through its directory's handle, without following
// a link, as check_component examines a path; a regular file is compared
// with its bytes too, so that writing it needs no second look.
// The file's path below the run directory is only made for a refusal.
Result<void> check_listed_file(int dir_fd, const fs::path& run_dir, const std::string& prefix,
                               const DerivedFile& file, Listed& known) {
  known = Listed::Differs;
  auto refuse = [&](std::string_view reason) {
    return refuse_component(run_dir, prefix.empty() ? file.name : prefix + "/" + file.name, reason,
                            true);
  };
  struct stat st;
  if (UniqueFd in = open_listed_file(dir_fd, file.name)) {
    if (::fstat(in.get(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return refuse("exists and is not one");
      if (holds_file(in.get(), st, file)) known = Listed::Holds;
      return {};
    }
  } else if (errno == ENOENT) {
    return {};
  }
  // What cannot be opened, a link among them, is told by its own status.
  if (::fstatat(dir_fd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISLNK(st.st_mode)) return refuse("is a symbolic link");
  if (S_ISDIR(st.st_mode)) return refuse("exists and is not one");
  return {};
}

// `checked.known` gets what was learnt of each listed file when its names
// are unique; with a name listed twice the files are looked at as they are
// written, in order.
Result<void> check_kinds(WorkerPool& pool, const fs::path& run_dir, const DerivedEntry& entry,
                         CheckedShardDir& checked_dir) {
  std::vector<Listed>& known = checked_dir.known;
  const auto* shard = std::get_if<ShardDirEntry>(&entry);
  if (!shard) {
    auto checked = check_path_components(run_dir, entry_target(entry), true);
    if (!checked) return fail(std::move(checked.error()));
    return {};
  }
  const std::vector<DerivedFile>& files = shard->files;
  const ListedNames listed(*shard);
  const bool unique = listed.unique;
  auto dir_exists = check_path_components(run_dir, shard->dir, false);
  if (!dir_exists) return fail(std::move(dir_exists.error()));
  // Nothing can exist inside a directory that does not.
  if (!*dir_exists) {
    if (unique) known.assign(files.size(), Listed::Differs);
    return {};
  }
  const std::string prefix = relative_text(run_dir, shard->dir);
  auto relative = [&](const std::string& name) {
    return prefix.empty() ? name : prefix + "/" + name;
  };
  auto check_file = [&](const std::string& name) {
    bool exists = false;
    return check_component(run_dir, shard->dir / name, relative(name), true, exists);
  };
  // One handle of the directory for all its files; should it not open, each
  // file is looked at by its path.
  auto dir = open_existing_dir(run_dir, shard->dir);
  std::vector<Result<void>> checked;
  if (unique && dir && *dir) {
    known.assign(files.size(), Listed::Unknown);
    const int dir_fd = (*dir)->get();
    checked = pool.map(files.size(), [&](size_t i) {
      return check_listed_file(dir_fd, run_dir, prefix, files[i], known[i]);
    });
  } else {
    checked = pool.map(files.size(), [&](size_t i) { return check_file(files[i].name); });
  }
  for (Result<void>& file : checked)
    if (!file) return file;
  auto names = list_shard_dir(*shard);
  if (names) std::sort(names->begin(), names->end());
  std::vector<std::string> stale =
      names ? select_candidates(*names, listed) : std::vector<std::string>{};
  for (const std::string& name : stale)
    if (auto pruned = check_file(name); !pruned) return pruned;
  checked_dir.names = std::move(names);
  checked_dir.stale = std::move(stale);
  return {};
}

// `checked.names`, when the checks listed the directory, serve in place of
// a second listing.
Result<void> apply_shard_dir(WorkerPool& pool, const fs::path& run_dir, const ShardDirEntry& entry,
                             const CheckedShardDir& checked) {
  const std::vector<Listed>& known = checked.known;
  auto dir = create_derived_dirs(run_dir, entry.dir);
  if (!dir) return fail(std::move(dir.error()));
  // One listing serves both sweeps: a temporary file's name is never a
  // candidate for pruning.
  const ListedNames listed(entry);
  std::vector<std::string> listed_now;
  std::vector<std::string> stale_now;
  if (!checked.names) {
    listed_now = list_names_at(dir->get()).value_or(std::vector<std::string>{});
    std::sort(listed_now.begin(), listed_now.end());
    stale_now = select_candidates(listed_now, listed);
  }
  remove_dead_temp_files(dir->get(), checked.names ? *checked.names : listed_now);
  for (const std::string& name : checked.names ? checked.stale : stale_now) {
    if (::unlinkat(dir->get(), name.c_str(), 0) != 0 && errno != ENOENT)
      return fail(CommandError::io(
          fmt::format("prune {}: {}", (entry.dir / name).string(), os_error(errno))));
  }
  // Each file goes through its own temporary name, so they are written side
  // by side; the first failure in file order is the one reported. A name
  // listed twice keeps its later bytes only when written in order.
  auto write = [&](size_t i) {
    return write_file_at(dir->get(), entry.dir, entry.files[i],
                         known.empty() ? Listed::Unknown : known[i]);
  };
  if (!listed.unique) {
    for (size_t i = 0; i < entry.files.size(); ++i)
      if (auto written = write(i); !written) return written;
    return {};
  }
  for (Result<void>& file : pool.map(entry.files.size(), write))
    if (!file) return file;
  return {};
}

Result<void> apply_file_write(const fs::path& run_dir, const FileWriteEntry& entry) {
  auto dir = create_derived_dirs(run_dir, entry.dir);
  if (!dir) return fail(std::move(dir.error()));
  remove_dead_temp_files(dir->get());
  return write_file_at(dir->get(), entry.dir, entry.file);
}

Result<void> apply_removal(const fs::path& run_dir, const FileRemovalEntry& entry) {
  auto dir = open_existing_dir(run_dir, entry.dir);
  if (!dir) return fail(std::move(dir.error()));
  if (!*dir) return {};
  struct stat st;
  if (::fstatat((*dir)->get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
      errno == ENOENT)
    return {};
  if (::unlinkat((*dir)->get(), entry.name.c_str(), 0) != 0 && errno != ENOENT)
    return fail(CommandError::io(
        fmt::format("remove {}: {}", (entry.dir / entry.name).string(), os_error(errno))));
  return {};
}

}  // namespace

DerivedTree new_derived_tree(fs::path run_dir) {
  return DerivedTree{std::move(run_dir), {}};
}

DerivedTree plan_shard_dir(DerivedTree plan, fs::path dir, std::vector<DerivedFile> files) {
  plan.entries.emplace_back(ShardDirEntry{std::move(dir), std::move(files)});
  return plan;
}

DerivedTree plan_file_write(DerivedTree plan, fs::path dir, std::string_view name,
                            std::string bytes) {
  plan.entries.emplace_back(FileWriteEntry{std::move(dir), {std::string(name), std::move(bytes)}});
  return plan;
}

DerivedTree plan_file_removal(DerivedTree plan, fs::path dir, std::string_view name) {
  plan.entries.emplace_back(FileRemovalEntry{std::move(dir), std::string(name)});
  return plan;
}

// With no separator the name is one path component, and with no leading
// dot neither "." nor "..": the text alone decides, no path is made.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.back() != '.' && name.back() != ' ' &&
         name.find_first_of(std::string_view("/:\\\0", 4)) == std::string_view::npos &&
         !is_reserved_device_name(name);
}

Result<void> check_spec_file_name(std::string_view name, const fs::path& dir) {
  if (is_plain_file_name(name)) return {};
  return fail(CommandError::refused(fmt::format(
      "refused to write {} into {}: a file name derived from a spec id must be one plain file "
      "name (not empty, no leading `.`, no trailing `.` or space, no `/`, `\\`, `:` or NUL, and "
      "not a reserved Windows device name such as `CON` or `NUL.txt`; specs 126 and 127); "
      "nothing was written. Run `brackwell compile --check` to see the spec's id violation "
      "without writing",
      name, dir.string())));
}

Result<void> ensure_below_run_dir(const fs::path& run_dir, const fs::path& target) {
  auto below = components_below(run_dir, target);
  bool inside =
      below.has_value() && std::none_of(below->begin(), below->end(), [](const fs::path& part) {
        return part == ".." || part.has_root_directory() || part.has_root_name();
      });
  if (inside) return {};
  return fail(CommandError::refused(fmt::format(
      "refused to write {}: it is not below {}, the directory this run writes into (spec 128); "
      "nothing was written. A derived path must stay inside the repository: check "
      "`[layout] derived_dir`",
      target.string(), run_dir.string())));
}

Result<void> write_derived_tree(DerivedTree plan) {
  return write_derived_tree(std::move(plan), 0);
}

Result<void> write_derived_tree(DerivedTree plan, size_t workers) {
  PoolFor chosen(workers);
  WorkerPool& pool = *chosen;
  for (const DerivedEntry& entry : plan.entries)
    if (auto checked = check_names(entry); !checked) return checked;
  for (const DerivedEntry& entry : plan.entries)
    if (auto checked = ensure_below_run_dir(plan.run_dir, entry_target(entry)); !checked)
      return checked;
  std::vector<CheckedShardDir> checked_dirs(plan.entries.size());
  for (size_t i = 0; i < plan.entries.size(); ++i)
    if (auto checked = check_kinds(pool, plan.run_dir, plan.entries[i], checked_dirs[i]); !checked)
      return checked;
  // A directory that an earlier entry writes into, itself or below, may
  // change before its turn: it is listed again then.
  for (size_t i = 0; i < plan.entries.size(); ++i)
    for (size_t j = 0; j < i && checked_dirs[i].names; ++j)
      if (is_within(entry_dir(plan.entries[j]), entry_dir(plan.entries[i])))
        checked_dirs[i].names.reset();

  for (size_t i = 0; i < plan.entries.size(); ++i) {
    const DerivedEntry& entry = plan.entries[i];
    Result<void> applied;
    if (const auto* shard = std::get_if<ShardDirEntry>(&entry)) {
      applied = apply_shard_dir(pool, plan.run_dir, *shard, checked_dirs[i]);
    } else if (const auto* write = std::get_if<FileWriteEntry>(&entry)) {
      applied = apply_file_write(plan.run_dir, *write);
    } else {
      applied = apply_removal(plan.run_dir, std::get<FileRemovalEntry>(entry));
    }
    if (!applied) return applied;
  }
  return {};
}

}  // namespace brackwell
