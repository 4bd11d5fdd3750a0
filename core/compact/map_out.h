#pragma once
// Where `compact` writes the corpus map, and the places it never writes it:
// git's own directory, the corpus, the derived tree, a file the compaction
// itself changes, a link, and a file that is not an earlier map.

#include <filesystem>
#include <string>

#include "core/compact/result.h"
#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell {

struct MapLocation {
  // The map's path below the root when it lands in the repository, however
  // --map-out spelled it; empty when it lands outside, at `outside`.
  std::string relative;
  std::filesystem::path outside;
};

// Follows --map-out as the system would (a relative one from the root),
// link by link, without writing. Refused when it goes through or ends at a
// link in the repository, ends at any link, names the root itself, or, given
// relative, leads out of the repository.
Result<MapLocation> locate_map_out(const std::filesystem::path& root,
                                   const std::filesystem::path& map_out);

// locate_map_out, then the refusals of a map path that would overwrite what
// is not a map, each a refused error naming --map-out as given.
Result<MapLocation> check_map_out(const std::filesystem::path& root, const LayoutConfig& layout,
                                  const CompactionResult& result,
                                  const std::filesystem::path& map_out);

}  // namespace brackwell
