#pragma once
// Writing below a directory without ever going through a link: each
// directory is entered through its parent's descriptor with O_NOFOLLOW, and
// a file is replaced by renaming a sibling temporary file over it.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "core/support/unique_fd.h"

namespace brackwell {

// The directory `name` below the one open at parent_fd; a link there fails (ELOOP).
UniqueFd open_dir_nofollow(int parent_fd, const char* name);

struct DirChain {
  UniqueFd fd;            // the last component, open
  int error = 0;          // errno of the failure, 0 on success
  size_t opened = 0;      // components entered before the failure
  bool creating = false;  // the failure was making the component, not entering it
};

// The components of a '/'-separated relative path, empty and "." ones dropped.
std::vector<std::string> path_components(std::string_view path);

// Enters each component below the directory open at base_fd, making a
// missing one first when `create` is set.
DirChain open_dir_chain(int base_fd, std::span<const std::string> components, bool create);

// Writes all of bytes to the descriptor; 0 or errno.
int write_all_fd(int fd, std::string_view bytes);

// Each entry of the directory open at dir_fd but "." and "..", from where
// its offset stands, with the type the listing gives (a DT_ value), in the
// order the file system gives them. False when nothing could be read; an
// error part way ends the listing with what was read. The names live in a
// buffer of the thread's, so `take` lists no directory itself.
bool read_dir_names(int dir_fd, const std::function<void(std::string_view, unsigned char)>& take);

// The names in the directory open at dir_fd but "." and "..", in the order
// the file system gives them; nothing when it cannot be listed.
std::optional<std::vector<std::string>> list_names_at(int dir_fd);

// Writes bytes to a temporary file beside `name` and renames it over the
// name: a reader never sees half a file, and a link at the name is replaced,
// not followed. 0 or errno; the temporary file stays behind only when the
// process is killed by a signal it cannot catch. With a mode, the new file gets exactly those
// permission bits (a rewritten script stays executable).
int replace_file_at(int dir_fd, const std::string& name, std::string_view bytes,
                    std::optional<mode_t> mode = std::nullopt);
// The same with the bytes written by `write` into the open temporary file
// (0 or errno), for a file too large to hold whole.
int replace_file_with(int dir_fd, const std::string& name, const std::function<int(int fd)>& write,
                      std::optional<mode_t> mode = std::nullopt);

// The temporary file replace_file_at writes as its nth, and the pid in a
// name of exactly that form (nothing for any other name).
std::string temp_file_name(pid_t pid, unsigned n);
std::optional<pid_t> temp_file_maker(std::string_view name);

// Removes the temporary files of replace_file_at ".brackwell-<pid>-<n>.tmp"
// that a killed run left in the directory open at dir_fd: those whose maker
// no longer runs. A live run's file is never touched: it is locked from just
// after it is made until it is renamed, and before that its pid names a live
// process. A writer calls it once for each directory it writes.
void remove_dead_temp_files(int dir_fd);
// The same among names already listed from it.
void remove_dead_temp_files(int dir_fd, const std::vector<std::string>& names);

}  // namespace brackwell
