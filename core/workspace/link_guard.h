#pragma once
// Refusing to read a repository through which a symbolic link leads outside
// it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/support/command_error.h"
#include "core/support/worker_pool.h"

namespace brackwell {

// The derived and state directories as written, every leading "./" and
// trailing "/" removed; an empty or "." entry is dropped.
std::vector<std::string> collect_link_guard_roots(const LayoutConfig& layout);

// Whether a link whose text is `text`, standing in the directory `place`
// (relative to its tree's root), leads out of that tree judged by the text
// alone: the text is absolute, or its ".." segments climb above the root
// ("." and empty segments count for nothing). Whether the target exists
// does not matter, and nothing on disk is looked at.
bool link_text_leads_out(std::string_view place, std::string_view text);

// A link that leads out of its tree: its path from the tree's root and its
// text as written.
struct LinkOut {
  std::string rel;
  std::string target;
};

// Follows rel (relative, raw bytes) down from root as the file system
// would, each link met expanded where it stands, and gives the first link
// that leads out: one whose text does (link_text_leads_out from the link's
// own place), or one whose ".." segments climb above root once the links
// before them are resolved. A link that stays inside, a dangling one whose
// text stays inside and a missing path give none, and so does a chain too
// long for the file system to follow.
std::optional<LinkOut> find_link_out(const std::filesystem::path& root, std::string_view rel);

// True when a link on the way from root to path (below root) leads out.
bool leads_outside(const std::filesystem::path& root, const std::filesystem::path& path);

// Refuses, with the walk's message below, the first link out on the way
// from root to rel (find_link_out). "." and empty segments of rel are
// skipped.
Result<void> refuse_escaping_link_on_path(const std::filesystem::path& root, std::string_view rel);

// The regular files below root that the glob pattern matches
// (glob_sorted_paths), less those a link leads outside the repository to:
// what lies there is not the repository's, so no hash takes it in.
std::vector<std::filesystem::path> glob_repository_files(const std::filesystem::path& root,
                                                         std::string_view pattern);

// Whether a reader that refuses links out walks the repository for them, or
// stands on a walk the same run has just made (refuse_escaping_links with
// the same configuration and root passed), which would answer the same.
enum class LinkWalk : uint8_t { Walk, Walked };

// Walks the repository without following links and refuses the first link
// that leads out of it (find_link_out). The derived and state
// directories are never entered, but a link at them or at one of their
// ancestors is judged whatever its name.
// The directories of one depth are listed side by side on the pool.
Result<void> refuse_escaping_links(const Config& config, const std::filesystem::path& root);
Result<void> refuse_escaping_links(const Config& config, const std::filesystem::path& root,
                                   WorkerPool& pool);

// Where a walk stops beyond git's own directory and the exclusions: with
// `nested_repositories`, at a repository of its own below the root, as git's
// walk does: a directory holding `.git` (of any type), or a gitlink path.
struct LinkWalkStops {
  bool nested_repositories = false;
  std::vector<std::string> gitlinks;  // repository-relative
};
Result<void> refuse_escaping_links(const Config& config, const std::filesystem::path& root,
                                   WorkerPool& pool, const LinkWalkStops& stops);

// The same judgement for a reader that goes straight to the derived tree
// without walking the repository: a link out on the way from the root down
// to the derived directory, the directory itself included, is refused with
// the walk's message.
Result<void> refuse_escaping_derived_dir(const Config& config, const std::filesystem::path& root);

// <root>/<derived_dir>/<below> for a reader of the committed files there
// (`below` "/"-separated): a link out on the way to the derived directory
// is refused as above, and a link of any kind from the root down to the
// path itself (the derived directory and its ancestors included) with
// refuse_linked_entry, as the writers refuse it: the derived tree holds
// only what brackwell writes. A derived_dir naming the root is a config
// error.
Result<std::filesystem::path> committed_derived_path(const Config& config,
                                                     const std::filesystem::path& root,
                                                     std::string_view below);

}  // namespace brackwell
