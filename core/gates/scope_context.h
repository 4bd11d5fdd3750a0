#pragma once
// `scope evaluate` from the repository: the committed index proven fresh,
// then the committed registry and index loaded, then the scope evaluated.

#include <filesystem>

#include "core/config/config.h"
#include "core/gates/scope_evaluation.h"
#include "core/gates/scope_request.h"
#include "core/support/command_error.h"

namespace brackwell {

// A stale index, or one with unresolved claims, is refused before the
// registry is read or any path of the scope is looked at.
Result<ScopeEvaluation> load_scope_context(const Config& config, const std::filesystem::path& root,
                                           const ScopeRequest& request);

}  // namespace brackwell
