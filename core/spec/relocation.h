#pragma once
// Proving that a section moved without a change of wording: texts compared in
// a canonical form that ignores white space at line ends, runs of blank lines,
// section numbers in headings and, where asked, heading levels.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace brackwell {

// Lines joined by "\n" without a final break: no line ends in white space, no
// blank line at either end or next to another.
std::string relevel_section(std::string_view text, bool keep_levels);

// The content digest of a section's canonical body: its heading line dropped,
// every inner heading at level 1 without its number.
std::string relocation_digest(std::string_view section_text);
// Of the first section with this anchor, or nothing when none has it.
std::optional<std::string> relocated_section_digest(std::string_view markdown,
                                                    std::string_view anchor);

// Whether `later` is `earlier` without the first section of each anchor, up to
// layout. False for an empty set or an anchor that names no section.
bool matches_without_relocated_sections(std::string_view earlier, std::string_view later,
                                        const std::set<std::string>& anchors);

}  // namespace brackwell
