/*
 * Presents the outcome of interface checks, as JSON and as lines of text, and decides whether a
 * report counts as failed. Both forms take their outcome names from the same two functions. The
 * JSON lists every reference, while the text leaves out the current ones and ends with a line of
 * totals. The totals come from the summary, which count_interface_outcome fills one outcome at a
 * time; nothing here recounts them from the references.
 */
#include "core/content/interface_report.h"

#include <fmt/format.h>

namespace brackwell {
namespace {

// Appends a heading such as "stale  a -> b:c", then indented details that depend on the outcome,
// then one line per section.
void render_check(const InterfaceCheck& check, std::vector<std::string>& lines) {
  lines.push_back(fmt::format("{}  {} -> {}:{}", interface_outcome_name(check.outcome),
                              check.declared_by, check.corpus, check.spec));
  switch (check.outcome) {
    case InterfaceOutcome::Missing:
      lines.push_back(
          fmt::format("  the export for '{}' has no spec '{}'", check.corpus, check.spec));
      break;
    case InterfaceOutcome::Unverified:
      lines.push_back(fmt::format("  no --export was supplied for corpus '{}'", check.corpus));
      break;
    // Both outcomes show the pinned digest, with the observed one below it when there is one, so
    // the two can be compared by eye.
    case InterfaceOutcome::SectionsCurrent:
    case InterfaceOutcome::Stale:
      lines.push_back(fmt::format("  pinned   {}", check.digest));
      if (check.observed_digest)
        lines.push_back(fmt::format("  observed {}", *check.observed_digest));
      break;
    // Adds no detail; render_interface_report does not pass current checks here anyway.
    case InterfaceOutcome::Current:
      break;
  }
  // Runs whatever the reference's own outcome, so sections that are current are listed too.
  for (const SectionCheck& section : check.sections) {
    switch (section.outcome) {
      case SectionOutcome::Current:
        lines.push_back(fmt::format("  section {}: current", section.anchor));
        break;
      case SectionOutcome::Stale:
        // A dash fills the place of an observed digest that is absent.
        lines.push_back(fmt::format("  section {}: stale, pinned {} observed {}", section.anchor,
                                    section.digest, section.observed_digest.value_or("-")));
        break;
      case SectionOutcome::Missing:
        lines.push_back(fmt::format("  section {}: missing from the cited spec", section.anchor));
        break;
    }
  }
}

}  // namespace

// The enum value is the index into the names, so their order must follow the enum's declaration
// and a new outcome needs its name at the same position. These names appear in both the JSON and
// the text.
std::string_view interface_outcome_name(InterfaceOutcome outcome) {
  static constexpr std::string_view kNames[] = {"current", "sections-current", "stale", "missing",
                                                "unverified"};
  return kNames[static_cast<size_t>(outcome)];
}

std::string_view section_outcome_name(SectionOutcome outcome) {
  static constexpr std::string_view kNames[] = {"current", "stale", "missing"};
  return kNames[static_cast<size_t>(outcome)];
}

// Adds to exactly one counter per call, so calling it once for each reference makes the five
// counters sum to the number of references.
void count_interface_outcome(InterfaceSummary& summary, InterfaceOutcome outcome) {
  switch (outcome) {
    case InterfaceOutcome::Current:
      ++summary.current;
      break;
    case InterfaceOutcome::SectionsCurrent:
      ++summary.sections_current;
      break;
    case InterfaceOutcome::Stale:
      ++summary.stale;
      break;
    case InterfaceOutcome::Missing:
      ++summary.missing;
      break;
    case InterfaceOutcome::Unverified:
      ++summary.unverified;
      break;
  }
}

// Unverified counts as failure just as stale and missing do, while sections-current passes. With 0
// stale, 0 missing and 1 unverified the sum is 1 and the report fails.
bool interface_report_fails(const InterfaceReport& report) {
  const InterfaceSummary& s = report.summary;
  return s.stale + s.missing + s.unverified > 0;
}

Json write_section_check(const SectionCheck& section) {
  Json out = Json::object();
  out["anchor"] = section.anchor;
  out["digest"] = section.digest;
  // An absent digest leaves the member out instead of writing null; write_interface_check does the
  // same.
  if (section.observed_digest) out["observedDigest"] = *section.observed_digest;
  out["outcome"] = section_outcome_name(section.outcome);
  return out;
}

Json write_interface_check(const InterfaceCheck& check) {
  Json out = Json::object();
  out["declaredBy"] = check.declared_by;
  out["corpus"] = check.corpus;
  out["spec"] = check.spec;
  out["digest"] = check.digest;
  if (check.observed_digest) out["observedDigest"] = *check.observed_digest;
  out["outcome"] = interface_outcome_name(check.outcome);
  // The sections member appears only when there are some, so readers must take its absence as an
  // empty list.
  if (!check.sections.empty()) {
    Json sections = Json::array();
    for (const SectionCheck& section : check.sections)
      sections.push_back(write_section_check(section));
    out["sections"] = std::move(sections);
  }
  return out;
}

Json write_interface_summary(const InterfaceSummary& summary) {
  return Json{{"current", summary.current},
              {"sectionsCurrent", summary.sections_current},
              {"stale", summary.stale},
              {"missing", summary.missing},
              {"unverified", summary.unverified}};
}

Json write_interface_report(const InterfaceReport& report) {
  Json references = Json::array();
  for (const InterfaceCheck& check : report.references)
    references.push_back(write_interface_check(check));
  return Json{{"references", std::move(references)},
              {"summary", write_interface_summary(report.summary)}};
}

// The totals line is always added, so an empty report still gives one line, starting with
// "references: 0". That first number is the size of the list, current references included,
// although they get no lines of their own.
std::vector<std::string> render_interface_report(const InterfaceReport& report) {
  std::vector<std::string> lines;
  for (const InterfaceCheck& check : report.references)
    if (check.outcome != InterfaceOutcome::Current) render_check(check, lines);
  const InterfaceSummary& s = report.summary;
  lines.push_back(fmt::format(
      "references: {} (current {}, sections-current {}, stale {}, missing {}, unverified {})",
      report.references.size(), s.current, s.sections_current, s.stale, s.missing, s.unverified));
  return lines;
}

}  // namespace brackwell
