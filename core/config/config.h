#pragma once
// The repository configuration, brackwell.toml.
// (Sections arrive with the configuration work; this is the frame's view.)

#include <filesystem>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

inline constexpr std::string_view kRunningVersion = "0.30.0";

struct Config {};

Result<Config> parse_config(std::string_view text);
Result<void> check_required_version(const Config& config, std::string_view running_version);
Config default_config();

// Reads <root>/brackwell.toml; a missing file gives the defaults.
Result<Config> load_repo_config(const std::filesystem::path& root);

}  // namespace brackwell
