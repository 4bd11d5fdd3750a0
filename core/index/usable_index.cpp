/*
 * Puts the index through three gates, each reached only when the one before it passes: the
 * directory exists, the freshness check accepts it, and the records load. Failing the first gives
 * an empty optional, the second gives either that or an error depending on the error's kind, and
 * the third always gives an error.
 */
#include "core/index/usable_index.h"

#include <sys/stat.h>

#include "core/index/committed_index.h"
#include "core/index/freshness.h"
#include "core/index/index_files.h"
#include "core/index/stale_reports.h"
#include "core/workspace/link_guard.h"

namespace brackwell {

Result<std::optional<CodebaseIndex>> load_committed_index(const Config& config,
                                                          const std::filesystem::path& root) {
  auto dir = committed_derived_path(config, root, kIndexDirName);
  if (!dir) return fail(std::move(dir.error()));
  struct stat info {};
  if (::lstat(dir->c_str(), &info) != 0) return std::optional<CodebaseIndex>();
  auto freshness = check_index_freshness(config, root);
  // A check that could not run and a check that ran but found the index not fresh are folded into
  // one Result, so the kind test below treats both alike.
  Result<void> fresh = freshness ? require_fresh_index(*freshness)
                                 : Result<void>(fail(std::move(freshness.error())));
  if (!fresh) {
    ErrorKind kind = fresh.error().kind();
    if (kind == ErrorKind::Validation || kind == ErrorKind::NotFound || kind == ErrorKind::Stale)
      return std::optional<CodebaseIndex>();
    return fail(std::move(fresh.error()));
  }
  auto index = load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  return std::optional<CodebaseIndex>(std::move(*index));
}

}  // namespace brackwell
