#include "core/support/dir_entries.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace brackwell {

std::vector<DirEntry> read_dir_entries(const std::string& dir) {
  return try_read_dir_entries(dir).value_or(std::vector<DirEntry>{});
}

std::optional<std::vector<DirEntry>> try_read_dir_entries(const std::string& dir) {
  std::vector<DirEntry> out;
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!stream) return std::nullopt;
  while (dirent* entry = ::readdir(stream)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryType type = EntryType::Other;
    switch (entry->d_type) {
      case DT_LNK:
        type = EntryType::Link;
        break;
      case DT_DIR:
        type = EntryType::Directory;
        break;
      case DT_UNKNOWN: {
        struct stat st;
        std::string path = dir.empty() ? name : dir + "/" + name;
        if (::lstat(path.c_str(), &st) != 0) continue;
        type = S_ISLNK(st.st_mode)   ? EntryType::Link
               : S_ISDIR(st.st_mode) ? EntryType::Directory
                                     : EntryType::Other;
        break;
      }
      default:
        break;
    }
    out.push_back({std::move(name), type});
  }
  ::closedir(stream);
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

bool names_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace brackwell
