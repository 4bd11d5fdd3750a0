#pragma once
// Which kinds of governance a change to one path touches, judged under the
// merge base's rules: the configuration handed in is the merge base's, the
// bypass test uses the merge base's index, and a spec document's content is
// analysed at both revisions. Everything but the path's two contents comes
// from structures the caller builds once per report.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/gates/delta_records.h"
#include "core/gates/spec_change.h"
#include "core/records/index_records.h"
#include "core/support/command_error.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {

// One revision as the classifier sees it.
struct DeltaSide {
  const std::filesystem::path& root;  // the revision's tree on disk
  const CodebaseIndex& index;
  const SupersessionMap& supersession;
};

// Repository-relative paths that `[index] extra_hashed_inputs` match at either revision.
using PolicyPaths = std::set<std::string, std::less<>>;
// Spec id to the anchors of the sections that proven relocations moved out of it.
using RelocatedSections = std::map<std::string, std::set<std::string>, std::less<>>;

// The path lies below the directory setting (trailing '/' and one leading
// "./" dropped from the setting); the directory itself and a sibling whose
// name extends the setting's are not inside it, and an empty setting holds
// nothing. The path is compared as it stands.
bool directory_contains(std::string_view setting, std::string_view path);

// True for bytes that are not UTF-8 or that the configuration reader
// refuses; an absent file is readable.
bool config_text_unreadable(const std::optional<std::string>& bytes);

// A changed path's content at both revisions, a spec document's parsed too;
// or why an entry could not be read.
struct ChangedContents {
  std::optional<CommandError> failure;
  SpecDocumentSides sides;
};

// Reads the path in both trees (the path as classify_changed_path takes it).
ChangedContents read_changed_contents(const Config& config, const std::filesystem::path& base_root,
                                      const std::filesystem::path& head_root,
                                      std::string_view path);

// The path must be repository-relative without "." or ".." components.
// Fails only when an entry cannot be read or the spec document analysis fails.
Result<DeltaChange> classify_changed_path(const Config& config, const DeltaSide& base,
                                          const DeltaSide& head, const PolicyPaths& policy_paths,
                                          const RelocatedSections& relocated,
                                          std::string_view path);
// The same with the path's contents already read from base.root and head.root.
Result<DeltaChange> classify_changed_path(const Config& config, const DeltaSide& base,
                                          const DeltaSide& head, const PolicyPaths& policy_paths,
                                          const RelocatedSections& relocated, std::string_view path,
                                          const ChangedContents& contents);

}  // namespace brackwell
