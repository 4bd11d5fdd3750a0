/*
 * Carries waivers from pull-request text to a verdict. Parsing gathers reasons and raw clause
 * texts without judging them; evaluation derives an id from that content, checks the declared
 * clauses against the caller's inputs, and then hands violations to the waivers that may clear
 * them. Malformed or repeated clauses therefore survive parsing and surface later as failed
 * checks. Rendering and the id work on the same parsed fields, so a change to what parsing keeps
 * affects both.
 */
#include "core/gates/waivers.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/spec/lines.h"
#include "core/support/hash.h"
#include "core/support/text.h"
#include "core/workspace/path_bypass.h"

namespace brackwell {
namespace {

enum class ClauseTag : uint8_t { Paths, Until, Since, MaxUses };

struct ClauseForm {
  ClauseTag tag;
  std::string_view text;  // as it follows the stem
  std::string_view name;  // as `repeated` lists it
};

// Parsing takes the first form that matches, which is unambiguous because no text here is a prefix
// of another. The order is also the order in which rendering writes the clauses.
constexpr std::array<ClauseForm, 4> kClauseForms = {{
    {ClauseTag::Paths, "-Paths:", "Paths"},
    {ClauseTag::Until, "-Until:", "Until"},
    {ClauseTag::Since, "-Since:", "Since"},
    {ClauseTag::MaxUses, "-Max-Uses:", "Max-Uses"},
}};

// A template so that parsing gets a writable slot and rendering a const one. Paths has no slot of
// this kind and would land on max_uses, so callers must filter it out first.
template <class W>
auto& clause_slot(W& waiver, ClauseTag tag) {
  switch (tag) {
    case ClauseTag::Until:
      return waiver.until;
    case ClauseTag::Since:
      return waiver.since;
    default:
      return waiver.max_uses;
  }
}

// The first declaration wins; a repeat is remembered once, in the order met.
void record_waiver_clause(std::string_view name, std::string value,
                          std::optional<std::string>& slot, std::vector<std::string>& repeated) {
  if (!slot) {
    slot = std::move(value);
    return;
  }
  if (std::find(repeated.begin(), repeated.end(), name) == repeated.end())
    repeated.emplace_back(name);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_repeated(const Waiver& waiver, std::string_view name) {
  return std::find(waiver.repeated.begin(), waiver.repeated.end(), name) != waiver.repeated.end();
}

// input stays empty when the clause text itself is refused, since no supplied value was weighed
// against it.
WaiverCheck failed_check(std::string_view check, const std::string& declared, std::string detail,
                         std::optional<std::string> input = std::nullopt) {
  return {std::string(check), declared, std::move(input), WaiverCheckOutcome::Failed,
          std::move(detail)};
}

WaiverCheck unevaluated_check(std::string_view check, const std::string& declared) {
  return {std::string(check), declared, std::nullopt, WaiverCheckOutcome::NotEvaluated,
          "no input supplied"};
}

WaiverCheck satisfied_check(std::string_view check, const std::string& declared,
                            std::string input) {
  return {std::string(check), declared, std::move(input), WaiverCheckOutcome::Satisfied,
          std::nullopt};
}

constexpr std::string_view kRepeatedDetail = "declared more than once";

bool covers(const WaiverReport& report, const Violation& violation) {
  if (!report.effective) return false;
  // An unscoped waiver covers even a violation without a path; a scoped one has nothing to match
  // there and does not. An empty pattern list matches nothing.
  if (!report.scoped) return true;
  if (!violation.path) return false;
  return std::any_of(report.paths.begin(), report.paths.end(), [&](const std::string& pattern) {
    return match_path_pattern(pattern, *violation.path);
  });
}

}  // namespace

std::string_view waiver_check_outcome_name(WaiverCheckOutcome outcome) {
  switch (outcome) {
    case WaiverCheckOutcome::Satisfied:
      return "satisfied";
    case WaiverCheckOutcome::Failed:
      return "failed";
    default:
      return "not-evaluated";
  }
}

// The day is not checked against the month, so 2030-02-31 passes. The fixed width and zero padding
// are what let the expiry check compare dates as plain strings.
bool is_waiver_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(text[i])) return false;
  int month = (text[5] - '0') * 10 + (text[6] - '0');
  int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool is_since_commit_text(std::string_view text) {
  if (text.size() < 4 || text.size() > 40) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::optional<uint64_t> parse_waiver_count(std::string_view text) {
  // One sign at most: "+5" is 5, while "+" and "++5" are refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so value never wraps: after 1844674407370955161 a digit 5 still
    // fits and gives UINT64_MAX, but for a 6 the bound drops to 1844674407370955160 and the text
    // is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view waiver_stem(std::string_view keyword) {
  if (keyword.ends_with(':')) keyword.remove_suffix(1);
  return keyword;
}

ParsedWaivers parse_pr_body_waivers(std::string_view keyword, std::string_view text) {
  const std::string_view stem = waiver_stem(keyword);
  ParsedWaivers parsed;
  for_each_line(text, [&](std::string_view line) {
    line = trim_white_space_start(line);
    // Tested before the clause forms, and a line that matches ends here even when its reason is
    // blank. A blank reason adds no waiver, which keeps Waiver::reason non-empty.
    if (line.starts_with(keyword)) {
      std::string_view reason = trim_white_space(line.substr(keyword.size()));
      if (!reason.empty()) parsed.waivers.push_back({.reason = std::string(reason)});
      return;
    }
    if (!line.starts_with(stem)) return;
    std::string_view after = line.substr(stem.size());
    const auto form = std::find_if(kClauseForms.begin(), kClauseForms.end(),
                                   [&](const ClauseForm& f) { return after.starts_with(f.text); });
    // The stem followed by anything else is ordinary prose and is ignored.
    if (form == kClauseForms.end()) return;
    if (parsed.waivers.empty()) {
      parsed.unattached_waiver_lines.emplace_back(trim_white_space(line));
      return;
    }
    std::string_view value = trim_white_space(after.substr(form->text.size()));
    // A clause belongs to the nearest waiver above it.
    Waiver& waiver = parsed.waivers.back();
    if (form->tag != ClauseTag::Paths) {
      record_waiver_clause(form->name, std::string(value), clause_slot(waiver, form->tag),
                           waiver.repeated);
      return;
    }
    // Set even if no path follows, so a blank Paths clause gives a scoped waiver that covers
    // nothing rather than an unscoped one that covers everything. Further Paths lines add to the
    // same list and do not count as repeats.
    if (!waiver.paths) waiver.paths.emplace();
    while (true) {
      size_t comma = value.find(',');
      // Without a comma, npos takes the whole remainder as the last piece. "a, ,b" gives "a" and
      // "b".
      std::string_view piece = trim_white_space(value.substr(0, comma));
      if (!piece.empty()) waiver.paths->emplace_back(piece);
      if (comma == std::string_view::npos) break;
      value.remove_prefix(comma + 1);
    }
  });
  // Done after the last line because several Paths lines may feed one list. Sorting and removing
  // duplicates makes "b,a,b" and "a,b" the same scope, and so the same id.
  for (Waiver& waiver : parsed.waivers) {
    if (!waiver.paths) continue;
    std::sort(waiver.paths->begin(), waiver.paths->end());
    waiver.paths->erase(std::unique(waiver.paths->begin(), waiver.paths->end()),
                        waiver.paths->end());
  }
  return parsed;
}

std::string render_waiver_lines(std::string_view keyword, const ParsedWaivers& parsed) {
  const std::string_view stem = waiver_stem(keyword);
  std::string out;
  // These must come before the first waiver line, or parsing would attach them to a waiver.
  for (const std::string& line : parsed.unattached_waiver_lines) out += line + "\n";
  for (const Waiver& waiver : parsed.waivers) {
    out += fmt::format("{} {}\n", keyword, waiver.reason);
    if (waiver.paths) out += fmt::format("{}-Paths: {}\n", stem, fmt::join(*waiver.paths, ", "));
    for (const ClauseForm& form : kClauseForms) {
      if (form.tag == ClauseTag::Paths) continue;
      if (const auto& slot = clause_slot(waiver, form.tag))
        out += fmt::format("{}{} {}\n", stem, form.text, *slot);
    }
    // A second declaration, in the order the repeats were met, marks each repeat.
    for (const std::string& name : waiver.repeated) {
      for (const ClauseForm& form : kClauseForms) {
        if (form.name != name || form.tag == ClauseTag::Paths) continue;
        // The first value is written again because parsing drops a repeat's value and keeps just
        // its name.
        if (const auto& slot = clause_slot(waiver, form.tag))
          out += fmt::format("{}{} {}\n", stem, form.text, *slot);
      }
    }
  }
  return out;
}

// Recorded uses are looked up by this id, so altering how it is built disconnects waivers from
// their counts.
std::string compute_waiver_id(const Waiver& waiver) {
  // The leading word keeps a waiver with an empty path list distinct from an unscoped one.
  std::string scope = waiver.paths ? fmt::format("scoped\n{}", fmt::join(*waiver.paths, "\n"))
                                   : std::string("unscoped\n");
  std::vector<CorpusFile> entries = {
      {"reason", waiver.reason},
      {"scope", std::move(scope)},
      {"until", waiver.until.value_or("")},
      {"since", waiver.since.value_or("")},
      {"maxUses", waiver.max_uses.value_or("")},
      {"repeated", fmt::format("{}", fmt::join(waiver.repeated, "\n"))},
  };
  return sha256_pin(digest_corpus_files(std::move(entries)));
}

// Each declared clause yields one check, tried in a fixed order: repeated, malformed, no input,
// then judged. A bad declaration thus fails even when the caller supplied nothing to judge it by.
std::vector<WaiverCheck> evaluate_waiver_clauses(const Waiver& waiver, std::string_view id,
                                                 const WaiverInputs& inputs) {
  std::vector<WaiverCheck> checks;
  if (const auto& until = waiver.until) {
    constexpr std::string_view kCheck = "expiry";
    if (is_repeated(waiver, "Until")) {
      checks.push_back(failed_check(kCheck, *until, std::string(kRepeatedDetail)));
    } else if (!is_waiver_date(*until)) {
      checks.push_back(failed_check(kCheck, *until, "not a YYYY-MM-DD date"));
    } else if (!inputs.as_of) {
      // String order is date order here, provided as_of has the same form. The last day counts:
      // until 2030-01-31 holds as of that day and fails as of 2030-02-01.
      checks.push_back(unevaluated_check(kCheck, *until));
    } else if (*inputs.as_of <= *until) {
      checks.push_back(satisfied_check(kCheck, *until, *inputs.as_of));
    } else {
      checks.push_back(failed_check(
          kCheck, *until, fmt::format("expired: as of {}, after {}", *inputs.as_of, *until),
          *inputs.as_of));
    }
  }
  if (const auto& since = waiver.since) {
    constexpr std::string_view kCheck = "ancestry";
    // Found by the text exactly as declared, so the caller must key its answers the same way,
    // without expanding or changing case.
    auto answer = inputs.ancestry.find(*since);
    if (is_repeated(waiver, "Since")) {
      checks.push_back(failed_check(kCheck, *since, std::string(kRepeatedDetail)));
    } else if (!is_since_commit_text(*since)) {
      checks.push_back(failed_check(kCheck, *since, "not a 4 to 40 character hexadecimal commit"));
    } else if (answer == inputs.ancestry.end()) {
      checks.push_back(unevaluated_check(kCheck, *since));
    } else if (answer->second) {
      checks.push_back(satisfied_check(kCheck, *since, "true"));
    } else {
      checks.push_back(failed_check(
          kCheck, *since, fmt::format("{} is not an ancestor of the head under judgment", *since),
          "false"));
    }
  }
  if (const auto& max_uses = waiver.max_uses) {
    constexpr std::string_view kCheck = "uses";
    std::optional<uint64_t> limit = parse_waiver_count(*max_uses);
    auto recorded = inputs.uses.find(std::string(id));
    if (is_repeated(waiver, "Max-Uses")) {
      checks.push_back(failed_check(kCheck, *max_uses, std::string(kRepeatedDetail)));
    } else if (!limit || *limit == 0) {
      checks.push_back(failed_check(kCheck, *max_uses, "not a positive integer"));
    } else if (recorded == inputs.uses.end()) {
      // Strictly less, because the count is of earlier uses: with a limit of 3, 2 recorded uses
      // leave room for this one and 3 do not.
      checks.push_back(unevaluated_check(kCheck, *max_uses));
    } else if (recorded->second < *limit) {
      checks.push_back(satisfied_check(kCheck, *max_uses, std::to_string(recorded->second)));
    } else {
      checks.push_back(
          failed_check(kCheck, *max_uses,
                       fmt::format("already used {} time(s), limit {}", recorded->second, *limit),
                       std::to_string(recorded->second)));
    }
  }
  return checks;
}

std::vector<WaiverReport> evaluate_waivers(const std::vector<Waiver>& waivers,
                                           const WaiverInputs& inputs,
                                           const std::vector<Violation>& violations) {
  std::vector<WaiverReport> reports;
  reports.reserve(waivers.size());
  for (const Waiver& waiver : waivers) {
    WaiverReport report;
    report.id = compute_waiver_id(waiver);
    report.checks = evaluate_waiver_clauses(waiver, report.id, inputs);
    // Only a failed check disarms a waiver. One with no clauses, or with checks that lacked input,
    // stays effective.
    report.effective = std::none_of(report.checks.begin(), report.checks.end(), [](const auto& c) {
      return c.outcome == WaiverCheckOutcome::Failed;
    });
    report.scoped = waiver.paths.has_value();
    if (waiver.paths) report.paths = *waiver.paths;
    report.reason = waiver.reason;
    reports.push_back(std::move(report));
  }
  // No report after the first effective unscoped one can clear anything.
  const auto last = std::find_if(reports.begin(), reports.end(),
                                 [](const WaiverReport& r) { return r.effective && !r.scoped; });
  // The range includes the unscoped waiver itself: for scoped, unscoped, scoped, all effective, it
  // spans the first two. The end iterator is kept as it is, since it cannot be advanced.
  const auto stop = last == reports.end() ? last : last + 1;
  for (const Violation& violation : violations) {
    auto clearing = std::find_if(reports.begin(), stop,
                                 [&](const WaiverReport& r) { return covers(r, violation); });
    // Not found is stop, not reports.end(). A violation is credited to one waiver at most, and one
    // that nothing covers appears in no report.
    if (clearing != stop) clearing->clears.push_back({violation.code, violation.path});
  }
  return reports;
}

Json serialize_couple_violation(const CoupleViolation& violation) {
  Json out = {{"code", violation.code}};
  if (violation.path) out["path"] = *violation.path;
  return out;
}

Json serialize_waiver_report(const WaiverReport& report) {
  Json out = {{"id", report.id},
              {"reason", report.reason},
              {"scoped", report.scoped},
              {"effective", report.effective}};
  // Left out when empty, so "scoped" is what tells an empty scope from none.
  if (!report.paths.empty()) out["paths"] = report.paths;
  if (!report.checks.empty()) {
    Json checks = Json::array();
    for (const WaiverCheck& check : report.checks) {
      Json item = {{"check", check.check},
                   {"declared", check.declared},
                   {"outcome", waiver_check_outcome_name(check.outcome)}};
      if (check.input) item["input"] = *check.input;
      if (check.detail) item["detail"] = *check.detail;
      checks.push_back(std::move(item));
    }
    out["checks"] = std::move(checks);
  }
  // Written even when empty, unlike paths and checks.
  Json clears = Json::array();
  for (const CoupleViolation& cleared : report.clears)
    clears.push_back(serialize_couple_violation(cleared));
  out["clears"] = std::move(clears);
  return out;
}

}  // namespace brackwell
