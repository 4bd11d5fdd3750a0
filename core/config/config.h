#pragma once
// The repository configuration, brackwell.toml, read into typed sections with
// a built-in default for every key.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

inline constexpr std::string_view kRunningVersion = "0.30.0";
inline constexpr std::string_view kConfigFileName = "brackwell.toml";

struct ManifestConfig {
  std::string metadata_namespace = "brackwell";
};

// `[domains]` and `[kind]`.
struct AllowlistConfig {
  std::vector<std::string> allowed;

  // An empty list permits every value; otherwise only an exact entry does.
  bool allowlist_permits(std::string_view value) const;
};

struct LayoutConfig {
  std::string specs_dir = "specs";
  std::string derived_dir = ".derived";
  std::string standards_dir = "standards/spec";
  std::string schemas_dir = "standards/schemas";
  std::string cargo_workspace = "Cargo.toml";
  std::vector<std::string> npm_workspaces = {"package.json", "pnpm-workspace.yaml"};
  std::vector<std::string> standalone_rust_workspaces;
  std::vector<std::string> standalone_npm_packages;
  std::string state_dir;  // empty: no state directory

  bool is_in_state_dir(std::string_view path) const;
  bool is_in_derived_dir(std::string_view path) const;
};

struct IndexConfig {
  std::vector<std::string> extra_hashed_inputs = {"standards/**/*", ".github/workflows/**/*"};
  std::vector<std::string> resolver_exclusions = {"target", "node_modules", ".derived",
                                                  "dist",   "build",        ".next"};
  std::map<std::string, std::vector<std::string>> slices;  // slice name to its globs
};

struct BrandingConfig {
  std::string compiler_id = "brackwell";
  std::string indexer_id = "brackwell";
};

struct CouplingConfig {
  std::vector<std::string> bypass_prefixes;
  std::string waiver_keyword = "Spec-Drift-Waiver:";
  bool auto_waive_dependency_only = false;
  bool require_ownership = false;
};

struct ProvenanceConfig {
  std::map<std::string, std::string> uri_schemes = {{"code-fingerprint", "fingerprint://"},
                                                    {"knowledge", "knowledge://"}};
};

struct FrontmatterConfig {
  std::vector<std::string> extra_known_keys;
};

struct LintConfig {
  bool require_ordinal_monotonic_depends_on = false;
  std::vector<std::string> unwitnessed_allowed;
};

struct CoverageConfig {
  std::vector<std::string> governed_scope;
  std::vector<std::string> governed_scope_exclusions;
};

struct AcceptanceConfig {
  std::vector<std::string> select_all_on;
};

struct MetaConfig {
  std::optional<std::string> required_version;  // absent: unpinned
};

// A default-constructed Config is the built-in default configuration.
struct Config {
  ManifestConfig manifest;
  AllowlistConfig domains;
  AllowlistConfig kind;
  LayoutConfig layout;
  IndexConfig index;
  BrandingConfig branding;
  CouplingConfig coupling;
  ProvenanceConfig provenance;
  FrontmatterConfig frontmatter;
  LintConfig lint;
  CoverageConfig coverage;
  AcceptanceConfig acceptance;
  MetaConfig meta;
};

ManifestConfig default_manifest_config();
LayoutConfig default_layout_config();
IndexConfig default_index_config();
BrandingConfig default_branding_config();
CouplingConfig default_coupling_config();
ProvenanceConfig default_provenance_config();
Config default_config();

// The text of brackwell.toml to a checked Config, or a config error whose
// message is the diagnostic of the reading or the failed check.
Result<Config> parse_config(std::string_view text);

// The typed reading alone, without the checks.
Result<Config> config_from_toml(std::string_view text);

// The semantic checks run on every freshly read Config.
Result<void> validate_config(const Config& config);

// True when the path is the directory or lies below it, after trailing '/'
// and one leading "./" are dropped from both; an empty directory holds nothing.
bool path_within_dir(std::string_view directory, std::string_view path);

// The `[meta] required_version` pin against the running version.
Result<void> check_required_version(const Config& config, std::string_view running_version);

// Reads <root>/brackwell.toml; a missing file gives the defaults.
Result<Config> load_repo_config(const std::filesystem::path& root);

}  // namespace brackwell
