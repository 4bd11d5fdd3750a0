#pragma once
// Declared section moves proven against the merge base: a spec of the head
// that says it received a section from another spec must hold, under the
// receiving anchor, the text that the source spec held at the merge base.
// Only moves whose receiving or source document the change touches are
// examined.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/spec_record.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

struct DeltaRelocation {
  std::string spec;       // the receiving spec
  std::string from_spec;  // the source spec
  std::string from;       // the section's anchor in the source
  std::string to;         // its anchor in the receiving spec
  bool proven = false;    // exactly when reason is absent
  std::optional<std::string> reason;
  bool operator==(const DeltaRelocation&) const = default;
};

// `reason` only when present.
Json serialize_delta_relocation(const DeltaRelocation& relocation);

// The body of "{specs_dir}/{id}/spec.md" in a written tree (the whole text
// when it has no frontmatter block); nothing when the entry holds no bytes
// or they are not UTF-8.
Result<std::optional<std::string>> read_spec_body_at(const std::filesystem::path& root,
                                                     std::string_view specs_dir,
                                                     std::string_view spec_id);

// Sorted by spec, source spec and source anchor, declaration order kept
// among equals. A tree entry that cannot be read fails the whole check.
Result<std::vector<DeltaRelocation>> check_relocations_at_merge_base(
    std::string_view specs_dir, const std::filesystem::path& base_root,
    const std::filesystem::path& head_root, const std::vector<SpecRecord>& head_records,
    const std::set<std::string>& changed_paths);

}  // namespace brackwell
