/*
 * Lists a directory as sorted names with types. try_read_dir_entries opens the directory and takes
 * each name from read_dir_names, and entry_type turns the listing's type byte into an EntryType,
 * asking the file system only when the byte says unknown. read_dir_entries turns a failed open
 * into an empty list.
 */
#include "core/support/dir_entries.h"

#include <algorithm>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/support/dir_fd.h"
#include "core/support/unique_fd.h"

namespace brackwell {

std::vector<DirEntry> read_dir_entries(const std::string& dir) {
  return try_read_dir_entries(dir).value_or(std::vector<DirEntry>{});
}

namespace {

// The entry's type, or nothing when it is gone before its status is read.
std::optional<EntryType> entry_type(const std::string& dir, const std::string& name,
                                    unsigned char d_type) {
  switch (d_type) {
    case DT_LNK:
      return EntryType::Link;
    case DT_DIR:
      return EntryType::Directory;
    case DT_UNKNOWN: {
      struct stat st;
      // An empty dir stands for the working directory; joining it with a slash would look the name
      // up in the root instead.
      std::string path = dir.empty() ? name : dir + "/" + name;
      // lstat looks at the link itself, so a link to a directory is a Link here just as it is
      // under DT_LNK.
      if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
      return S_ISLNK(st.st_mode)   ? EntryType::Link
             : S_ISDIR(st.st_mode) ? EntryType::Directory
                                   : EntryType::Other;
    }
    default:
      return EntryType::Other;
  }
}

}  // namespace

std::optional<std::vector<DirEntry>> try_read_dir_entries(const std::string& dir) {
  UniqueFd fd(
      ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::vector<DirEntry> out;
  // A listing that fails part way keeps what it read, as a stream does.
  read_dir_names(fd.get(), [&](std::string_view raw, unsigned char d_type) {
    // The view points into the listing's buffer, which the next batch overwrites, so the name is
    // copied now.
    std::string name(raw);
    if (auto type = entry_type(dir, name, d_type)) out.push_back({std::move(name), *type});
  });
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

bool names_regular_file(const std::string& path) {
  struct stat st;
  // A failed stat, such as on a dangling link, answers false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace brackwell
