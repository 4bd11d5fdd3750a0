#pragma once
// What the compaction read, so that the apply never writes over what
// changed since: each file's state and digest as the rewrite took it, and the
// entries of each directory the apply moves out of or removes. Filled
// wherever a pass reads a file the result writes, replaces or removes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/support/file_stamp.h"

namespace brackwell {

struct FileRead {
  // Taken before the bytes were read; absent when the reader could not say,
  // and then the bytes alone tell.
  std::optional<FileStamp> stamp;
  std::string digest;  // SHA-256 hex of the bytes the rewrite worked from
};

// One entry below a directory: its path relative to that directory, its
// type, and for a file its stamp.
struct DirEntryRead {
  std::string path;
  char type = 'f';  // 'f' file, 'd' directory, 'l' link, 'o' other
  FileStamp stamp;

  bool operator==(const DirEntryRead&) const = default;
};

struct ReadRecord {
  std::map<std::string, FileRead, std::less<>> files;  // by repository path
  // By repository path: every entry below a removed directory, and the
  // files directly in a directory whose files move out.
  std::map<std::string, std::vector<DirEntryRead>, std::less<>> dirs;
};

// The file's stamp now, without following a link; nothing when it is not
// a regular file there.
std::optional<FileStamp> lstat_stamp(int dir_fd, const std::string& name);
// lstat of a path, then the reader's bytes: the record of one read.
FileRead note_file_read(const std::optional<FileStamp>& before, std::string_view bytes);

// The entries of the directory open at dir_fd, sorted: every one below it
// when `deep`, else only the regular files directly in it.
std::vector<DirEntryRead> list_dir_entries(int dir_fd, bool deep);

}  // namespace brackwell
