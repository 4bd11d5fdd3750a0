#pragma once
// The first lint pass: each compiled spec by itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lint/lint_context.h"
#include "core/support/violation.h"

namespace brackwell {

// L-001, L-002, L-003, L-013, L-004, L-006, L-007, L-009, L-005, L-014, then
// the move rules, in that order.
void lint_spec_record(const LintContext& context, const SpecRecord& record,
                      std::vector<Violation>& findings);

// L-015 and L-016 over the record's `moves`.
void lint_moves(const LintContext& context, const SpecRecord& record,
                std::vector<Violation>& findings);

// The leading ASCII digits of a text as a number; nothing when there are none
// or they overflow 64 bits.
std::optional<uint64_t> leading_ordinal(std::string_view text);

// A move path the lint looks at: relative, no "..", only names and ".".
bool is_checked_move_path(std::string_view path);

}  // namespace brackwell
