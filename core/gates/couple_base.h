#pragma once
// The merge base's side of the couple gate: its configuration, and the
// owners its own tree gives under that configuration, computed on every
// run. What the base committed of its index and registry is never read for
// them: a base can be stale, or hold what a push that skipped CI left. A
// base spec whose fields are in error still owns what its claims name; a
// base with no spec has no owners (the change that adopts the tool).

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
  std::optional<PriorSnapshot> owners;  // none: the base has no spec
  std::map<std::string, std::string, std::less<>> texts;  // the changed paths' base texts
  std::vector<TreeLink> links;
};

// `head_tree`, when given, holds the head's files and equals the base
// outside `changes`; the files the change leaves alone are taken from it.
Result<BaseLedger> read_base_ledger(const std::filesystem::path& root, std::string_view merge_base,
                                    const ScratchDir& scratch, const ChangeSet& changes,
                                    const std::filesystem::path* head_tree = nullptr);

// The lines of a changed path's base text, as views into `base.texts`;
// none when the base has no such file.
std::vector<std::string_view> base_text_lines(const BaseLedger& base, std::string_view path);

// The lines of a changed path's base text, as views into `base.texts`;
// none when the base has no such file.
std::vector<std::string_view> base_text_lines(const BaseLedger& base, std::string_view path);

// The owners a written-out tree gives under config: its index built from
// its claim corpus (read_claim_corpus), whatever its corpus's other errors.
Result<PriorSnapshot> build_tree_owners(const Config& config, const std::filesystem::path& tree);

// The owners a head tree's committed index and registry name (proven fresh
// by the caller where it matters); nothing when either cannot be read.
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
