/*
 * Scans the upper lines of a source text for spec headers that fail to claim it, and merges the
 * findings of many files into one sorted list. The scan carries one piece of state from line to
 * line: whether an unknown spec has already closed the header window. A header that resolves
 * inside the window ends the scan at once.
 */
#include "core/index/near_miss_headers.h"

#include <algorithm>
#include <tuple>

#include "core/support/text.h"

namespace brackwell {

namespace {

// The value of a "//! Spec:" line, which the header rule does not accept.
std::optional<std::string_view> doc_marker_header_value(std::string_view line) {
  line = trim_white_space_start(line);
  if (!line.starts_with("//!")) return std::nullopt;
  line = trim_white_space_start(line.substr(3));
  if (!line.starts_with("Spec:")) return std::nullopt;
  return trim_white_space(line.substr(5));
}

}  // namespace

std::vector<NearMissHeader> find_near_miss_headers(std::string_view path, std::string_view text,
                                                   const SpecIdSet& ids) {
  std::vector<NearMissHeader> rows;
  // Every header form carries the marker: a text without it holds none.
  if (text.find("Spec:") == std::string_view::npos) return rows;
  bool window_ended = false;  // by a header that names no known spec
  for (size_t number = 1; number <= kNearMissLastLine && !text.empty(); ++number) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Every header form carries the marker: a line without it changes nothing.
    if (line.find("Spec:") == std::string_view::npos) continue;

    // Below the window a header counts if it parses and resolves; one with an unknown spec is
    // passed over. This comes before the window_ended test, so such rows are still found after the
    // window was closed.
    if (number > kHeaderWindowLines) {
      if (auto value = parse_spec_header_line(line))
        if (auto id = resolve_header_spec(*value, ids))
          rows.push_back({std::string(path), number, NearMissReason::OutsideWindow, *id});
      continue;
    }
    if (window_ended) continue;
    // A doc-marker header is reported but leaves the window open, so a valid header on a later
    // line can still claim the file.
    if (auto value = doc_marker_header_value(line)) {
      rows.push_back({std::string(path), number, NearMissReason::DocCommentMarker,
                      resolve_header_spec(*value, ids)});
      continue;
    }
    if (auto value = parse_spec_header_line(line)) {
      // Returning here also leaves out whatever lies below the window.
      if (resolve_header_spec(*value, ids)) return rows;
      rows.push_back({std::string(path), number, NearMissReason::UnknownSpec, std::nullopt});
      window_ended = true;
    }
  }
  return rows;
}

std::vector<NearMissHeader> find_package_near_misses(const std::vector<PackageSourceFile>& sources,
                                                     const SpecIdSet& ids) {
  std::vector<NearMissHeader> rows;
  for (const PackageSourceFile& source : sources)
    for (NearMissHeader& row : find_near_miss_headers(source.path, source.text, ids))
      rows.push_back(std::move(row));
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::tie(a.path, a.line) < std::tie(b.path, b.line);
  });
  // std::unique drops neighbours only, which is enough: a line gives at most one row, so equal
  // rows of a file read for two packages lie side by side.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace brackwell
