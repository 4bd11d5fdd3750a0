#pragma once
// The plans of a corpus: each spec's verification block, or the block of the
// spec that took it over through `amends_verification`, followed along
// chains; a cycle falls back to the spec's own block.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/gates/verification_blocks.h"
#include "core/support/command_error.h"

namespace brackwell {

// Spec directory name to the text of its spec.md, bytewise by name.
using SpecTexts = std::map<std::string, std::string>;
// An `amends_verification` entry, as written, to the directory name of the
// first live (draft or approved) spec in name order that lists it.
using AcceptanceRedirects = std::map<std::string, std::string, std::less<>>;

// Specs whose frontmatter does not parse contribute nothing.
AcceptanceRedirects collect_acceptance_redirects(const SpecTexts& texts);

// The spec whose block stands for spec_id at the end of the chain; none for
// its own block or a cycle.
std::optional<std::string> resolve_acceptance_source(const AcceptanceRedirects& redirects,
                                                     std::string_view spec_id);

enum class MissingSpecsDir : uint8_t { Fails, ListsNothing };

// The spec directories of root's specs directory (list_spec_dirs), none of
// them read through a link: the specs directory, an entry of it or its
// spec.md that is, or lies under, a link leading outside root is refused
// with the link guard's message, whether what it names exists or not. A specs directory that is no
// directory fails as list_spec_dirs does, or lists nothing.
Result<std::vector<std::string>> list_spec_dirs_inside(const std::filesystem::path& root,
                                                       std::string_view specs_dir,
                                                       MissingSpecsDir missing);

// One plan for each spec, keyed by directory name.
std::map<std::string, VerificationPlan> collect_spec_plan(const SpecTexts& texts);

// The plan of the spec that reference (a full id or a bare ordinal) names in
// the working tree's specs directory, listed by list_spec_dirs_inside; an
// unreadable spec.md of another spec only takes no part in the redirects.
Result<VerificationPlan> load_spec_verifications(const Config& config,
                                                 const std::filesystem::path& root,
                                                 std::string_view reference);

}  // namespace brackwell
