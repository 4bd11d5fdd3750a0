#pragma once
// The plan entry a refusal of the proof names as its cause.

#include <string>

#include "core/compact/plan.h"
#include "core/compact/result.h"
#include "core/records/spec_record.h"
#include "core/support/violation.h"

namespace brackwell {

std::string blame_plan_entry(const CompactPlan& plan, const IdMap& map, SpecRecord* before,
                             const Violation& finding);

}  // namespace brackwell
