#pragma once
// The merge base's side of the couple gate: its configuration, and the
// owners its own committed index and registry name, read from git's
// objects (only brackwell.toml, the derived directory and the changed
// files' texts are written out, never the whole tree). A base whose
// committed index cannot be read is built from its tree instead; a base
// whose corpus does not compile has no owners to offer.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/gates/couple_check.h"
#include "core/gates/tree_links.h"
#include "core/git/change_set.h"
#include "core/git/scratch_dir.h"
#include "core/support/command_error.h"

namespace brackwell {

struct BaseLedger {
  Config config;                        // the merge base's; the defaults when it has none
  std::optional<PriorSnapshot> owners;  // none: no index there, or no corpus that compiles
  std::map<std::string, std::string, std::less<>> texts;  // the changed paths' base texts
  std::vector<TreeLink> links;
  std::optional<std::string> note;  // said in the report's text
};

Result<BaseLedger> read_base_ledger(const std::filesystem::path& root, std::string_view merge_base,
                                    const ScratchDir& scratch, const ChangeSet& changes);

// The lines of a changed path's base text, as views into `base.texts`;
// none when the base has no such file.
std::vector<std::string_view> base_text_lines(const BaseLedger& base, std::string_view path);

// The owners a tree's committed index and registry name; nothing when
// either cannot be read.
std::optional<PriorSnapshot> read_committed_owners(const Config& config,
                                                   const std::filesystem::path& tree);

// Every spec that owns a changed line at the base (its old-side ranges) or
// at the head (its new-side ranges), a deleted file whole at the base; a
// link's target and a submodule's commit count as couple counts them.
std::set<std::string> collect_change_owners(std::string_view specs_dir, const ChangeSet& changes,
                                            const BaseLedger& base,
                                            const std::optional<PriorSnapshot>& head,
                                            const std::vector<TreeLink>& head_links,
                                            const LiveTextReader& read_head_text);

}  // namespace brackwell
