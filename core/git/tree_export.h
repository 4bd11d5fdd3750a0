#pragma once
// The files of a tree read through git's object store, never the working
// tree: listed with ls-tree, their contents read through one
// `git cat-file --batch` child, and written below a directory. The child
// writes its answers to an unnamed spool file while it reads the requests,
// so that neither process waits on the other once per object.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/git/cat_file.h"
#include "core/git/tree_listing.h"
#include "core/support/command_error.h"

namespace brackwell {

// The blobs of the tree with that id.
Result<std::vector<TreeBlob>> list_tree_blobs(const std::filesystem::path& root,
                                              std::string_view tree_id);

// Hands each blob's content to sink, in order; no child is started for none.
// The spool lives in spool_dir while it is open, without a name.
Result<void> stream_blobs(const std::filesystem::path& root, const std::vector<TreeBlob>& blobs,
                          const BlobSink& sink, const std::filesystem::path& spool_dir);

// Writes each blob of the tree at its path below export_root, as a plain file
// (modes are not applied; a link becomes a file holding its target), and
// gives the paths of the links, in listing order, for a reader that must
// not take such a file for what it stands in for.
Result<std::vector<std::string>> export_tree(const std::filesystem::path& root,
                                             std::string_view tree_id,
                                             const std::filesystem::path& export_root);

}  // namespace brackwell
