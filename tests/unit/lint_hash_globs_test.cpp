/*
 * Checks the lint that warns about hash patterns which match directories only and so add no bytes
 * to a content hash. A small configuration goes in, and the formatted finding lines are compared
 * in order.
 */
#include <gtest/gtest.h>

#include "core/lint/hash_glob_rules.h"
#include "core/lint/lint_finding.h"

namespace brackwell {
namespace {

std::vector<std::string> lint_lines(const Config& config) {
  std::vector<Violation> findings;
  lint_directory_only_globs(config, findings);
  std::vector<std::string> lines;
  for (const Violation& v : findings) lines.push_back(format_lint_line(v));
  return lines;
}

TEST(LintHashGlobs, DirectoryOnlyPatterns) {
  Config config;
  config.index.extra_hashed_inputs = {"docs/**/*", "**", "docs/*", "docs/**", "/**"};
  // Slice findings follow those for the extra inputs and carry the slice's name; web has nothing
  // to report.
  config.index.slices = {{"web", {"web/**/*"}}, {"api", {"crates/api/**", "x"}}};
  EXPECT_EQ(
      lint_lines(config),
      (std::vector<std::string>{
          "  L-010 [warning] [brackwell.toml] [index] extra_hashed_inputs pattern 'docs/**' "
          "matches directories only, so it can contribute no bytes to any content hash. Write it "
          "as 'docs/**/*' to match the files under it",
          "  L-010 [warning] [brackwell.toml] [index] extra_hashed_inputs pattern '/**' matches "
          "directories only, so it can contribute no bytes to any content hash. Write it as "
          "'/**/*' to match the files under it",
          "  L-010 [warning] [brackwell.toml] [index.slices] 'api' pattern 'crates/api/**' "
          "matches directories only, so it can contribute no bytes to the 'api' slice hash that "
          "`index check --slice api` gates. Write it as 'crates/api/**/*' to match the files "
          "under it",
      }));
}

TEST(LintHashGlobs, DefaultsAreClean) {
  EXPECT_TRUE(lint_lines(Config{}).empty());
}

}  // namespace
}  // namespace brackwell
