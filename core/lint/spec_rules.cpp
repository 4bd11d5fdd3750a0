/*
 * Runs the per-spec lint rules over one compiled record and appends what they find to the caller's
 * vector. lint_spec_record drives the rules in a fixed sequence, so the order of findings for a
 * record is stable. Rules that need more than the record take it from the LintContext: the config,
 * the known ids, the title ordinals and the root. A rule reports by appending and returns nothing,
 * so one spec can collect several findings and no rule here stops a later one.
 */
#include "core/lint/spec_rules.h"

#include <fmt/format.h>

#include "core/lint/lint_finding.h"
#include "core/lint/title_heading.h"
#include "core/records/claimed_units.h"
#include "core/spec/markdown.h"
#include "core/support/file_text.h"

namespace brackwell {
namespace {

// depends_on and conflicts are left out on purpose of the rule: a spec that merely depends on
// others, or disputes one, still claims no territory and gets L-001.
bool has_ownership_edge(const SpecRecord& r) {
  return !r.establishes.empty() || !r.extends.empty() || !r.refines.empty() ||
         !r.supersedes.empty() || !r.amends.empty() || !r.co_authority.empty() ||
         !r.constrains.empty();
}

void lint_no_ownership_edge(const SpecRecord& r, std::vector<Violation>& findings) {
  // Deferred and retroactive specs are exempt, as are specs that are not live. A record without an
  // origin counts as not retroactive, so it stays subject to the rule.
  const bool deferred = r.implementation == Implementation::Deferred;
  const bool retroactive = r.origin && r.origin->retroactive;
  if (!is_live_spec(r) || deferred || retroactive || has_ownership_edge(r)) return;
  findings.push_back(make_lint_warning(
      "L-001", fmt::format("spec '{}' declares no ownership edge (claims no territory)", r.id),
      r.spec_path));
}

// The file's title ordinal as compiled, or read from the file now; an
// unreadable file has none.
std::optional<std::string> title_ordinal_of(const LintContext& context, const SpecRecord& r) {
  // A supplied map spares the file read. A path the map does not hold falls through to the disk,
  // so a partial map still gives an answer.
  if (const TitleOrdinals* titles = context.title_ordinals()) {
    if (auto found = titles->find(r.spec_path); found != titles->end()) return found->second;
  }
  Result<std::string> text = read_utf8_file(context.root() / r.spec_path);
  if (!text) return std::nullopt;
  return find_title_heading_ordinal(*text);
}

void lint_title_heading(const LintContext& context, const SpecRecord& r,
                        std::vector<Violation>& findings) {
  // Ids without exactly three leading digits leave here, before any file is read. This also
  // guarantees the three characters that substr takes below.
  if (!has_three_digit_ordinal(r.id)) return;
  std::optional<std::string> ordinal = title_ordinal_of(context, r);
  // For id "049-compile", a title "# 049: ..." passes and "# 050: ..." yields L-013. A file with
  // no ordinal heading passes too: the rule reports a contradiction, not an absence.
  if (!ordinal || *ordinal == std::string_view(r.id).substr(0, 3)) return;
  findings.push_back(make_lint_warning(
      "L-013",
      fmt::format("spec '{}' is titled '{}': its title heading names another spec's ordinal. The "
                  "directory and the heading state the same fact, and they disagree",
                  r.id, *ordinal),
      r.spec_path));
}

void lint_unknown_references(const LintContext& context, const SpecRecord& r,
                             std::vector<Violation>& findings) {
  // Reports per mention, not per id: an unknown spec named in both amends and extends yields two
  // L-004 findings.
  auto check = [&](const std::string& reference) {
    if (context.is_known_id(reference)) return;
    findings.push_back(make_lint_warning(
        "L-004", fmt::format("spec '{}' references unknown spec '{}'", r.id, reference),
        r.spec_path));
  };
  // The loop order sets the order of the L-004 findings. Ids in depends_on are not passed to check
  // here.
  for (const SupersedeItem& item : r.supersedes) check(item.spec());
  for (const std::string& id : r.amends) check(id);
  for (const ExtendItem& item : r.extends) check(item.spec);
  for (const RefineItem& item : r.refines) {
    for (const std::string& id : item.refines_specs) check(id);
  }
  for (const CoAuthorityItem& item : r.co_authority) {
    for (const std::string& id : item.with_specs) check(id);
  }
  for (const ConstrainItem& item : r.constrains) {
    for (const std::string& id : item.target_specs) check(id);
  }
}

void lint_state_dir_claims(const LintContext& context, const SpecRecord& r,
                           std::vector<Violation>& findings) {
  const LayoutConfig& layout = context.config().layout;
  // With no state directory configured there is nothing to be inside of, so the rule is off.
  if (layout.state_dir.empty()) return;
  for (const UnitRef* unit : claimed_units(r)) {
    std::optional<std::string_view> path = claimed_path(*unit);
    // Units that carry no path cannot lie in a directory and are skipped. The rest yield one error
    // per offending unit.
    if (!path || !layout.is_in_state_dir(*path)) continue;
    findings.push_back(make_lint_finding(
        "L-006", Severity::Error,
        fmt::format("spec '{}' claims '{}', which is inside the ungoverned layout.state_dir '{}': "
                    "move the file out of the state root, or stop claiming it",
                    r.id, *path, layout.state_dir),
        r.spec_path));
  }
}

void lint_backward_dependencies(const LintContext& context, const SpecRecord& r,
                                std::vector<Violation>& findings) {
  // Opt-in rule: without the config flag, dependencies may point to any ordinal.
  if (!context.config().lint.require_ordinal_monotonic_depends_on) return;
  const std::optional<uint64_t> own = leading_ordinal(r.id);
  for (const std::string& entry : r.depends_on) {
    const std::optional<uint64_t> target = leading_ordinal(entry);
    // An ordinal missing on either side makes the pair incomparable, so it is passed over.
    // Equality is reported: for spec 049, a dependency on 012 passes, while 049 and 050 are both
    // errors. The comparison is numeric, so 99 is lower than 100 whatever the padding.
    if (!own || !target || *target < *own) continue;
    findings.push_back(make_lint_finding(
        "L-007", Severity::Error,
        fmt::format("spec '{}' depends_on '{}', which is not a lower ordinal ({:03} >= {:03}): a "
                    "dependency points backward in filing order",
                    r.id, entry, *target, *own),
        r.spec_path));
  }
}

void lint_headings(const SpecRecord& r, std::vector<Violation>& findings) {
  for (std::string_view heading : r.section_headings) {
    const std::string anchor = slugify_heading(heading);
    // The test runs on the slug rather than the raw heading, since the anchor is what a consumer
    // looks up. The message prints both, so the reader can see how the heading was turned into its
    // anchor.
    if (!is_defect_entry_anchor(anchor)) continue;
    findings.push_back(make_lint_finding(
        "L-009", Severity::Info,
        fmt::format("spec '{}' has heading '{}' (anchor '{}'), which is not the defects anchor: a "
                    "consumer looking for '{}' will not find this section",
                    r.id, heading, anchor, "known-defects"),
        r.spec_path));
  }
  // A record without headings skips the loop above, so L-005 and L-009 cannot both appear for one
  // spec.
  if (r.section_headings.empty()) {
    findings.push_back(make_lint_finding(
        "L-005", Severity::Info, fmt::format("spec '{}' has no body sections", r.id), r.spec_path));
  }
}

void lint_unresolved_conflicts(const SpecRecord& r, std::vector<Violation>& findings) {
  for (const Conflict& conflict : r.conflicts) {
    // Any resolution value other than Unresolved counts as settled here and is passed over.
    if (conflict.resolution != ConflictResolution::Unresolved) continue;
    findings.push_back(
        make_lint_warning("L-014",
                          fmt::format("spec '{}' declares an unresolved conflict with '{}'", r.id,
                                      conflict.obligation),
                          r.spec_path));
  }
}

}  // namespace

// Reading stops at the first non-digit, so "049-compile" gives 49 and leading zeros do not matter.
std::optional<uint64_t> leading_ordinal(std::string_view text) {
  uint64_t value = 0;
  size_t digits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, because unsigned overflow would wrap silently. With value
    // 1844674407370955161, digit 5 gives exactly UINT64_MAX and passes, while digit 6 lowers the
    // bound to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++digits;
  }
  // The count tells "no digits" from a real zero: "0-x" returns 0, "x" returns nothing.
  if (digits == 0) return std::nullopt;
  return value;
}

void lint_spec_record(const LintContext& context, const SpecRecord& record,
                      std::vector<Violation>& findings) {
  lint_no_ownership_edge(record, findings);
  // A domain, like a kind below, is demanded only when the config lists allowed ones. This checks
  // presence; whether the value is in the list is not tested here.
  if (!context.config().domains.allowed.empty() && !record.domain) {
    findings.push_back(make_lint_warning("L-002", fmt::format("spec '{}' has no domain", record.id),
                                         record.spec_path));
  }
  if (!context.config().kind.allowed.empty() && !record.kind) {
    findings.push_back(make_lint_warning("L-003", fmt::format("spec '{}' has no kind", record.id),
                                         record.spec_path));
  }
  lint_title_heading(context, record, findings);
  lint_unknown_references(context, record, findings);
  lint_state_dir_claims(context, record, findings);
  lint_backward_dependencies(context, record, findings);
  lint_headings(record, findings);
  lint_unresolved_conflicts(record, findings);
  lint_moves(context, record, findings);
}

}  // namespace brackwell
