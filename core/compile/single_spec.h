#pragma once
// `compile --spec ID`: one spec of the working tree validated against the
// committed registry, without compiling the rest and without writing.

#include <filesystem>
#include <string_view>

#include "core/compile/spec_verdict.h"
#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell {

// not found when the reference names no spec directory or several; io when
// the listing or spec.md cannot be read. Everything else is in the verdict;
// a registry that cannot be loaded counts as one without records.
Result<CompileSpecVerdict> compile_one_spec(const std::filesystem::path& root, const Config& config,
                                            std::string_view reference);

}  // namespace brackwell
