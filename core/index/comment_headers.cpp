/*
 * Scans the top lines of a source text for a spec header, strips the comment sign, and looks the
 * named spec up among the known ids.
 */
#include "core/index/comment_headers.h"

#include "core/support/text.h"

namespace brackwell {

std::optional<std::string_view> parse_spec_header_line(std::string_view line) {
  line = trim_white_space_start(line);
  if (line.starts_with("//")) {
    line.remove_prefix(2);
  } else if (line.starts_with('#')) {
    // A single sign is removed, so "## Spec: core" still starts with "#" and is no header.
    line.remove_prefix(1);
  }
  line = trim_white_space_start(line);
  constexpr std::string_view kMarker = "Spec:";
  if (!line.starts_with(kMarker)) return std::nullopt;
  return trim_white_space(line.substr(kMarker.size()));
}

// For example "specs/core/spec.md" becomes "specs/core" and then "core", which must be in the set.
std::optional<std::string> resolve_header_spec(std::string_view reference, const SpecIdSet& ids) {
  if (reference.ends_with("/spec.md")) reference.remove_suffix(std::string_view("/spec.md").size());
  if (size_t slash = reference.rfind('/'); slash != std::string_view::npos)
    reference.remove_prefix(slash + 1);
  auto found = ids.find(reference);
  if (found == ids.end()) return std::nullopt;
  return *found;
}

std::optional<std::string> scan_comment_header(std::string_view text, const SpecIdSet& ids) {
  for (size_t line = 0; line < kHeaderWindowLines && !text.empty(); ++line) {
    size_t end = text.find('\n');
    std::string_view current = text.substr(0, end);
    // A last line without a newline empties the text, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (current.ends_with('\r')) current.remove_suffix(1);
    if (auto value = parse_spec_header_line(current)) return resolve_header_spec(*value, ids);
  }
  return std::nullopt;
}

}  // namespace brackwell
