/*
 * Turns a spec reference into its record in two steps, reference to id and id to record; the
 * returned pointer is non-null on success and belongs to the registry.
 */
#include "core/queries/resolve_spec.h"

#include <fmt/format.h>

#include "core/spec/spec_id.h"

namespace brackwell {

Result<const SpecRecord*> resolve_spec(const RegistryDocument& registry,
                                       std::string_view reference) {
  auto id = resolve_spec_ref(reference, registry.specs);
  if (!id) return fail(std::move(id.error()));
  const SpecRecord* found = find_sorted_record(registry.specs, *id);
  if (!found) return fail(CommandError::not_found(fmt::format("spec '{}'", reference)));
  return found;
}

}  // namespace brackwell
