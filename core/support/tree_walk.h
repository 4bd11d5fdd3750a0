#pragma once
// The one walk over a directory tree that every listing of the repository
// uses: links, loops and what is left out are decided here, each walk giving
// only its own rules. Directories of one depth are listed side by side on
// the pool; what the walk takes comes back depth first in the order asked, so
// the answer does not depend on the thread count.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/dir_entries.h"
#include "core/support/worker_pool.h"

namespace brackwell {

enum class LinkMode : uint8_t {
  // A link is an entry of its own (type Link), never followed.
  Entry,
  // A link is what it points at: a directory is walked, unless it is one
  // already open on the way down (a link round a loop); anything else,
  // a dangling link included, is a file (type Other).
  Follow,
};

struct WalkEntry {
  std::string path;  // the walk's directory, "/" and the raw names
  std::string rel;   // the base's relative form, "/" and the names as text
  EntryType type = EntryType::Other;
  // The last component of rel.
  std::string_view name() const;
};

enum class WalkStep : uint8_t { Skip, Enter, Take };

// The walk order within one directory.
enum class WalkOrder : uint8_t {
  ByName,      // every entry by name, a directory's contents where it stands
  TakenFirst,  // the entries taken, by name, then the directories by name
};

struct WalkRules {
  LinkMode links = LinkMode::Entry;
  // Skip leaves the entry out with everything below it; Enter walks a
  // directory (and leaves out anything else); Take gives the entry back.
  // Called from the pool's threads.
  std::function<WalkStep(const WalkEntry&)> step;
  WalkOrder order = WalkOrder::ByName;
  // Only the first entry taken in walk order is wanted: directories after
  // it are never listed.
  bool first_only = false;
  // The step would skip every file (neither a directory nor a link): those
  // are left out unseen, without their paths being made.
  bool skip_files = false;
};

// The entries taken below `dir`, whose relative form is `rel`. A directory
// that cannot be listed, and an entry whose type cannot be read, drop out.
std::vector<WalkEntry> walk_tree(std::string dir, std::string rel, const WalkRules& rules,
                                 WorkerPool& pool);

}  // namespace brackwell
