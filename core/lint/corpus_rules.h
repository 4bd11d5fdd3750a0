#pragma once
// The lint passes that look across specs, at the committed codebase index and
// at the configuration.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lint/lint_context.h"
#include "core/lint/lint_index.h"
#include "core/support/violation.h"

namespace brackwell {

// L-017: `amends_sections` entries that name no section of the amended specs.
void lint_amended_sections(const LintContext& context, std::vector<Violation>& findings);

// L-018: units established by more than one live spec.
void lint_established_twice(const LintContext& context, std::vector<Violation>& findings);

// L-008: claimed files no content hash covers. Silent without an index.
void lint_unwitnessed_claims(const LintContext& context, const LintIndex* index,
                             std::vector<Violation>& findings);

// L-011 (planned units of a complete spec) and L-012 (planned units that
// already resolve; silent without an index).
void lint_planned_units(const LintContext& context, const LintIndex* index,
                        std::vector<Violation>& findings);

// The leading run of digits and '.' without its trailing '.'s, when it opens
// with a digit: "3.2. Scope" gives "3.2".
std::optional<std::string_view> heading_number(std::string_view heading);

}  // namespace brackwell
