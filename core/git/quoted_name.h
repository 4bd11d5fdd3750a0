#pragma once
// git's C-style quoting of a path name (what `git diff` and
// `git diff --name-only` print for a name with unusual bytes unless
// core.quotepath is off), read without std::expected so that the fuzz
// build compiles it.

#include <optional>
#include <string>
#include <string_view>

namespace brackwell {

// The name inside the quotes with git's escapes undone (\a \b \t \n \v \f
// \r \" \\ and three octal digits), or nothing when the text is not one
// well-formed quoted name.
std::optional<std::string> unquote_c_style(std::string_view text);

}  // namespace brackwell
