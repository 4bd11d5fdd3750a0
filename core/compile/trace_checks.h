#pragma once
// The corpus-wide checks of the traceability declarations.

#include <string>
#include <string_view>
#include <vector>

#include "core/records/spec_record.h"
#include "core/support/violation.h"

namespace brackwell {

// V-045 (a source that does not resolve or is withdrawn) and V-046 (a
// relation declared again under another id), over records sorted by id.
void check_traceability_corpus(const std::vector<SpecRecord>& records, std::vector<Violation>& out);

}  // namespace brackwell
