#include <fmt/format.h>

#include "cli/runners.h"
#include "core/config/config.h"

namespace brackwell {
namespace {

CommandError snapshot_conflict(std::string_view option) {
  return CommandError::usage(fmt::format(
      "attest --snapshot cannot combine with {}: each names a different scope (spec 070 3.5); a "
      "snapshot already records every spec's territory and the resolution verdict",
      option));
}

}  // namespace

RunResult run_attest(const std::filesystem::path& root, const std::optional<std::string>& spec,
                     bool with_coupling, bool snapshot, bool sign,
                     const std::optional<std::filesystem::path>& key,
                     const std::optional<std::string>& /*key_id*/, bool /*json*/) {
  if (snapshot && spec) return fail(snapshot_conflict("--spec"));
  if (snapshot && with_coupling) return fail(snapshot_conflict("--with-coupling"));
  if (spec && with_coupling) {
    return fail(CommandError::usage(
        "attest --with-coupling is corpus-scoped and cannot combine with --spec: coupling is a "
        "property of a diff between two revisions, not of a spec at one (spec 039 3.1); run "
        "`brackwell attest --with-coupling` for that verdict"));
  }
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  if (sign && !key) {
    return fail(CommandError::usage(
        "attest --sign requires --key <path> (a 32-byte ed25519 signing key, raw or hex)"));
  }
  return fail(CommandError::internal("`attest` is not built yet"));
}

}  // namespace brackwell
