#pragma once
// Every operation of the catalog, assembled from the compiled-in tables.

#include <vector>

#include "core/catalog/records.h"

namespace brackwell {

// The 42 operations, finished, in table order, digests still empty.
std::vector<CatalogOperation> build_catalog_operations();

}  // namespace brackwell
