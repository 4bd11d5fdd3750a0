/*
 * Turns a repository path into checked, normalised text with a line span. read_selected_path
 * applies its tests in order: exclusion, existence, containment in the canonical root, file type,
 * size, then UTF-8 once the bytes are read. The first test that fails decides the omission. The
 * ReadMode picks both the size limit and the lines kept, and cut_lines makes the final piece; the
 * projection cuts call it again on the text returned here. normalize_selector_path and
 * resolve_directory_member are separate steps for callers whose paths come straight from a
 * selector.
 */
#include "core/content/read_path.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/spec/lines.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/portable_path.h"
#include "core/support/text.h"
#include "core/support/unique_fd.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

ContentResolution missing(std::string message) {
  return omit(ContentOmissionReason::MissingContent, std::move(message));
}

bool has_segment(std::string_view path, std::string_view name) {
  // An empty name arises when the configured state directory is empty or only slashes; it must
  // match nothing.
  if (name.empty()) return false;
  for (const std::string& segment : collect_split_entries(path, '/'))
    if (equals_ignoring_ascii_case(segment, name)) return true;
  return false;
}

std::string_view strip_slashes(std::string_view dir) {
  while (dir.starts_with('/')) dir.remove_prefix(1);
  while (dir.ends_with('/')) dir.remove_suffix(1);
  return dir;
}

bool is_excluded(const Config& config, const fs::path& root, std::string_view path) {
  // The root itself counts as excluded, so an empty path or "." ends here as an omission.
  if (path.empty() || path == ".") return true;
  if (has_excluded_component(root, root / path, config.index.resolver_exclusions)) return true;
  // Segments are compared without regard to ASCII case, so ".GIT/config" is excluded too, as a
  // case-insensitive file system would open the same directory.
  if (has_segment(path, ".git")) return true;
  return has_segment(path, strip_slashes(config.layout.state_dir));
}

// 2 * budget + 3, saturating.
uint64_t precheck_limit(uint64_t budget) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Tested before multiplying, because unsigned arithmetic would wrap to a small limit and refuse
  // nearly everything. A budget of 100 gives 203. Passing this check does not mean that the text
  // fits the budget: select_content measures the text again after the read.
  if (budget > (kMax - 3) / 2) return kMax;
  return 2 * budget + 3;
}

// The size refusal of the mode, if any.
std::optional<ContentResolution> refuse_size(std::string_view path, const ReadMode& mode,
                                             uint64_t size) {
  if (std::holds_alternative<LineWindow>(mode)) {
    if (size > kStructuralReadCeiling) {
      return omit(ContentOmissionReason::ItemExceedsByteBudget,
                  fmt::format("path '{}' exceeds the structural read ceiling", path));
    }
  } else if (const auto* within = std::get_if<WholeFileWithin>(&mode)) {
    if (size > precheck_limit(within->budget)) {
      return omit(ContentOmissionReason::ItemExceedsByteBudget,
                  fmt::format("path '{}' cannot fit within maxBytes {}", path, within->budget));
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> normalize_selector_path(std::string_view path) {
  std::string normalized = drop_dot_segments(path);
  auto checked = parse_repo_path(normalized);
  if (!checked) return fail(CommandError::refused(std::move(checked.error())));
  return normalized;
}

Result<void> resolve_directory_member(const fs::path& root, std::string_view directory,
                                      std::string_view member_path) {
  std::error_code dir_ec, member_ec;
  fs::path dir = fs::canonical(root / directory, dir_ec);
  fs::path member = fs::canonical(root / member_path, member_ec);
  // A path that cannot be resolved passes, because read_selected_path will report it as missing.
  // Only a pair that both resolve, with the member outside the directory, is refused.
  if (dir_ec || member_ec || is_within_directory(dir, member)) return {};
  return fail(CommandError::refused(
      fmt::format("path-escape: directory member '{}' leaves its named directory", member_path)));
}

ContentResolution read_selected_path(const Config& config, const fs::path& root,
                                     const fs::path& canonical_root, std::string_view path,
                                     const ReadMode& mode) {
  if (is_excluded(config, root, path)) return missing(fmt::format("path '{}' is excluded", path));
  std::error_code ec;
  fs::path canonical = fs::canonical(root / path, ec);
  if (ec) return missing(fmt::format("path '{}' does not exist", path));
  // Compares with the root whose links are resolved; if the plain root were used and reached
  // through a link, files inside it would seem to lie outside.
  if (!is_within_directory(canonical_root, canonical))
    return missing("path escapes the repository");

  // The canonical path holds no link; opening it without following one
  // keeps a link swapped in afterwards from leading the read elsewhere, and
  // without blocking keeps a FIFO from hanging it.
  UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return missing(std::strerror(errno));
  // Type and size come from the open descriptor and not from the path, so they describe the same
  // file that is read below.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return missing(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return missing(fmt::format("path '{}' is not a file", path));
  // Must precede the read: its purpose is to keep an oversized file out of memory.
  if (auto refused = refuse_size(path, mode, static_cast<uint64_t>(info.st_size))) return *refused;

  std::string bytes;
  if (int error = read_fd_to_end(fd.get(), static_cast<size_t>(info.st_size), bytes); error != 0)
    return missing(std::strerror(error));
  if (!is_valid_utf8(bytes))
    return omit(ContentOmissionReason::BinaryContent, fmt::format("path '{}' is not UTF-8", path));
  std::string text = normalize_text(bytes);
  if (const auto* range = std::get_if<LineWindow>(&mode))
    return cut_lines(path, text, range->start, range->end);
  // The lower bound of 1 gives an empty file the span 1 to 1 instead of one that ends before it
  // starts.
  return cut_lines(path, text, 1, std::max<uint64_t>(1, count_lines(text)));
}

LocatedContent cut_lines(std::string_view path, std::string_view text, uint64_t first,
                         uint64_t last) {
  const uint64_t lines = count_lines(text);
  const uint64_t stop = std::min(std::max(first, last), lines);
  const uint64_t start = std::max<uint64_t>(first, 1);
  // Byte offsets of the first line taken and of the end of the last one.
  size_t begin = text.size(), end = text.size();
  if (start <= stop) {
    size_t offset = 0;
    // Every find here succeeds, because start is at most the line count and so a newline ends each
    // line before it; npos + 1 would otherwise wrap to 0.
    for (uint64_t line = 1; line < start; ++line) offset = text.find('\n', offset) + 1;
    begin = offset;
    for (uint64_t line = start; line <= stop; ++line) {
      size_t newline = text.find('\n', offset);
      end = newline == std::string_view::npos ? text.size() : newline;
      offset = end + 1;
    }
  }
  std::string content(text.substr(begin, end - begin));
  if (!content.empty() && text.ends_with('\n') && last == lines) content += '\n';
  return {std::string(path), std::move(content), {first, std::max(first, last)}};
}

}  // namespace brackwell
