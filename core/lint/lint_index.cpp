#include "core/lint/lint_index.h"

#include <fmt/format.h>

namespace brackwell {

// The committed-index loader belongs to the codebase index; until it exists
// every committed index counts as unreadable, which silences L-008 and L-012.
Result<LintIndex> load_lint_index(const Config& config, const std::filesystem::path& root) {
  const std::filesystem::path dir = root / config.layout.derived_dir / "codebase-index";
  return fail(CommandError::not_found(
      fmt::format("committed codebase index {} cannot be read yet", dir.string())));
}

}  // namespace brackwell
