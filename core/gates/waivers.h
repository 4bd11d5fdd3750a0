#pragma once
// Waivers declared in a pull-request text: read, given a content identity,
// their clauses judged against inputs the caller supplies, and each coupling
// violation assigned to the first effective waiver that covers it.
//
// The text is written by whoever opens the pull request: reading it never
// fails, costs time and memory linear in its length, and nothing read from
// it names a file to open or a command to run.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_value.h"
#include "core/support/violation.h"

namespace brackwell {

struct Waiver {
  std::string reason;                             // never empty
  std::vector<std::string> repeated;              // "Until", "Since", "Max-Uses", each once, as met
  std::optional<std::vector<std::string>> paths;  // absent: unscoped; bytewise, each once
  std::optional<std::string> until;
  std::optional<std::string> since;
  std::optional<std::string> max_uses;
  bool operator==(const Waiver&) const = default;
};

struct ParsedWaivers {
  std::vector<Waiver> waivers;                       // in text order
  std::vector<std::string> unattached_waiver_lines;  // clause lines before any waiver, trimmed
  bool operator==(const ParsedWaivers&) const = default;
};

struct WaiverInputs {
  std::optional<std::string> as_of;
  std::map<std::string, bool> ancestry;  // a Since text: an ancestor of the head or not
  std::map<std::string, uint64_t> uses;  // a waiver id: its recorded uses
};

enum class WaiverCheckOutcome : uint8_t { Satisfied, Failed, NotEvaluated };

struct WaiverCheck {
  std::string check;  // "expiry", "ancestry" or "uses"
  std::string declared;
  std::optional<std::string> input;
  WaiverCheckOutcome outcome = WaiverCheckOutcome::NotEvaluated;
  std::optional<std::string> detail;
  bool operator==(const WaiverCheck&) const = default;
};

// One violation a waiver cleared.
struct CoupleViolation {
  std::string code;
  std::optional<std::string> path;
  bool operator==(const CoupleViolation&) const = default;
};

struct WaiverReport {
  std::string id;  // "sha256:" and 64 hex digits
  std::string reason;
  std::vector<std::string> paths;   // empty when unscoped
  std::vector<WaiverCheck> checks;  // expiry, ancestry, uses: those declared
  std::vector<CoupleViolation> clears;
  bool scoped = false;
  bool effective = false;
  bool operator==(const WaiverReport&) const = default;
};

// "satisfied", "failed", "not-evaluated".
std::string_view waiver_check_outcome_name(WaiverCheckOutcome outcome);

// Exactly YYYY-MM-DD in ASCII digits, month 01-12, day 01-31.
bool is_waiver_date(std::string_view text);
// 4 to 40 hexadecimal digits: the only Since texts git is asked about.
bool is_since_commit_text(std::string_view text);
// An optional '+' and decimal digits that fit 64 bits.
std::optional<uint64_t> parse_waiver_count(std::string_view text);

// The keyword with one trailing ':' removed: what clause lines start with.
std::string_view waiver_stem(std::string_view keyword);

ParsedWaivers parse_pr_body_waivers(std::string_view keyword, std::string_view text);

// Pull-request lines that parse back into the same waivers and unattached
// lines, for a keyword that ends in ':' (a clause line then never reads as a
// waiver line).
std::string render_waiver_lines(std::string_view keyword, const ParsedWaivers& parsed);

std::string compute_waiver_id(const Waiver& waiver);

std::vector<WaiverCheck> evaluate_waiver_clauses(const Waiver& waiver, std::string_view id,
                                                 const WaiverInputs& inputs);

// One report per waiver, in order; each violation (sorted by path) goes to
// the first effective waiver that is unscoped or has a path pattern
// covering it.
std::vector<WaiverReport> evaluate_waivers(const std::vector<Waiver>& waivers,
                                           const WaiverInputs& inputs,
                                           const std::vector<Violation>& violations);

Json serialize_couple_violation(const CoupleViolation& violation);
Json serialize_waiver_report(const WaiverReport& report);

}  // namespace brackwell
