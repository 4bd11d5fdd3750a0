#pragma once
// The `Spec:` comment header by which a source file names the spec it
// implements, within the first lines of the file.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace brackwell {

// Lines of a file that may carry its header.
inline constexpr size_t kHeaderWindowLines = 16;

using SpecIdSet = std::set<std::string, std::less<>>;

// The value of a `Spec:` line, behind an optional "//" or "#" and white
// space; trimmed at both ends. Nothing when the line is no header.
std::optional<std::string_view> parse_spec_header_line(std::string_view line);

// One trailing "/spec.md" dropped, then the text after the last '/', when it
// is exactly one of the ids; no ordinal matching.
std::optional<std::string> resolve_header_spec(std::string_view reference, const SpecIdSet& ids);

// The first header line of the window decides: the id it resolves to, or
// nothing when it names no known spec (later lines are not looked at).
std::optional<std::string> scan_comment_header(std::string_view text, const SpecIdSet& ids);

}  // namespace brackwell
