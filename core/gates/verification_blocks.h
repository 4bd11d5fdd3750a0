#pragma once
// A spec's declared acceptance: the commands of the "verify:cli" fenced
// blocks in the first `## Verification` section of its spec.md, and the other
// fenced blocks of that section counted by info string. Pure functions over
// text, free of std::expected so that the fuzz build compiles them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_value.h"

namespace brackwell {

struct SkippedBlock {
  std::string tag;  // the info string, trimmed
  uint64_t count = 0;
  bool operator==(const SkippedBlock&) const = default;
};

struct VerificationPlan {
  std::string spec_id;
  std::vector<std::string> commands;  // in document order, each trimmed
  std::vector<SkippedBlock> skipped;  // bytewise by tag
  // The spec whose block supplied the commands, when that is another spec.
  std::optional<std::string> acceptance_from;
  bool operator==(const VerificationPlan&) const = default;
};

// [{"count", "tag"}, ...] in the list's order.
Json skipped_blocks_to_json(const std::vector<SkippedBlock>& skipped);
// {"acceptanceFrom" (only when present), "commands", "skipped", "specId"}.
Json verification_plan_to_json(const VerificationPlan& plan);

// "## " then "Verification", optionally after a number and ". ", with any
// white space around it; case-sensitive.
bool is_verification_heading(std::string_view line);

// The plan of the first verification section of text, acceptance_from absent.
VerificationPlan collect_verify_blocks(std::string_view spec_id, std::string_view text);

// The text without its first verification section, every kept line ended by "\n".
std::string strip_verification_section(std::string_view text);

}  // namespace brackwell
