/*
 * Warns about amends_sections entries that match no heading in any spec the record amends. An
 * entry may be a heading's number or its slug, and one match in one amended spec is enough.
 */
#include <fmt/format.h>

#include "core/lint/corpus_rules.h"
#include "core/lint/lint_finding.h"
#include "core/spec/markdown.h"

namespace brackwell {
namespace {

bool names_a_section(const SpecRecord& amended, std::string_view entry) {
  for (std::string_view heading : amended.section_headings) {
    // A heading without a number yields an empty optional, which equals no entry, so such a
    // heading can match only by its slug.
    if (heading_number(heading) == entry || slugify_heading(heading) == entry) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> heading_number(std::string_view heading) {
  size_t end = 0;
  while (end < heading.size() &&
         ((heading[end] >= '0' && heading[end] <= '9') || heading[end] == '.')) {
    ++end;
  }
  std::string_view run = heading.substr(0, end);
  while (!run.empty() && run.back() == '.') run.remove_suffix(1);
  // A run made only of dots is empty by now, and ".5 Scope" still opens with a dot, so neither has
  // a number. Nothing needs to follow the digits: "2nd pass" gives "2".
  if (run.empty() || run.front() == '.') return std::nullopt;
  return run;
}

void lint_amended_sections(const LintContext& context, std::vector<Violation>& findings) {
  for (const SpecRecord& record : context.records()) {
    for (const std::string& entry : record.amends_sections) {
      bool satisfied = false;
      for (const std::string& id : record.amends) {
        const SpecRecord* amended = context.find(id);
        // An id with no record is passed over, so an entry is reported when none of the amended
        // ids is known.
        if (amended && names_a_section(*amended, entry)) {
          satisfied = true;
          break;
        }
      }
      if (satisfied) continue;
      findings.push_back(make_lint_warning(
          "L-017",
          fmt::format("spec '{}' amends_sections names '{}', which is the number or anchor of no "
                      "section in the spec(s) it amends ({})",
                      record.id, entry, fmt::join(record.amends, ", ")),
          record.spec_path));
    }
  }
}

}  // namespace brackwell
