#pragma once
// What one run of a spec's declared acceptance did.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gates/verification_blocks.h"
#include "core/support/json_value.h"

namespace brackwell {

enum class VerificationOutcome : uint8_t { Passed, NotDeclared, Failed };

// "passed", "not-declared", "failed".
std::string_view verification_outcome_name(VerificationOutcome outcome);

// The command that ended a run.
struct VerifyFailure {
  uint64_t index = 0;  // counted from 1
  std::string command;
  std::optional<int32_t> exit_code;  // none when a signal ended the child
  bool operator==(const VerifyFailure&) const = default;
};

struct VerifyReport {
  std::string spec_id;
  bool declared = false;
  VerificationOutcome outcome = VerificationOutcome::NotDeclared;
  uint64_t ran = 0;  // started, the failed one included
  uint64_t total = 0;
  std::vector<SkippedBlock> skipped;
  std::optional<VerifyFailure> failure;
  bool operator==(const VerifyReport&) const = default;
};

// The report of a run of plan that started `ran` commands and stopped at failure.
VerifyReport make_verify_report(const VerificationPlan& plan, uint64_t ran,
                                std::optional<VerifyFailure> failure);

// Members bytewise: "declared", "failure" (when present), "outcome", "ran",
// "skipped", "specId", "total".
Json verify_report_to_json(const VerifyReport& report);

}  // namespace brackwell
