#pragma once
// Digests of a record's canonical text with its own digest member removed,
// so a consumer can recompute them from the published document.

#include <string>

#include "core/catalog/records.h"
#include "core/support/command_error.h"

namespace brackwell {

// "sha256:" and 64 lowercase hex digits.
Result<std::string> compute_operation_digest(const CatalogOperation& operation);
Result<std::string> compute_catalog_digest(const CapabilityCatalog& catalog);

}  // namespace brackwell
