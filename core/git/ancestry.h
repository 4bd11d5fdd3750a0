#pragma once
// Whether commits are ancestors of a head, asked for any number of commits
// with at most ten git children: each answer is the one
// `git merge-base --is-ancestor <commit> <head>` gives.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

// The object id each name resolves to, in order, from one
// `git cat-file --batch-check`: resolved as any revision is (a ref of that
// name first, then an unambiguous id prefix). Nothing for a name git finds
// missing or ambiguous, and for an empty one or one holding a line break,
// which a batch line cannot carry.
Result<std::vector<std::optional<std::string>>> resolve_object_names(
    const std::filesystem::path& root, const std::vector<std::string>& names);

// For each name, whether the commit it names is head or one of head's
// ancestors; a name that names no commit has no entry, and a head that
// names no commit git can read fails. The names are resolved as above and peeled
// through tags; a few are then asked of merge-base one by one, more are
// answered by one walk of head's history that stops once every commit has
// been met. A history git cannot read through fails with git's message,
// never as an answer.
Result<std::map<std::string, bool>> find_ancestors(const std::filesystem::path& root,
                                                   const std::set<std::string>& names,
                                                   std::string_view head);

}  // namespace brackwell
