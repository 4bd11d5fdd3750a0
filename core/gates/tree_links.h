#pragma once
// The symbolic links of a revision's tree. The index reads a file through a
// link as the file at the link's path, so a claim on that path owns the
// lines of the file the link leads to, and an edit there changes the claim.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/tree_listing.h"
#include "core/support/command_error.h"

namespace brackwell {

// A link of a tree, its target resolved within the repository.
struct TreeLink {
  std::string path;
  std::string target;
  bool operator==(const TreeLink&) const = default;
};

// The repository path a link's text leads to from the link at `path`;
// nothing for an absolute target or one that leaves the repository.
std::optional<std::string> resolve_link_target(std::string_view path, std::string_view text);

// The paths through which the index may have read `path`: every link that
// leads to the path or to a directory above it, with the rest of the path
// after it. Chains of links are followed a few steps.
std::vector<std::string> link_aliases(const std::vector<TreeLink>& links, std::string_view path);

// The links among a listing's blobs, their texts read through one git child.
Result<std::vector<TreeLink>> read_listing_links(const std::filesystem::path& root,
                                                 const std::vector<TreeBlob>& blobs,
                                                 const std::filesystem::path& spool_dir);

// The links of a revision's tree; a tree git cannot list is a history error.
Result<std::vector<TreeLink>> read_revision_links(const std::filesystem::path& root,
                                                  std::string_view revision,
                                                  const std::filesystem::path& spool_dir);

// The links the working tree holds now at the paths of HEAD's tree and at
// the changed paths: an uncommitted change can point a link elsewhere, and
// the index of the working tree reads it there.
Result<std::vector<TreeLink>> read_worktree_links(const std::filesystem::path& root,
                                                  const std::vector<std::string>& changed_paths);

}  // namespace brackwell
