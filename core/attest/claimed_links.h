#pragma once
// The claimed files an attestation stands for, judged before any is read.

#include <filesystem>
#include <vector>

#include "core/records/spec_record.h"
#include "core/support/command_error.h"

namespace brackwell {

// Refuses, with the link guard's message (refused, exit 2), the first link
// out of the repository on the way to a file, directory or section file
// that a spec claims. The walk that guards the repository skips the
// derived and state directories and the resolver exclusions, so a claim
// there would otherwise be judged by whichever form of attest reads it.
Result<void> refuse_claims_led_out(const std::filesystem::path& root,
                                   const std::vector<SpecRecord>& specs);

}  // namespace brackwell
