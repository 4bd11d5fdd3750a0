#include "core/compact/apply.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/compact/map_out.h"
#include "core/support/dir_fd.h"
#include "core/support/portable_path.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

CommandError refused(std::string message) {
  return CommandError::refused(message + ", and nothing was written");
}

// A created file is one the apply writes at a new path: a moved file's
// target or the map. Only such a path must be portable; the others exist.
enum class Role : uint8_t { RemovedDirectory, CreatedFile, RewrittenFile, OldFile };

// What a path below the root holds now, checked component by component
// without following links. The mode of an existing regular file is kept.
struct Inspected {
  std::optional<mode_t> mode;
};

Result<Inspected> inspect(const fs::path& root, std::string_view path, Role role) {
  if (role == Role::CreatedFile) {
    if (auto reason = check_portable_path(path))
      return fail(refused(fmt::format("compact: `{}` {}", path, *reason)));
  } else if (!stays_in_repository(path)) {
    return fail(refused(fmt::format("compact: `{}` is not a path inside the repository", path)));
  }
  std::vector<std::string> parts = path_components(path);
  if (parts.empty()) return fail(refused(fmt::format("compact: `{}` names no file", path)));
  fs::path current = root;
  std::string relative;
  for (size_t i = 0; i < parts.size(); ++i) {
    current /= parts[i];
    if (!relative.empty()) relative += '/';
    relative += parts[i];
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) return Inspected{};
    const bool last = i + 1 == parts.size();
    if (S_ISLNK(st.st_mode)) {
      if (last)
        return fail(refused(fmt::format(
            "compact: `{}` is a symbolic link; the rewrite neither follows nor replaces one",
            path)));
      return fail(refused(fmt::format(
          "compact: `{}` lies under `{}`, a symbolic link; the rewrite never goes through one",
          path, relative)));
    }
    if (!last && !S_ISDIR(st.st_mode))
      return fail(refused(fmt::format("compact: `{}` is in the way of `{}`: it is not a directory",
                                      relative, path)));
    if (last) {
      if (role == Role::RemovedDirectory && !S_ISDIR(st.st_mode))
        return fail(refused(fmt::format("compact: `{}` is no longer a directory", path)));
      if (role != Role::RemovedDirectory && !S_ISREG(st.st_mode))
        return fail(refused(fmt::format(
            "compact: `{}` is not a regular file, where the rewrite writes or removes one", path)));
      return Inspected{static_cast<mode_t>(st.st_mode & 07777)};
    }
  }
  return Inspected{};
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// What a file held before the apply changed it, read without following a
// link; nothing when there was no file.
struct Original {
  std::string bytes;
  mode_t mode = 0644;
};

std::optional<Original> read_original(int dir_fd, const std::string& name, int& error) {
  error = 0;
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno != ENOENT) error = errno;
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  Original original;
  original.mode = static_cast<mode_t>(st.st_mode & 07777);
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return std::nullopt;
    }
    if (got == 0) break;
    original.bytes.append(buffer, static_cast<size_t>(got));
  }
  return original;
}

// Carries out the apply and keeps what each step replaced, so that a failure
// part-way undoes every step already taken, or names the ones it could not.
class Applier {
 public:
  explicit Applier(const fs::path& root) : root_(root) {}

  Result<void> open_root() {
    root_fd_ = UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd_)
      return fail(
          compaction_io_error(fmt::format("opening {}", root_.string()), errno_text(errno)));
    return {};
  }

  // A removed directory is first set aside under a name of its own beside
  // it, and deleted only once every write has succeeded.
  Result<void> remove_directory(const std::string& dir) {
    std::vector<std::string> parts = path_components(dir);
    std::string name = std::move(parts.back());
    parts.pop_back();
    DirChain parent = open_dir_chain(root_fd_.get(), parts, false);
    const std::string action = fmt::format("removing {}", dir);
    if (!parent.fd) return failure(action, errno_text(parent.error));
    std::string aside = fmt::format(".{}.brackwell-removed-{}", name, ::getpid());
    if (::renameat(parent.fd.get(), name.c_str(), parent.fd.get(), aside.c_str()) != 0)
      return failure(action, errno_text(errno));
    std::string aside_path;
    for (const std::string& part : parts) aside_path += part + "/";
    undo_.push_back({Step::PutBack, dir, aside_path + aside, {}, 0});
    return {};
  }

  // Writes content to the path below the root; `creating` and `writing`
  // name the two steps in a failure.
  Result<void> write(std::string_view path, std::string_view content, std::optional<mode_t> mode,
                     const std::string& creating, const std::string& writing) {
    std::vector<std::string> parts = path_components(path);
    std::string name = std::move(parts.back());
    parts.pop_back();
    const size_t existing = existing_depth(parts);
    DirChain parent = open_dir_chain(root_fd_.get(), parts, true);
    if (!parent.fd) return failure(creating, errno_text(parent.error));
    if (swept_.insert(parts).second) remove_dead_temp_files(parent.fd.get());
    return write_at(parent.fd.get(), std::string(path), name, content, mode, writing, existing);
  }

  // Removes a moved file's old path, then each directory it leaves empty up
  // to the one whose name the move changed (the old spec directory), so that
  // no empty husk of a renumbered spec stays behind.
  Result<void> remove_old(const std::string& path, const std::string& moved_to) {
    std::vector<std::string> parts = path_components(path);
    const std::vector<std::string> target = path_components(moved_to);
    size_t shared = 0;
    while (shared < parts.size() && shared < target.size() && parts[shared] == target[shared])
      ++shared;
    std::string name = std::move(parts.back());
    parts.pop_back();
    const std::string action = fmt::format("removing {}", path);
    DirChain parent = open_dir_chain(root_fd_.get(), parts, false);
    if (!parent.fd) return failure(action, errno_text(parent.error));
    int error = 0;
    std::optional<Original> original = read_original(parent.fd.get(), name, error);
    if (!original) return failure(action, errno_text(error ? error : ENOENT));
    if (::unlinkat(parent.fd.get(), name.c_str(), 0) != 0)
      return failure(action, errno_text(errno));
    undo_.push_back({Step::Restore, path, {}, std::move(original), 0});
    while (parts.size() > shared) {
      std::string dir = std::move(parts.back());
      parts.pop_back();
      DirChain above = open_dir_chain(root_fd_.get(), parts, false);
      if (!above.fd || ::unlinkat(above.fd.get(), dir.c_str(), AT_REMOVEDIR) != 0) break;
    }
    return {};
  }

  Result<void> write_absolute(const fs::path& file, std::string_view content,
                              const std::string& writing) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return failure("creating the map directory", ec.message());
    UniqueFd dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return failure("creating the map directory", errno_text(errno));
    remove_dead_temp_files(dir.get());
    outside_ = std::move(dir);
    return write_at(outside_.get(), file.string(), file.filename().string(), content, std::nullopt,
                    writing, 0);
  }

  // The directories set aside go for good; the apply is done.
  Result<void> finish() {
    std::vector<std::string> left;
    for (const Undo& step : undo_) {
      if (step.kind != Step::PutBack) continue;
      std::error_code ec;
      fs::remove_all(root_ / fs::path(step.aside), ec);
      if (ec) left.push_back(fmt::format("{} ({})", step.aside, ec.message()));
    }
    if (left.empty()) return {};
    std::string message =
        "compact: the rewrite was applied, but the removed specs' directories set aside could "
        "not all be deleted; delete these by hand:";
    for (const std::string& dir : left) message += "\n  " + dir;
    return fail(CommandError::io(std::move(message)));
  }

 private:
  enum class Step : uint8_t { PutBack, Restore, Unlink };
  struct Undo {
    Step kind;
    std::string path;   // repository-relative, or absolute for the map outside
    std::string aside;  // PutBack: where the directory was set aside
    std::optional<Original> original;
    size_t existing = 0;  // Unlink: the parent's components that were there before
  };

  // How many leading components of a directory path below the root exist.
  size_t existing_depth(const std::vector<std::string>& parts) const {
    std::string prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
      prefix += (i ? "/" : "") + parts[i];
      struct stat st;
      if (::fstatat(root_fd_.get(), prefix.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return i;
    }
    return parts.size();
  }

  Result<void> write_at(int dir_fd, std::string path, const std::string& name,
                        std::string_view content, std::optional<mode_t> mode,
                        const std::string& writing, size_t existing) {
    int error = 0;
    std::optional<Original> original = read_original(dir_fd, name, error);
    if (error != 0) return failure(writing, errno_text(error));
    if (int written = replace_file_at(dir_fd, name, content, mode); written != 0)
      return failure(writing, errno_text(written));
    undo_.push_back({original ? Step::Restore : Step::Unlink,
                     std::move(path),
                     {},
                     std::move(original),
                     existing});
    return {};
  }

  // Undoes one step; an error text when it could not.
  std::optional<std::string> undo(const Undo& step) {
    const bool outside = fs::path(step.path).is_absolute();
    std::vector<std::string> parts =
        outside ? std::vector<std::string>{} : path_components(step.path);
    std::string name = outside ? fs::path(step.path).filename().string() : parts.back();
    if (!outside) parts.pop_back();
    DirChain parent;
    int dir_fd = outside_.get();
    if (!outside) {
      parent = open_dir_chain(root_fd_.get(), parts, step.kind == Step::Restore);
      if (!parent.fd) return errno_text(parent.error);
      dir_fd = parent.fd.get();
    }
    switch (step.kind) {
      case Step::PutBack: {
        std::string aside = fs::path(step.aside).filename().string();
        if (::renameat(dir_fd, aside.c_str(), dir_fd, name.c_str()) != 0) return errno_text(errno);
        return std::nullopt;
      }
      case Step::Restore:
        if (int error = replace_file_at(dir_fd, name, step.original->bytes, step.original->mode);
            error != 0)
          return errno_text(error);
        return std::nullopt;
      case Step::Unlink:
        if (::unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) return errno_text(errno);
        // The directories the write made for it go when it leaves them empty.
        while (!outside && parts.size() > step.existing) {
          std::string dir = std::move(parts.back());
          parts.pop_back();
          DirChain above = open_dir_chain(root_fd_.get(), parts, false);
          if (!above.fd || ::unlinkat(above.fd.get(), dir.c_str(), AT_REMOVEDIR) != 0) break;
        }
        return std::nullopt;
    }
    return std::nullopt;
  }

  std::unexpected<CommandError> failure(std::string_view action, std::string_view error) {
    CommandError base = compaction_io_error(action, error);
    std::string message = base.message();
    if (undo_.empty()) {
      message += "\nnothing had been changed yet";
      return fail(CommandError::io(std::move(message)));
    }
    std::vector<std::string> kept;
    for (auto step = undo_.rbegin(); step != undo_.rend(); ++step)
      if (auto error_text = undo(*step))
        kept.push_back(fmt::format("{} ({})", step->path, *error_text));
    undo_.clear();
    if (kept.empty()) {
      message += "\nevery change already made was undone; the tree is as it was";
    } else {
      message +=
          "\nthe changes already made were undone, except these, which could not be put back "
          "(`git checkout .` restores tracked files):";
      for (const std::string& path : kept) message += "\n  " + path;
    }
    return fail(CommandError::io(std::move(message)));
  }

  const fs::path& root_;
  UniqueFd root_fd_;
  UniqueFd outside_;  // the map's directory outside the repository
  std::vector<Undo> undo_;
  std::set<std::vector<std::string>> swept_;  // directories below the root, by component
};

}  // namespace

CommandError compaction_io_error(std::string_view action, std::string_view error) {
  return CommandError::io(fmt::format("compact: {}: {}", action, error));
}

Result<void> apply_compaction(const fs::path& root, const CompactionResult& result,
                              const fs::path& map_out) {
  // Every refusal comes before the first change.
  for (const std::string& dir : result.removed_directories)
    if (auto checked = inspect(root, dir, Role::RemovedDirectory); !checked)
      return fail(std::move(checked.error()));
  std::vector<std::optional<mode_t>> modes;
  modes.reserve(result.writes.size());
  for (const RewrittenFile& file : result.writes) {
    const bool moves = file.path != file.previous_path;
    auto target = inspect(root, file.path, moves ? Role::CreatedFile : Role::RewrittenFile);
    if (!target) return fail(std::move(target.error()));
    std::optional<mode_t> mode = target->mode;
    if (moves) {
      auto old = inspect(root, file.previous_path, Role::OldFile);
      if (!old) return fail(std::move(old.error()));
      mode = old->mode;
    }
    modes.push_back(mode);
  }
  const std::string map_text = map_out.string();
  auto map = locate_map_out(root, map_out);
  if (!map) return fail(std::move(map.error()));
  const bool map_inside = !map->relative.empty();
  if (map_inside)
    if (auto checked = inspect(root, map->relative, Role::CreatedFile); !checked)
      return fail(std::move(checked.error()));

  Applier applier(root);
  if (auto opened = applier.open_root(); !opened) return opened;
  for (const std::string& dir : result.removed_directories)
    if (auto removed = applier.remove_directory(dir); !removed) return removed;
  for (size_t i = 0; i < result.writes.size(); ++i) {
    const RewrittenFile& file = result.writes[i];
    if (auto written =
            applier.write(file.path, file.content, modes[i], fmt::format("creating {}", file.path),
                          fmt::format("writing {}", file.path));
        !written)
      return written;
    if (file.path != file.previous_path)
      if (auto removed = applier.remove_old(file.previous_path, file.path); !removed)
        return removed;
  }
  if (map_inside) {
    if (auto written =
            applier.write(map->relative, result.map_text, std::nullopt,
                          "creating the map directory", fmt::format("writing {}", map_text));
        !written)
      return written;
  } else if (auto written = applier.write_absolute(map->outside, result.map_text,
                                                   fmt::format("writing {}", map_text));
             !written) {
    return written;
  }
  return applier.finish();
}

}  // namespace brackwell
