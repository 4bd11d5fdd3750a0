/*
 * Checks a freshly read configuration and answers path and allowlist questions about it.
 * validate_config stops at the first failure, going through slices, extra hashed inputs and then
 * the layout directories, and returns an error that quotes the configured value. The overlap check
 * and the path tests compare text after normalise_dir and do not touch the file system, so links
 * and ".." segments are not resolved by them.
 */
#include <fmt/format.h>

#include "core/config/config.h"
#include "core/support/portable_path.h"

namespace brackwell {
namespace {

// Trailing '/' removed, then one leading "./" when at least two characters remain.
std::string_view normalise_dir(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  if (text.size() >= 2 && text.starts_with("./")) text.remove_prefix(2);
  return text;
}

// The character after the prefix must be a slash: "specs/001" lies below "specs", but "specs-old"
// does not, since its sixth character is '-'. The size test keeps that index in range and means a
// directory does not lie below itself.
bool lies_below(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

// The first character may not be a hyphen, so "api-v2" passes while "-api", "Api" and "" fail. The
// emptiness test must come first, since front() needs a character.
bool is_slice_name(std::string_view name) {
  auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (name.empty() || !lower_or_digit(name.front())) return false;
  for (char c : name.substr(1)) {
    if (!lower_or_digit(c) && c != '-') return false;
  }
  return true;
}

// Expects state already normalised and non-empty; state_value is the text as configured, kept for
// the message. With state "specs/cache" and specs_dir "specs/", other becomes "specs" and the last
// test reports the overlap.
std::optional<CommandError> check_state_overlap(std::string_view state,
                                                std::string_view state_value, std::string_view key,
                                                std::string_view other_value) {
  std::string_view other = normalise_dir(other_value);
  if (other.empty()) return {};
  if (state == other || lies_below(other, state) || lies_below(state, other)) {
    return CommandError::config(
        fmt::format("layout.state_dir '{}' overlaps layout.{} '{}': a state root is ungoverned, so "
                    "it may not equal, "
                    "contain, or sit inside a governed root",
                    state_value, key, other_value));
  }
  return {};
}

}  // namespace

bool path_within_dir(std::string_view directory, std::string_view path) {
  std::string_view dir = normalise_dir(directory);
  // Without this return, an unset state_dir would hold the empty path and any path that starts
  // with '/', since lies_below accepts an empty prefix.
  if (dir.empty()) return false;
  std::string_view p = normalise_dir(path);
  return p == dir || lies_below(p, dir);
}

bool LayoutConfig::is_in_state_dir(std::string_view path) const {
  return path_within_dir(state_dir, path);
}
bool LayoutConfig::is_in_derived_dir(std::string_view path) const {
  return path_within_dir(derived_dir, path);
}

bool AllowlistConfig::allowlist_permits(std::string_view value) const {
  if (allowed.empty()) return true;
  for (const std::string& entry : allowed) {
    if (entry == value) return true;
  }
  return false;
}

Result<void> validate_config(const Config& config) {
  for (const auto& [name, globs] : config.index.slices) {
    if (!is_slice_name(name)) {
      return fail(CommandError::config(
          fmt::format("[index.slices] name '{}' must match [a-z0-9][a-z0-9-]*", name)));
    }
    if (globs.empty()) {
      return fail(CommandError::config(
          fmt::format("[index.slices] '{}' must list at least one glob", name)));
    }
    for (const std::string& pattern : globs) {
      if (!stays_in_repository(pattern)) {
        return fail(CommandError::config(fmt::format(
            "[index.slices] '{}' pattern '{}' is not repo-relative: an absolute pattern, or one "
            "carrying a '..' segment, would hash files outside the repository into the slice "
            "hash that `index check --slice {}` gates. Use a relative pattern, such as "
            "'crates/api/**/*'",
            name, pattern, name)));
      }
    }
  }
  for (const std::string& pattern : config.index.extra_hashed_inputs) {
    if (!stays_in_repository(pattern)) {
      return fail(CommandError::config(fmt::format(
          "index.extra_hashed_inputs pattern '{}' is not repo-relative: an absolute pattern, or "
          "one carrying a '..' segment, would hash files outside the repository into the index "
          "and the authority snapshot. Use a relative pattern, such as 'standards/**/*'",
          pattern)));
    }
  }
  const LayoutConfig& layout = config.layout;
  // check_portable_path gives the wording of the broken rule, or nothing when the path is
  // acceptable, so a value here means failure.
  if (auto rule = check_portable_path(layout.derived_dir)) {
    return fail(
        CommandError::config(fmt::format("layout.derived_dir '{}' must name a directory inside the "
                                         "repository, and it {}: compile, index and "
                                         "attest would write and prune outside it (specs 128, "
                                         "144). Use a relative path of plain segments, such "
                                         "as '.derived'",
                                         layout.derived_dir, *rule)));
  }
  // The key travels with its value so that one loop can name the failing setting.
  for (auto [key, value] :
       {std::pair<std::string_view, const std::string&>{"specs_dir", layout.specs_dir},
        std::pair<std::string_view, const std::string&>{"standards_dir", layout.standards_dir}}) {
    if (auto rule = check_portable_path(value)) {
      return fail(CommandError::config(fmt::format(
          "layout.{} '{}' must name a directory inside the repository, and it {} (spec 144). Use a "
          "relative path of plain segments",
          key, value, *rule)));
    }
  }
  // An empty state_dir means none is declared, so the checks below are skipped.
  if (!layout.state_dir.empty()) {
    const std::string& value = layout.state_dir;
    if (!stays_in_repository(value) || check_portable_path(value)) {
      return fail(CommandError::config(fmt::format(
          "layout.state_dir '{}' is not a repo-relative directory: an absolute path, or one "
          "carrying a '..' "
          "segment, would match no path the gates test and would silently declare nothing",
          value)));
    }
    // Trailing slashes go before the leading "./", so "./" and "././" both end as ".", which the
    // next test treats as the repository root.
    std::string_view state = normalise_dir(value);
    if (state.empty() || state == ".") {
      return fail(
          CommandError::config(fmt::format("layout.state_dir '{}' is the repository root: a state "
                                           "root is ungoverned, so declaring the "
                                           "whole repository one would silence every gate",
                                           value)));
    }
    // Runs after the root test because check_state_overlap compares names only: a state of "."
    // would not be found to contain "specs".
    if (auto error = check_state_overlap(state, value, "specs_dir", layout.specs_dir))
      return fail(*error);
    if (auto error = check_state_overlap(state, value, "derived_dir", layout.derived_dir))
      return fail(*error);
  }
  return {};
}

}  // namespace brackwell
