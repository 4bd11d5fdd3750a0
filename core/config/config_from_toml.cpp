// The typed reading of brackwell.toml: the sections as records of the
// typed-record reader, read from the TOML document.

#include "core/config/config.h"
#include "core/support/record_reader.h"
#include "core/support/toml_source.h"

namespace brackwell {
namespace {

// Every member is defaulted: a missing key keeps the initialiser's value.
const Record<ManifestConfig>& manifest_record() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid. The records below follow the same pattern. Each string is the key as written in
  // the file, and the member pointer says where its value goes.
  static const Record<ManifestConfig> record =
      Record<ManifestConfig>("ManifestConfig")
          .defaulted("metadata_namespace", &ManifestConfig::metadata_namespace);
  return record;
}

// Serves both domains and kind. A missing allowed key leaves the list empty, which
// allowlist_permits takes as permission for every value.
const Record<AllowlistConfig>& allowlist_record() {
  static const Record<AllowlistConfig> record =
      Record<AllowlistConfig>("AllowlistConfig").defaulted("allowed", &AllowlistConfig::allowed);
  return record;
}

// A missing state_dir stays empty and skips the state checks of validate_config, while a missing
// specs_dir, standards_dir or derived_dir gets its default and is checked like a configured value.
const Record<LayoutConfig>& layout_record() {
  using L = LayoutConfig;
  static const Record<L> record =
      Record<L>("LayoutConfig")
          .defaulted("specs_dir", &L::specs_dir)
          .defaulted("derived_dir", &L::derived_dir)
          .defaulted("standards_dir", &L::standards_dir)
          .defaulted("schemas_dir", &L::schemas_dir)
          .defaulted("cargo_workspace", &L::cargo_workspace)
          .defaulted("npm_workspaces", &L::npm_workspaces)
          .defaulted("standalone_rust_workspaces", &L::standalone_rust_workspaces)
          .defaulted("standalone_npm_packages", &L::standalone_npm_packages)
          .defaulted("state_dir", &L::state_dir);
  return record;
}

// With slices missing the map is empty, so validate_config has no slice to check; a missing
// extra_hashed_inputs falls back to its two default globs, which do go through the check.
const Record<IndexConfig>& index_record() {
  using I = IndexConfig;
  static const Record<I> record = Record<I>("IndexConfig")
                                      .defaulted("extra_hashed_inputs", &I::extra_hashed_inputs)
                                      .defaulted("resolver_exclusions", &I::resolver_exclusions)
                                      .defaulted("slices", &I::slices);
  return record;
}

const Record<BrandingConfig>& branding_record() {
  static const Record<BrandingConfig> record =
      Record<BrandingConfig>("BrandingConfig")
          .defaulted("compiler_id", &BrandingConfig::compiler_id)
          .defaulted("indexer_id", &BrandingConfig::indexer_id);
  return record;
}

// Leaving out bypass_prefixes does not empty the effective list: effective_bypass_prefixes still
// adds the floor and the derived directory. Both switches stay off unless the file sets them.
const Record<CouplingConfig>& coupling_record() {
  using C = CouplingConfig;
  static const Record<C> record =
      Record<C>("CouplingConfig")
          .defaulted("bypass_prefixes", &C::bypass_prefixes)
          .defaulted("waiver_keyword", &C::waiver_keyword)
          .defaulted("auto_waive_dependency_only", &C::auto_waive_dependency_only)
          .defaulted("require_ownership", &C::require_ownership);
  return record;
}

// Without uri_schemes the two built-in schemes remain, so the map is not empty by default.
const Record<ProvenanceConfig>& provenance_record() {
  static const Record<ProvenanceConfig> record =
      Record<ProvenanceConfig>("ProvenanceConfig")
          .defaulted("uri_schemes", &ProvenanceConfig::uri_schemes);
  return record;
}

const Record<FrontmatterConfig>& frontmatter_record() {
  static const Record<FrontmatterConfig> record =
      Record<FrontmatterConfig>("FrontmatterConfig")
          .defaulted("extra_known_keys", &FrontmatterConfig::extra_known_keys);
  return record;
}

const Record<LintConfig>& lint_record() {
  static const Record<LintConfig> record =
      Record<LintConfig>("LintConfig")
          .defaulted("require_ordinal_monotonic_depends_on",
                     &LintConfig::require_ordinal_monotonic_depends_on)
          .defaulted("unwitnessed_allowed", &LintConfig::unwitnessed_allowed);
  return record;
}

const Record<CoverageConfig>& coverage_record() {
  static const Record<CoverageConfig> record =
      Record<CoverageConfig>("CoverageConfig")
          .defaulted("governed_scope", &CoverageConfig::governed_scope)
          .defaulted("governed_scope_exclusions", &CoverageConfig::governed_scope_exclusions);
  return record;
}

const Record<AcceptanceConfig>& acceptance_record() {
  static const Record<AcceptanceConfig> record =
      Record<AcceptanceConfig>("AcceptanceConfig")
          .defaulted("select_all_on", &AcceptanceConfig::select_all_on);
  return record;
}

// Optional instead of defaulted, because absence has its own meaning: check_required_version then
// accepts any running version. An empty string is still a pin and goes through the requirement
// parser.
const Record<MetaConfig>& meta_record() {
  static const Record<MetaConfig> record =
      Record<MetaConfig>("MetaConfig").optional("required_version", &MetaConfig::required_version);
  return record;
}

// Each section comes with the record that reads its keys. A member of Config that is not listed
// here keeps its initialiser whatever the file says, so a new section needs a line here as well as
// its own record.
const Record<Config>& config_record() {
  static const Record<Config> record =
      Record<Config>("Config")
          .defaulted("manifest", &Config::manifest, manifest_record())
          .defaulted("domains", &Config::domains, allowlist_record())
          .defaulted("kind", &Config::kind, allowlist_record())
          .defaulted("layout", &Config::layout, layout_record())
          .defaulted("index", &Config::index, index_record())
          .defaulted("branding", &Config::branding, branding_record())
          .defaulted("coupling", &Config::coupling, coupling_record())
          .defaulted("provenance", &Config::provenance, provenance_record())
          .defaulted("frontmatter", &Config::frontmatter, frontmatter_record())
          .defaulted("lint", &Config::lint, lint_record())
          .defaulted("coverage", &Config::coverage, coverage_record())
          .defaulted("acceptance", &Config::acceptance, acceptance_record())
          .defaulted("meta", &Config::meta, meta_record());
  return record;
}

}  // namespace

// std::cref hands over the static record without copying it. A failed reading becomes a config
// error that carries the reader's message.
Result<Config> config_from_toml(std::string_view text) {
  ReadResult<Config> config = read_toml_text<Config>(text, std::cref(config_record()));
  if (!config) return fail(CommandError::config(config.error()));
  return std::move(config).value();
}

// The checks see a config only after the typed reading has succeeded. The version pin is not
// tested here; that takes a separate call to check_required_version.
Result<Config> parse_config(std::string_view text) {
  auto config = config_from_toml(text);
  if (!config) return config;
  if (auto checked = validate_config(*config); !checked) return fail(std::move(checked.error()));
  return config;
}

}  // namespace brackwell
