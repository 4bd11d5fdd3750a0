#pragma once
// What the couple gate prints: the report as JSON, and its text, which is
// the pass line, the waived lines, or the violations block with the waiver
// report and the remedies that tell an author how to resolve them.

#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/gates/couple_check.h"
#include "core/git/change_set.h"
#include "core/support/json_value.h"

namespace brackwell {

Json serialize_couple_report(const CoupleReport& report);

// One block per waiver report, then the unattached lines.
std::string render_waiver_report(const CoupleReport& report);

std::string render_couple_remedies(const Config& config, const std::vector<Violation>& unwaived,
                                   const ChangeSet& changes);

struct CoupleText {
  std::string out;  // standard output
  std::string err;  // standard error
};

// Exactly one of the pass, waived and violations cases; unwaived is what
// unwaived_violations lists.
CoupleText render_couple_text(const Config& config, const CoupleReport& report,
                              const std::vector<Violation>& unwaived, const ChangeSet& changes,
                              bool auto_waived);

}  // namespace brackwell
