/*
 * Turns the violations gathered for one spec into its final verdict and JSON form.
 * finish_spec_verdict has to run before the conversion, which copies `passed` and the order of the
 * violations as they stand.
 */
#include "core/compile/spec_verdict.h"

#include <algorithm>

namespace brackwell {

size_t count_severity(const std::vector<Violation>& violations, Severity severity) {
  return static_cast<size_t>(
      std::count_if(violations.begin(), violations.end(),
                    [&](const Violation& v) { return v.severity == severity; }));
}

CompileSpecVerdict finish_spec_verdict(CompileSpecVerdict verdict) {
  std::stable_sort(verdict.violations.begin(), verdict.violations.end(),
                   [](const Violation& a, const Violation& b) { return a.code < b.code; });
  // Overwrites whatever the caller had set: two warnings and no error give true, a single error
  // gives false.
  verdict.passed = count_severity(verdict.violations, Severity::Error) == 0;
  return verdict;
}

Result<Json> compile_spec_verdict_to_json(const CompileSpecVerdict& verdict) {
  Json violations = Json::array();
  // An empty list still gives an array, so the "violations" member is present in a passing report
  // too.
  for (const Violation& v : verdict.violations) violations.push_back(violation_to_json(v));
  Json report = {{"passed", verdict.passed},
                 {"specId", verdict.spec_id},
                 {"specPath", verdict.spec_path},
                 {"violations", std::move(violations)}};
  // Rendering is where bad UTF-8 shows; fail here rather than mid-print.
  if (auto rendered = render_compact_json(report); !rendered)
    return fail(std::move(rendered.error()));
  return report;
}

}  // namespace brackwell
