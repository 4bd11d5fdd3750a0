#pragma once
// Which object a revision names, and where two revisions meet.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

enum class ObjectKind { Commit, Tree };

// The full id of the commit (or that commit's tree) the revision names; a tag
// or branch name gives the commit it points to. A revision git cannot
// resolve, one naming another kind of object, and an empty answer all fail
// with io "git: '{rev}' does not name a {kind}".
Result<std::string> resolve_object(const std::filesystem::path& root, std::string_view rev,
                                   ObjectKind kind);
// resolve_object for a commit.
Result<std::string> resolve_commit(const std::filesystem::path& root, std::string_view rev);

// The object id the revision names, whatever its kind; a failure carries git's message.
Result<std::string> resolve_revision(const std::filesystem::path& root, std::string_view rev);

// The merge-base commit of a and b.
Result<std::string> find_merge_base(const std::filesystem::path& root, std::string_view a,
                                    std::string_view b);

}  // namespace brackwell
