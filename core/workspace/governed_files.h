#pragma once
// The files and links below one directory of the repository, found without
// following links: what a claimed directory stands for when its content is
// hashed.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config.h"

namespace brackwell {

struct GovernedEntry {
  std::filesystem::path path;  // the directory joined with the names below it
  bool is_link = false;
  std::string target;  // a link's target, U+FFFD for bytes that are not UTF-8; empty if unreadable
};

// Depth first, each directory's entries bytewise by name, which is the order
// of their paths compared component by component. Skipped: entries with a
// component (below the root) among `exclusions`, entries in the state
// directory, and what cannot be examined or listed.
std::vector<GovernedEntry> collect_governed_files(const std::filesystem::path& dir,
                                                  const std::filesystem::path& root,
                                                  const std::vector<std::string>& exclusions,
                                                  const LayoutConfig& layout);

// The directories at or below `dir` with no entry that counts, an entry not
// counting when a component (below the root) is among `exclusions` or it
// lies in the state or the derived directory. Counted subdirectories that
// are not links are examined alike; one that cannot be listed is neither
// reported nor entered.
std::vector<std::filesystem::path> collect_empty_directories(
    const std::filesystem::path& dir, const std::filesystem::path& root,
    const std::vector<std::string>& exclusions, const LayoutConfig& layout);

}  // namespace brackwell
