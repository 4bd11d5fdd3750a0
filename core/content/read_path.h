#pragma once
// Reading a file that a selector names: the selector's path made canonical
// and confined to the repository, the file refused when it is excluded,
// missing, not a file, too large or not UTF-8 (each an omission, never an
// error), then normalised and cut to lines.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "core/config/config.h"
#include "core/content/content_resolution.h"
#include "core/support/command_error.h"

namespace brackwell {

// Line-range reads refuse files above this size before reading them.
inline constexpr uint64_t kStructuralReadCeiling = 8388608;

struct WholeFile {};  // no size pre-check
struct WholeFileWithin {
  uint64_t budget = 0;  // refused above 2 * budget + 3 bytes
};
struct LineWindow {
  uint64_t start = 0, end = 0;  // 1-based, inclusive
};
using ReadMode = std::variant<WholeFile, WholeFileWithin, LineWindow>;

// Empty and "." segments dropped; refused "'{}' {}" when the result is not
// a portable path.
Result<std::string> normalize_selector_path(std::string_view path);

// Refused "path-escape: directory member '{}' leaves its named directory"
// when the member, links resolved, lies outside the directory; paths that
// do not resolve are left for the read to report.
Result<void> resolve_directory_member(const std::filesystem::path& root, std::string_view directory,
                                      std::string_view member_path);

// `canonical_root` is the root with its links resolved.
ContentResolution read_selected_path(const Config& config, const std::filesystem::path& root,
                                     const std::filesystem::path& canonical_root,
                                     std::string_view path, const ReadMode& mode);

// Lines first to last of a normalised text (lines past its end are absent);
// the span reports the lines asked for.
LocatedContent cut_lines(std::string_view path, std::string_view text, uint64_t first,
                         uint64_t last);

}  // namespace brackwell
