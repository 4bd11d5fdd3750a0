#pragma once
// The one JSON form of the catalog records, for printing and for hashing:
// every member always written, absent values as null, empty lists as [].

#include "core/catalog/records.h"
#include "core/support/json_write.h"

namespace brackwell {

Json serialize_capability_catalog(const CapabilityCatalog& catalog);
Json serialize_operation(const CatalogOperation& operation);
Json serialize_pin_check_report(const PinCheckReport& report);

}  // namespace brackwell
