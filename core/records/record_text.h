#pragma once
// The registry's records written as canonical text straight from the typed
// values: the same bytes as their value trees (serialize_spec_record and
// violation_to_json) rendered pretty, without building the trees.

#include <vector>

#include "core/records/spec_record.h"
#include "core/support/json_text_writer.h"
#include "core/support/violation.h"

namespace brackwell {

void write_spec_record(JsonTextWriter& writer, const SpecRecord& record);
void write_violation(JsonTextWriter& writer, const Violation& violation);
void write_violation_list(JsonTextWriter& writer, const std::vector<Violation>& violations);

}  // namespace brackwell
