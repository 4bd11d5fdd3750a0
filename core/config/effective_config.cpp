/*
 * Copies a loaded Config into an EffectiveConfig and turns that into JSON. build_effective_config
 * runs first and takes the bypass list from its caller; serialize_effective_config then writes the
 * sections, reaching the prefix and source serializers through the coupling one. Nothing is
 * checked on the way, so the document shows the values as they stand in the Config.
 */
#include "core/config/effective_config.h"

namespace brackwell {

// Sections are copied one by one, so a section added to both structs shows its defaults until it
// is copied here too. The list is not derived from config.coupling; the result of
// effective_bypass_prefixes is what belongs in it.
EffectiveConfig build_effective_config(const Config& config,
                                       std::vector<BypassPrefix> bypass_prefixes) {
  EffectiveConfig effective;
  effective.config_version = std::string(kConfigDocumentVersion);
  effective.manifest = config.manifest;
  effective.domains = config.domains;
  effective.kind = config.kind;
  effective.layout = config.layout;
  effective.index = config.index;
  effective.branding = config.branding;
  // Coupling is copied by field because its target type differs; config.coupling.bypass_prefixes
  // is left out, since its entries carry no sources.
  effective.coupling.waiver_keyword = config.coupling.waiver_keyword;
  effective.coupling.require_ownership = config.coupling.require_ownership;
  effective.coupling.auto_waive_dependency_only = config.coupling.auto_waive_dependency_only;
  effective.coupling.bypass_prefixes = std::move(bypass_prefixes);
  effective.provenance = config.provenance;
  effective.frontmatter = config.frontmatter;
  effective.lint = config.lint;
  effective.coverage = config.coverage;
  effective.acceptance = config.acceptance;
  effective.meta = config.meta;
  return effective;
}

Json serialize_config_sources(const std::vector<BypassSource>& sources) {
  // An explicit array, so an empty list is written as [] and not as null.
  Json out = Json::array();
  for (BypassSource source : sources) out.push_back(bypass_source_name(source));
  return out;
}

// A floor entry that is also configured gives {"prefix": "docs/", "sources": ["built-in",
// "brackwell.toml"]}.
Json serialize_bypass_prefix(const BypassPrefix& prefix) {
  return {{"prefix", prefix.prefix}, {"sources", serialize_config_sources(prefix.sources)}};
}

Json serialize_effective_coupling(const EffectiveCouplingConfig& coupling) {
  Json prefixes = Json::array();
  for (const BypassPrefix& prefix : coupling.bypass_prefixes)
    prefixes.push_back(serialize_bypass_prefix(prefix));
  return {{"auto_waive_dependency_only", coupling.auto_waive_dependency_only},
          {"bypass_prefixes", std::move(prefixes)},
          {"require_ownership", coupling.require_ownership},
          {"waiver_keyword", coupling.waiver_keyword}};
}

Json serialize_effective_config(const EffectiveConfig& c) {
  // An unpinned config still gets a meta object, but an empty one; the key is left out instead of
  // being null.
  Json meta = Json::object();
  if (c.meta.required_version) meta["required_version"] = *c.meta.required_version;
  Json slices = Json::object();
  for (const auto& [name, globs] : c.index.slices) slices[name] = globs;
  Json schemes = Json::object();
  for (const auto& [scheme, prefix] : c.provenance.uri_schemes) schemes[scheme] = prefix;
  const LayoutConfig& l = c.layout;
  // Keys are listed alphabetically at each level. Double braces around a single pair are needed:
  // {{"allowed", list}} is an object with one key, while {"allowed", list} would be a two-element
  // array.
  return {
      {"acceptance", {{"select_all_on", c.acceptance.select_all_on}}},
      {"branding",
       {{"compiler_id", c.branding.compiler_id}, {"indexer_id", c.branding.indexer_id}}},
      {"config_version", c.config_version},
      {"coupling", serialize_effective_coupling(c.coupling)},
      {"coverage",
       {{"governed_scope", c.coverage.governed_scope},
        {"governed_scope_exclusions", c.coverage.governed_scope_exclusions}}},
      {"domains", {{"allowed", c.domains.allowed}}},
      {"frontmatter", {{"extra_known_keys", c.frontmatter.extra_known_keys}}},
      {"index",
       {{"extra_hashed_inputs", c.index.extra_hashed_inputs},
        {"resolver_exclusions", c.index.resolver_exclusions},
        {"slices", std::move(slices)}}},
      {"kind", {{"allowed", c.kind.allowed}}},
      {"layout",
       {{"cargo_workspace", l.cargo_workspace},
        {"derived_dir", l.derived_dir},
        {"npm_workspaces", l.npm_workspaces},
        {"schemas_dir", l.schemas_dir},
        {"specs_dir", l.specs_dir},
        {"standalone_npm_packages", l.standalone_npm_packages},
        {"standalone_rust_workspaces", l.standalone_rust_workspaces},
        {"standards_dir", l.standards_dir},
        {"state_dir", l.state_dir}}},
      {"lint",
       {{"require_ordinal_monotonic_depends_on", c.lint.require_ordinal_monotonic_depends_on},
        {"unwitnessed_allowed", c.lint.unwitnessed_allowed}}},
      {"manifest", {{"metadata_namespace", c.manifest.metadata_namespace}}},
      {"meta", std::move(meta)},
      {"provenance", {{"uri_schemes", std::move(schemes)}}},
  };
}

}  // namespace brackwell
