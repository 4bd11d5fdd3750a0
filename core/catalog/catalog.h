#pragma once
// The capability catalog, built afresh from compiled-in data on every call.

#include <string_view>
#include <vector>

#include "core/catalog/records.h"
#include "core/support/command_error.h"

namespace brackwell {

inline constexpr std::string_view kCatalogSchemaVersion = "1.0.0";

// Internal error when an output schema names an undeclared axis or a
// discovery pointer names no operation.
Result<CapabilityCatalog> build_capability_catalog();
// Checks and stamps a catalog whose operations are given; the seam that
// lets the builder's refusals be exercised.
Result<CapabilityCatalog> assemble_capability_catalog(std::vector<CatalogOperation> operations);

// The named operation (byte-equal), digest filled; not found otherwise.
Result<CatalogOperation> find_catalog_operation(std::string_view name);

}  // namespace brackwell
