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

// Carries out the apply and remembers what it has done, for the message of
// a failure part-way.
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

  Result<void> remove_directory(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(root_ / fs::path(dir), ec);
    if (ec) return failure(fmt::format("removing {}", dir), ec.message());
    done_.push_back("removed " + dir);
    return {};
  }

  // Writes content to the path below the root; `creating` and `writing`
  // name the two steps in a failure.
  Result<void> write(std::string_view path, std::string_view content, std::optional<mode_t> mode,
                     const std::string& creating, const std::string& writing) {
    std::vector<std::string> parts = path_components(path);
    std::string name = std::move(parts.back());
    parts.pop_back();
    DirChain parent = open_dir_chain(root_fd_.get(), parts, true);
    if (!parent.fd) return failure(creating, errno_text(parent.error));
    if (swept_.insert(parts).second) remove_dead_temp_files(parent.fd.get());
    if (int error = replace_file_at(parent.fd.get(), name, content, mode); error != 0)
      return failure(writing, errno_text(error));
    done_.push_back(fmt::format("wrote {}", path));
    return {};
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
    DirChain parent = open_dir_chain(root_fd_.get(), parts, false);
    if (!parent.fd) return failure(fmt::format("removing {}", path), errno_text(parent.error));
    if (::unlinkat(parent.fd.get(), name.c_str(), 0) != 0)
      return failure(fmt::format("removing {}", path), errno_text(errno));
    done_.push_back("removed " + path);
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
    if (int error = replace_file_at(dir.get(), file.filename().string(), content); error != 0)
      return failure(writing, errno_text(error));
    return {};
  }

 private:
  std::unexpected<CommandError> failure(std::string_view action, std::string_view error) const {
    CommandError base = compaction_io_error(action, error);
    std::string message = base.message();
    if (done_.empty()) {
      message += "\nnothing had been changed yet";
    } else {
      message +=
          "\nthese were already done before the failure; `git checkout .` restores the tracked "
          "files, and files written at new paths stay until removed:";
      for (const std::string& step : done_) message += "\n  " + step;
    }
    return fail(CommandError::io(std::move(message)));
  }

  const fs::path& root_;
  UniqueFd root_fd_;
  std::vector<std::string> done_;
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
  if (map_inside)
    return applier.write(map->relative, result.map_text, std::nullopt, "creating the map directory",
                         fmt::format("writing {}", map_text));
  return applier.write_absolute(map->outside, result.map_text, fmt::format("writing {}", map_text));
}

}  // namespace brackwell
