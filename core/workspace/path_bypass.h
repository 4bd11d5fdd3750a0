#pragma once
// Which changed paths the gates judge at all: the path pattern test, and the
// bypass test of the built-in floor and `[coupling] bypass_prefixes`.

#include <string_view>

#include "core/config/config.h"
#include "core/records/index_records.h"

namespace brackwell {

// The path is the pattern or lies below it; a pattern ending in '/' names
// only what lies below it.
bool match_path_pattern(std::string_view pattern, std::string_view path);

// One bypass pattern: "**/" and a rest matches the rest at any depth, a
// pattern ending in '/' everything below it, any other the path itself (or
// it followed by one '/').
bool match_bypass_pattern(std::string_view pattern, std::string_view path);

// The state and derived directories are always bypassed; otherwise a path
// that an owning unit of the index covers never is; otherwise the floor and
// the configured list decide.
bool is_bypassed_path(const Config& config, const CodebaseIndex& index, std::string_view path);

}  // namespace brackwell
