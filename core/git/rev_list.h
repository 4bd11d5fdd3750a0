#pragma once
// The answers of `git rev-list`, read without std::expected so that the
// fuzz build compiles it.

#include <set>
#include <string>

#include "core/git/cat_file.h"
#include "core/support/read_status.h"

namespace brackwell {

// Reads one full object id a line, each ended by "\n", until `wanted` is
// empty or the stream ends; every commit of `wanted` met on the way moves
// into `met`. Any other line fails.
ReadStatus read_rev_list_commits(BufferedReader& reader, std::set<std::string>& wanted,
                                 std::set<std::string>& met);

}  // namespace brackwell
