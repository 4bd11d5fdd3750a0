/*
 * Finds the calling process's direct children by scanning /proc and reading the stat record of
 * each numbered entry. An entry whose record cannot be opened or parsed, such as a process that
 * has gone since it was listed, is left out, so the result is a snapshot.
 */
#include "core/support/child_list.h"

#include <charconv>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/support/unique_fd.h"

namespace brackwell {
namespace {

// On success the text is left just past the number, so successive calls read successive fields.
bool read_number(std::string_view& text, long& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// "PID (COMM) STATE PPID PGRP ...": the name may hold anything, ")" too, so
// the fields are read after the last ")".
bool read_stat(int proc_fd, const char* name, pid_t parent, ListedChild& child) {
  UniqueFd stat(::openat(proc_fd, (std::string(name) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!stat) return false;
  char buffer[1024];
  ssize_t got = ::read(stat.get(), buffer, sizeof buffer);
  if (got <= 0) return false;
  std::string_view text(buffer, static_cast<size_t>(got));
  size_t close = text.rfind(')');
  // In "7 (a) S 1 7" the ')' is at 4, the state at 6, and the numbers are read from 7 on: parent
  // 1, group 7, hence a group leader.
  if (close == std::string_view::npos || close + 3 > text.size()) return false;
  const char state = text[close + 2];
  text.remove_prefix(close + 3);
  long ppid = 0, pgrp = 0;
  if (!read_number(text, ppid) || !read_number(text, pgrp) || ppid != parent) return false;
  long pid = 0;
  std::string_view pid_text(name);
  if (!read_number(pid_text, pid)) return false;
  child = {static_cast<pid_t>(pid), pgrp == pid, state == 'Z' || state == 'X'};
  return true;
}

}  // namespace

std::vector<ListedChild> list_children() {
  std::vector<ListedChild> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return children;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    // Process directories are named by number; this passes over "self", "." and the like.
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    ListedChild child;
    if (read_stat(::dirfd(proc), entry->d_name, self, child)) children.push_back(child);
  }
  ::closedir(proc);
  return children;
}

}  // namespace brackwell
