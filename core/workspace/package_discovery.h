#pragma once
// Finding the repository's Cargo and npm packages from the workspace
// manifests that `[layout]` names. Discovery never fails: a manifest it
// cannot use is skipped, or reported as a diagnostic when it is a member.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/records/package_record.h"
#include "core/records/trace_mapping.h"

namespace brackwell {

struct PackageDiscovery {
  std::vector<PackageRecord> packages;  // by path, one package per path
  std::vector<Diagnostic> diagnostics;  // in the order they arose
};

// "Cargo.toml" for the Rust kinds, "package.json" for the npm kinds, below
// the package path unless that is empty or ".".
std::string package_manifest_path(const PackageRecord& package);

PackageDiscovery discover_packages(const Config& config, const std::filesystem::path& root);

// A Cargo.toml with a `package` table and a string `package.name`. A manifest
// that does not parse appends the I-001 diagnostic.
std::optional<PackageRecord> read_cargo_package(const std::filesystem::path& root,
                                                const std::filesystem::path& manifest,
                                                std::string_view metadata_namespace,
                                                std::vector<Diagnostic>& diagnostics);

// read_cargo_package on a manifest already parsed, for the workspace
// manifest that discovery reads once.
std::optional<PackageRecord> cargo_package_from(const std::filesystem::path& root,
                                                const std::filesystem::path& manifest,
                                                const Value& document,
                                                std::string_view metadata_namespace);

// A package.json whose `name` is a string.
std::optional<PackageRecord> read_npm_package(const std::filesystem::path& root,
                                              const std::filesystem::path& manifest,
                                              std::string_view metadata_namespace);

// The manifests named manifest_name in the directories the member pattern
// matches below the root, sorted by path components, each once. Matches with
// an excluded component, and matches that leave the repository, are dropped.
std::vector<std::filesystem::path> expand_workspace_members(
    const std::filesystem::path& root, std::string_view member_pattern,
    std::string_view manifest_name, const std::vector<std::string>& exclusions);

}  // namespace brackwell
