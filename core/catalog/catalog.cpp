/*
 * Assembles the capability catalog from the built-in operations and looks up single operations in
 * it. Each operation's answer axes are checked and its digest filled in, then the list is sorted,
 * the discovery section is set and checked against it, and the digest of the whole catalog is
 * taken last. An inconsistency among the declarations stops assembly with an internal error, so
 * callers get either a complete catalog or none.
 */
#include "core/catalog/catalog.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/catalog/catalog_digest.h"
#include "core/catalog/compatibility.h"
#include "core/catalog/operation_builder.h"
#include "core/catalog/operations.h"
#include "core/config/config.h"

namespace brackwell {

// Takes the operations by value because it writes their digests and reorders them; the caller's
// list is untouched unless it was moved in.
Result<CapabilityCatalog> assemble_capability_catalog(std::vector<CatalogOperation> operations) {
  auto axes = compatibility();
  for (auto& op : operations) {
    for (const auto& schema : op.response) {
      // The unversioned axis is exempt, since it has no version to declare. Any other axis must be
      // a key of the compatibility map.
      if (schema.axis == kUnversionedAxis || axes.contains(schema.axis)) continue;
      return fail(CommandError::internal(
          fmt::format("operation `{}` answers on axis `{}`, which compatibility() does not declare",
                      op.name, schema.axis)));
    }
    auto digest = compute_operation_digest(op);
    if (!digest) return fail(std::move(digest.error()));
    op.operation_digest = std::move(*digest);
  }
  std::stable_sort(operations.begin(), operations.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });

  CapabilityCatalog catalog;
  catalog.schema_version = kCatalogSchemaVersion;
  catalog.tool = "brackwell";
  catalog.tool_version = kRunningVersion;
  // The map can be moved only now, because the loop above looked axes up in it.
  catalog.compatibility = std::move(axes);
  auto& refs = catalog.discovery.interface_references;
  refs.declared_by = "registry.show";
  refs.member = "interfaceReferences";
  refs.pin_sources = normalise_words(words({"contentHash", "sectionDigests"}));
  refs.verified_by = "interface.verify";
  catalog.discovery.capabilities.verified_by = "capabilities.verify";
  catalog.operations = std::move(operations);

  // The names set above are literals that the compiler cannot tie to real operations, so renaming
  // an operation such as `registry.show` would show up here. The pointers refer into the local
  // catalog and are used before it is returned.
  for (const std::string* pointer :
       {&refs.declared_by, &refs.verified_by, &catalog.discovery.capabilities.verified_by}) {
    bool known = std::any_of(catalog.operations.begin(), catalog.operations.end(),
                             [&](const auto& op) { return op.name == *pointer; });
    if (!known) {
      return fail(CommandError::internal(
          fmt::format("discovery names `{}`, which is not an operation in the catalog", *pointer)));
    }
  }

  // Every other field is set by now. Anything changed after this point would leave the digest
  // describing a different catalog.
  auto digest = compute_catalog_digest(catalog);
  if (!digest) return fail(std::move(digest.error()));
  catalog.catalog_digest = std::move(*digest);
  return catalog;
}

Result<CapabilityCatalog> build_capability_catalog() {
  return assemble_capability_catalog(build_catalog_operations());
}

// Builds the full catalog on each call, so a fault in an unrelated operation also fails this
// lookup, with that error rather than not-found. Callers needing several operations should build
// the catalog once and search it.
Result<CatalogOperation> find_catalog_operation(std::string_view name) {
  auto catalog = build_capability_catalog();
  if (!catalog) return fail(std::move(catalog.error()));
  for (auto& op : catalog->operations) {
    // The catalog is local and about to be destroyed, so the match is moved out. Without the
    // explicit move it would be copied, as `op` is a reference.
    if (op.name == name) return std::move(op);
  }
  return fail(CommandError::not_found(
      fmt::format("no operation named `{}` in this binary's catalog", name)));
}

}  // namespace brackwell
