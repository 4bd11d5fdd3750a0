#include "cli/runners.h"
#include "core/config/config.h"

namespace brackwell {

RunResult run_verify_attestation(const std::filesystem::path& root,
                                 const std::optional<std::string>& spec, bool snapshot,
                                 bool recompute, bool signature,
                                 const std::optional<std::filesystem::path>& /*attestation*/,
                                 const std::optional<std::filesystem::path>& public_key,
                                 const std::optional<std::filesystem::path>& /*seal*/,
                                 bool /*json*/) {
  if (!recompute && !signature) {
    return fail(CommandError::usage(
        "verify-attestation requires at least one mode: --recompute and/or --signature"));
  }
  if (spec && snapshot) {
    return fail(CommandError::usage(
        "verify-attestation --snapshot cannot combine with --spec: each names a different record "
        "(spec 070 3.5)"));
  }
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  // The recompute, when asked for, reports before this refusal once it is built.
  if (signature && !public_key) {
    return fail(CommandError::usage(
        "verify-attestation --signature requires --public-key <path> (a 32-byte ed25519 public "
        "key)"));
  }
  return fail(CommandError::internal("`verify-attestation` is not built yet"));
}

}  // namespace brackwell
