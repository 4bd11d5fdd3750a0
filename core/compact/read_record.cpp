/*
 * Pairs a file's stamp with the SHA-256 of its bytes, and lists a directory's entries in a fixed
 * order. Lookups go through an open directory descriptor and do not follow a link in the last
 * place, so a link is recorded as a link.
 */
#include "core/compact/read_record.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "core/support/dir_fd.h"
#include "core/support/hash.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace {

void list_into(int dir_fd, const std::string& prefix, bool deep, std::vector<DirEntryRead>& out,
               int depth) {
  std::optional<std::vector<std::string>> names = list_names_at(dir_fd);
  if (!names) return;
  for (const std::string& name : *names) {
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirEntryRead entry;
    entry.path = prefix + name;
    entry.type = S_ISREG(st.st_mode)   ? 'f'
                 : S_ISDIR(st.st_mode) ? 'd'
                 : S_ISLNK(st.st_mode) ? 'l'
                                       : 'o';
    if (!deep && entry.type != 'f') continue;
    // Other entries keep the default stamp, so comparing two listings judges them by path and type
    // alone.
    if (entry.type == 'f') entry.stamp = file_stamp_of(st);
    out.push_back(entry);
    // The caller's directory is depth 0. A directory found at depth 64 is listed but not entered,
    // which bounds the recursion and the descriptors held open.
    if (deep && entry.type == 'd' && depth < 64) {
      UniqueFd sub = open_dir_nofollow(dir_fd, name.c_str());
      if (sub) list_into(sub.get(), entry.path + "/", deep, out, depth + 1);
    }
  }
}

}  // namespace

std::optional<FileStamp> lstat_stamp(int dir_fd, const std::string& name) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return file_stamp_of(st);
}

FileRead note_file_read(const std::optional<FileStamp>& before, std::string_view bytes) {
  return {before, sha256_hex(bytes)};
}

std::vector<DirEntryRead> list_dir_entries(int dir_fd, bool deep) {
  std::vector<DirEntryRead> out;
  list_into(dir_fd, "", deep, out, 0);
  // The system lists names in no fixed order; sorting lets two listings be compared element by
  // element.
  std::sort(out.begin(), out.end(),
            [](const DirEntryRead& a, const DirEntryRead& b) { return a.path < b.path; });
  return out;
}

}  // namespace brackwell
