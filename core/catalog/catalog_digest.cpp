/*
 * Serialises a record to JSON, takes out the member that will hold its own digest, renders the
 * rest as pretty JSON and hashes that text. A rendering failure reaches the caller as the error.
 */
#include "core/catalog/catalog_digest.h"

#include <string_view>

#include "core/catalog/serialize.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"

namespace brackwell {
namespace {

Result<std::string> digest_without(Json value, std::string_view own_member) {
  // A hash cannot cover its own value, so the member goes before rendering.
  if (value.is_object()) value.erase(std::string(own_member));
  auto text = render_pretty_json(value);
  if (!text) return fail(std::move(text.error()));
  return sha256_pin(sha256_hex(*text));
}

}  // namespace

Result<std::string> compute_operation_digest(const CatalogOperation& operation) {
  return digest_without(serialize_operation(operation), "operationDigest");
}

Result<std::string> compute_catalog_digest(const CapabilityCatalog& catalog) {
  return digest_without(serialize_capability_catalog(catalog), "catalogDigest");
}

}  // namespace brackwell
