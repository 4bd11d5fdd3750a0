/*
 * Returns default-constructed sections, so the member initialisers of the structs are the place
 * where a default value is set.
 */
#include "core/config/config.h"

namespace brackwell {

ManifestConfig default_manifest_config() {
  return {};
}
LayoutConfig default_layout_config() {
  return {};
}
IndexConfig default_index_config() {
  return {};
}
BrandingConfig default_branding_config() {
  return {};
}
CouplingConfig default_coupling_config() {
  return {};
}
ProvenanceConfig default_provenance_config() {
  return {};
}

// Sections not assigned here, such as domains and lint, already hold their defaults from Config's
// own construction.
Config default_config() {
  Config config;
  config.manifest = default_manifest_config();
  config.layout = default_layout_config();
  config.index = default_index_config();
  config.branding = default_branding_config();
  config.coupling = default_coupling_config();
  config.provenance = default_provenance_config();
  return config;
}

}  // namespace brackwell
