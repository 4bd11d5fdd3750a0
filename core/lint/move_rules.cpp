/*
 * Checks the moves a spec declares against the working tree: a removed source that still exists
 * gives L-016, and a target that does not exist gives L-015. Declared paths are first vetted by
 * their text alone, and one that is refused is skipped without a finding.
 */
#include <system_error>

#include <fmt/format.h>

#include "core/lint/lint_finding.h"
#include "core/lint/spec_rules.h"

namespace brackwell {
namespace {

// Links followed; any failure to read the metadata counts as missing.
bool path_exists(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

std::string join_paths(const std::vector<std::string_view>& paths) {
  return fmt::format("{}", fmt::join(paths, ", "));
}

}  // namespace

bool is_checked_move_path(std::string_view path) {
  // Joining an absolute path to the root would discard the root, so such a path is refused, as is
  // an empty one.
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  // Only a whole ".." segment is refused: "a/../b" yields "a" and then "..", which stops it, while
  // "a..b" passes. After the last segment, start is one past the size, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void lint_moves(const LintContext& context, const SpecRecord& record,
                std::vector<Violation>& findings) {
  for (const MoveDeclaration& move : record.moves) {
    if (!move.to) {
      // Without a target there is something to check only for a removal; other kinds are passed
      // over.
      if (move.kind != MoveKind::Removed) continue;
      for (std::string_view source : list_move_paths(move.from)) {
        if (!is_checked_move_path(source) || !path_exists(context.root() / source)) continue;
        findings.push_back(make_lint_warning(
            "L-016",
            fmt::format("spec '{}' declares '{}' removed, and it still exists", record.id, source),
            record.spec_path));
      }
      continue;
    }
    const std::string from = join_paths(list_move_paths(move.from));
    for (std::string_view target : list_move_paths(*move.to)) {
      // A target whose metadata cannot be read counts as missing and is reported, whereas a
      // removed source in that state is not.
      if (!is_checked_move_path(target) || path_exists(context.root() / target)) continue;
      findings.push_back(make_lint_warning(
          "L-015",
          fmt::format("spec '{}' declares a '{}' move from '{}' to '{}', and '{}' does not exist",
                      record.id, move_kind_name(move.kind), from, target, target),
          record.spec_path));
    }
  }
}

}  // namespace brackwell
