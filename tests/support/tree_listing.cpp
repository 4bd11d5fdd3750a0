/*
 * Walks a directory tree into a map sorted by name, so that two snapshots can be compared with ==.
 */
#include "tests/support/tree_listing.h"

#include <fstream>
#include <sstream>

namespace brackwell::testing {
namespace fs = std::filesystem;

std::map<std::string, std::string> tree_listing(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  if (!fs::exists(fs::symlink_status(dir))) return entries;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), dir).generic_string();
    // Links are tested first because is_directory() follows them and would take a link to a
    // directory for the directory.
    if (it->is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      // The slash keeps an empty directory apart from an empty file.
      entries[name + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      entries[name] = bytes.str();
    }
  }
  return entries;
}

}  // namespace brackwell::testing
