#pragma once
// One spec of the loaded registry named by its full id or its bare ordinal.

#include <string_view>

#include "core/records/shard.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"

namespace brackwell {

// The first record, in registry order, with the id the reference resolves
// to; not found "spec '{}'" or the ambiguity of a shared ordinal otherwise.
Result<const SpecRecord*> resolve_spec(const RegistryDocument& registry,
                                       std::string_view reference);

}  // namespace brackwell
