#pragma once
// The answer of validating one spec against the committed registry.

#include <string>
#include <vector>

#include "core/support/command_error.h"
#include "core/support/json_write.h"
#include "core/support/violation.h"

namespace brackwell {

struct CompileSpecVerdict {
  std::string spec_id;                // the name the reference resolved to
  std::string spec_path;              // repository-relative, "/" separators
  std::vector<Violation> violations;  // by code, stable
  bool passed = true;                 // no error; warnings do not fail it
};

size_t count_severity(const std::vector<Violation>& violations, Severity severity);

// Sorts by code (stably) and sets `passed`.
CompileSpecVerdict finish_spec_verdict(CompileSpecVerdict verdict);

// {passed, specId, specPath, violations}; internal error when a text is not UTF-8.
Result<Json> compile_spec_verdict_to_json(const CompileSpecVerdict& verdict);

}  // namespace brackwell
