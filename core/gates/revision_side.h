#pragma once
// One revision of the repository read as a repository of its own: its tree
// written below a run's scratch directory through a private index (the
// user's index and working tree are never read or changed), its own
// brackwell.toml, its compiled corpus and its computed index. The scratch
// directory belongs to the caller and takes everything written here with it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/compile/compiler.h"
#include "core/config/config.h"
#include "core/git/scratch_dir.h"
#include "core/index/index_build.h"
#include "core/support/command_error.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

// Writes the revision's tree into scratch/label through the private index
// file scratch/"{label}.index"; io "create {}: {}" when the directory cannot
// be made, else the git front's failure.
Result<std::filesystem::path> materialise_revision_tree(const std::filesystem::path& root,
                                                        const ScratchDir& scratch,
                                                        std::string_view label,
                                                        std::string_view revision);

// The submodules of a tree materialise_revision_tree wrote: the index it
// checks out from holds files and submodules' commits only, and a commit is
// written as an empty directory, so every empty directory is one.
std::vector<std::string> list_written_submodules(const std::filesystem::path& tree);

// Refused when the tree's brackwell.toml is a symbolic link: a revision's
// policy is that file itself, or an edit of the file it points to would
// change the policy unseen. `revision` names the tree in the message.
Result<void> refuse_linked_config(const std::filesystem::path& tree, std::string_view revision);

// The tree's brackwell.toml, read as the repository's own is; the built-in
// defaults when the tree has none. A link is refused as above.
Result<Config> read_snapshot_config(const std::filesystem::path& tree, std::string_view revision);

struct RevisionSide {
  CompiledCorpus corpus;
  IndexBuildOutput index;
  SupersessionMap supersession;  // of the compiled records
};

enum class CorpusGate : uint8_t {
  RequireValid,  // a corpus that fails validation is a validation error; nothing is indexed
  AcceptAny,
};

// Compiles the tree's corpus and computes its index under config.
Result<RevisionSide> build_revision_side(const Config& config, const std::filesystem::path& tree,
                                         CorpusGate gate);

}  // namespace brackwell
