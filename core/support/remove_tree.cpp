/*
 * Removes a directory tree depth first: each directory is emptied through its own descriptor, then
 * removed by name from its parent. A failure on one entry does not stop the others; it only turns
 * the result false.
 */
#include "core/support/remove_tree.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/dir_fd.h"

namespace brackwell {
namespace {

// Empties the directory open at dir_fd; every entry is reached through its
// parent's descriptor, so a link swapped in mid-way is unlinked, not entered.
bool remove_entries(int dir_fd) {
  std::optional<std::vector<std::string>> names = list_names_at(dir_fd);
  if (!names) return false;
  bool all = true;
  for (const std::string& name : *names) {
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) continue;
    // These errors may mean a directory; EPERM can also come from a file that may not be removed,
    // which O_DIRECTORY then refuses to open. An entry already gone (ENOENT) counts as removed.
    if (errno != EISDIR && errno != EPERM) {
      all = all && errno == ENOENT;
      continue;
    }
    int sub = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      all = false;
      continue;
    }
    bool emptied = remove_entries(sub);
    ::close(sub);
    // `all` stands last so that an earlier failure does not skip this removal.
    all = emptied && ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0 && all;
  }
  return all;
}

}  // namespace

bool remove_tree(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool emptied = remove_entries(fd);
  ::close(fd);
  return emptied && ::rmdir(path.c_str()) == 0;
}

// dir_fd stays open; closing it is left to the caller.
bool remove_tree_at(int parent_fd, const std::string& name, int dir_fd) {
  return remove_entries(dir_fd) && ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace brackwell
