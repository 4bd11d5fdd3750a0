/*
 * Holds a self-contained copy of the configuration plus the bypass list, filled by
 * build_effective_config and then passed to serialize_effective_config, which uses the other
 * serializers for its nested parts.
 */
#pragma once
// The document that `config show` prints: every section as loaded, with the
// coupling section's bypass list replaced by the effective one.

#include <string>
#include <vector>

#include "core/config/bypass_prefixes.h"
#include "core/config/config.h"
#include "core/support/json_write.h"

namespace brackwell {

// Written out as config_version; it is separate from kRunningVersion and does not follow it.
inline constexpr std::string_view kConfigDocumentVersion = "0.1.0";

// Has the fields of CouplingConfig, but each bypass entry also carries its sources, so one cannot
// be assigned to the other.
struct EffectiveCouplingConfig {
  std::string waiver_keyword;
  bool require_ownership = false;
  bool auto_waive_dependency_only = false;
  std::vector<BypassPrefix> bypass_prefixes;
};

struct EffectiveConfig {
  std::string config_version;
  ManifestConfig manifest;
  AllowlistConfig domains;
  AllowlistConfig kind;
  LayoutConfig layout;
  IndexConfig index;
  BrandingConfig branding;
  EffectiveCouplingConfig coupling;
  ProvenanceConfig provenance;
  FrontmatterConfig frontmatter;
  LintConfig lint;
  CoverageConfig coverage;
  AcceptanceConfig acceptance;
  MetaConfig meta;
};

EffectiveConfig build_effective_config(const Config& config,
                                       std::vector<BypassPrefix> bypass_prefixes);

Json serialize_effective_config(const EffectiveConfig& config);
Json serialize_effective_coupling(const EffectiveCouplingConfig& coupling);
Json serialize_bypass_prefix(const BypassPrefix& prefix);
Json serialize_config_sources(const std::vector<BypassSource>& sources);

}  // namespace brackwell
