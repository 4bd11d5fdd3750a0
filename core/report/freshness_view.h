#pragma once
// `check`'s verdict on the committed registry and index, as its text lines
// say it, for a reader that shows it rather than prints it.

#include "core/index/check_report.h"
#include "core/report/report_model.h"

namespace brackwell::report {

FreshnessView describe_freshness(const CheckComputation& check);

}  // namespace brackwell::report
