#pragma once
// Which runner serves each verb, and the operation name of a JSON run.

#include <filesystem>
#include <optional>
#include <string_view>

#include "cli/cli.h"
#include "core/support/command_error.h"

namespace brackwell {

// The dotted name under which a failed run is reported as a verdict;
// present only when the command's own --json was given.
std::optional<std::string_view> operation_name(const Verb& verb);

// Runs the verb's runner and hands back its result untouched.
RunResult dispatch_verb(const std::filesystem::path& root, const Cli& cli);

}  // namespace brackwell
