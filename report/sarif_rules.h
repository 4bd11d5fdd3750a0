#pragma once
// What each finding code of brackwell means and what to do about it: one
// table that both the rules of a SARIF log and docs/rules.md are written
// from, so that the two never disagree.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/support/violation.h"

namespace brackwell::report {

struct RuleDescription {
  std::string_view code;
  Severity severity;         // the severity its findings are raised with
  std::string_view summary;  // one line
  std::string_view meaning;  // what a finding says, in markdown
  std::string_view remedy;   // what to do about it, in markdown
};

// Every code the ledger reports, ordered by code.
std::span<const RuleDescription> all_rules();

// Nothing for a code the system does not raise (a verdict may carry any text).
std::optional<RuleDescription> describe_rule(std::string_view code);

// The result a stale `compile --check` becomes; it has no finding code of its own.
inline constexpr std::string_view kStaleRegistryRule = "registry-stale";

// The markdown text without its inline-code backticks and bold marks, for
// the plain-text members of a rule.
std::string markdown_to_text(std::string_view markdown);

// A rule's help in markdown: its meaning, then what to do.
std::string rule_help_markdown(const RuleDescription& rule);

// The anchor a code's heading gets in docs/rules.md.
std::string rule_anchor(std::string_view code);

// The whole of docs/rules.md.
std::string render_rules_markdown();

}  // namespace brackwell::report
