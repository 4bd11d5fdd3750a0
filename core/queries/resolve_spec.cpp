#include "core/queries/resolve_spec.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/spec/spec_id.h"

namespace brackwell {

Result<const SpecRecord*> resolve_spec(const RegistryDocument& registry,
                                       std::string_view reference) {
  auto id = resolve_spec_ref(reference, registry.specs);
  if (!id) return fail(std::move(id.error()));
  auto found = std::find_if(registry.specs.begin(), registry.specs.end(),
                            [&](const SpecRecord& record) { return record.id == *id; });
  if (found == registry.specs.end())
    return fail(CommandError::not_found(fmt::format("spec '{}'", reference)));
  return &*found;
}

}  // namespace brackwell
