/*
 * Reads one entry by walking down from the root with directory descriptors, looking up each name
 * in the directory opened before it instead of resolving a joined path again. The last name is
 * examined without following it, then read as a link's target or a file's bytes. An entry that is
 * not there yields nothing, while other system failures become io errors.
 */
#include "core/gates/delta_tree_entry.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/text.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace {

CommandError entry_error(std::string_view what, const std::filesystem::path& path, int error) {
  return CommandError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)));
}

// A component that is absent, or that a file or a link stands in for.
bool names_nothing(int error) {
  // O_NOFOLLOW makes opening a link fail with ELOOP, or with ENOTDIR when O_DIRECTORY is given as
  // well, so both count as absent beside ENOENT.
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

Result<std::optional<std::string>> read_link_at(int dir, const std::string& name,
                                                const std::filesystem::path& shown) {
  std::vector<char> target(256);
  for (;;) {
    ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0) return fail(entry_error("read link", shown, errno));
    // readlinkat cuts a long target without reporting it and adds no terminator, so a full buffer
    // may be incomplete. A 255-byte target fits the first pass; one of 256 bytes is read again
    // with 512.
    if (static_cast<size_t>(n) < target.size())
      return decode_utf8_lossy(std::string_view(target.data(), static_cast<size_t>(n)));
    target.resize(target.size() * 2);
  }
}

}  // namespace

Result<std::optional<std::string>> read_tree_entry(const std::filesystem::path& root,
                                                   std::string_view relative) {
  const std::filesystem::path shown = root / relative;
  std::vector<std::string> parts;
  for (std::string_view part : split_pieces(relative, '/')) {
    // A path written in a document (a relocation's source spec) may climb.
    if (part == "." || part == "..") return std::nullopt;
    // Empty pieces are dropped, so "a//b" reads the same entry as "a/b".
    if (!part.empty()) parts.emplace_back(part);
  }
  if (parts.empty()) return std::nullopt;

  UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    if (errno == ENOENT) return std::nullopt;
    return fail(entry_error("stat", shown, errno));
  }
  // Stops before the last part: for "a/b/c" it opens a, then b inside it, and leaves c to be
  // examined below.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    UniqueFd next(
        ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      if (names_nothing(errno)) return std::nullopt;
      return fail(entry_error("stat", shown, errno));
    }
    dir = std::move(next);
  }

  const std::string& name = parts.back();
  struct stat info {};
  // Describes a link itself and not its target, which is what lets the S_ISLNK test below see it.
  if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return fail(entry_error("stat", shown, errno));
  }
  if (S_ISLNK(info.st_mode)) return read_link_at(dir.get(), name, shown);
  if (S_ISDIR(info.st_mode)) return std::nullopt;
  // Non-blocking, so that a FIFO put in the file's place cannot hang the run.
  UniqueFd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // The entry was found just above, so a failure here is an error and not an absence, even if the
  // name has vanished or become a link since.
  if (!file) return fail(entry_error("read", shown, errno));
  std::string bytes;
  if (int error = read_fd_to_end(file.get(), static_cast<size_t>(info.st_size), bytes); error != 0)
    return fail(entry_error("read", shown, error));
  return bytes;
}

}  // namespace brackwell
