#pragma once
// This process's children as the system lists them, with the ones that came
// back to it as a child subreaper when their own parents ended.

#include <vector>

#include <sys/types.h>

namespace brackwell {

struct ListedChild {
  pid_t pid = -1;
  bool leads_group = false;  // its process group is its own
  bool exited = false;       // a zombie, waiting to be reaped
};

// Read from /proc; empty where it is not mounted.
std::vector<ListedChild> list_children();

}  // namespace brackwell
