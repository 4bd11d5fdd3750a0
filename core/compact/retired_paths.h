#pragma once
// The retired paths of a plan in one file's text: each spelling rewritten by
// the form it is written in (a glob, a citation in prose, a quoted path),
// the mentions a clause spares kept as written (a historical file or
// section, a line that asserts the path's absence), and every mention left
// standing reported as a survivor. Pure text work; it cannot fail.

#include <string>
#include <string_view>
#include <vector>

#include "core/compact/plan.h"
#include "core/compact/result.h"

namespace brackwell {

struct RetiredPathRewrite {
  std::string text;
  std::vector<RewriteRecord> rewrites;  // at most one per line
  std::vector<LeftAloneOccurrence> left_alone;
  std::vector<SurvivingOccurrence> survivors;
};

// `path` is the file's repository-relative path as read; `retire` the plan's
// entries in plan order.
RetiredPathRewrite rewrite_citations(std::string_view path, std::string_view text,
                                     const std::vector<RetireEntry>& retire);

}  // namespace brackwell
