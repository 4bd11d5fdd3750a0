/*
 * Turns a finished couple report into JSON or into text for one of two output streams; it judges
 * nothing itself. render_couple_text picks the case from the unwaived list and the report's
 * waiver, then joins headline, waiver block and notes. Only when violations still stand does it
 * call render_couple_remedies, which picks out the drift among them and has suggested_edge write
 * an edge the author can paste. The functions share no state and may be called in any order, but
 * the unwaived list must belong to the report passed with it.
 */
#include "core/gates/couple_report.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/text.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {
namespace {

// Only NotEvaluated is worded here; every other outcome prints the name waiver_check_outcome_name
// gives it.
std::string_view check_outcome_text(WaiverCheckOutcome outcome) {
  return outcome == WaiverCheckOutcome::NotEvaluated ? "not evaluated"
                                                     : waiver_check_outcome_name(outcome);
}

// A lone unscoped waiver without clauses (the auto-waiver among them) says
// nothing the waived line does not.
bool shows_waiver_report(const CoupleReport& report) {
  // Two waivers, or one unattached line, are enough to show the block whatever the waivers hold.
  if (!report.unattached_waiver_lines.empty() || report.waivers.size() > 1) return true;
  // The size test also guards the index: with no waivers it is false before waivers[0] is read.
  return report.waivers.size() == 1 &&
         (report.waivers[0].scoped || !report.waivers[0].checks.empty());
}

// Writes the example under remedy 2. With exactly one spec.md among the changes, the author's spec
// is taken to be that one and real edges are filled in; with none or several there is no telling
// which, so a template with placeholders is returned.
std::string suggested_edge(const Config& config, const std::vector<Violation>& drift,
                           const ChangeSet& changes) {
  std::vector<std::string_view> edited;
  // The ids are views into the changed paths, so file is bound by reference; a copy made for each
  // turn of the loop would leave them dangling.
  for (const ChangedFile& file : changes)
    if (auto id = spec_id_of_spec_md(config.layout.specs_dir, file.path)) edited.push_back(*id);
  if (edited.size() != 1) {
    return "     In your spec's frontmatter:\n\n       extends:\n         - { spec: "
           "\"<owning-spec-id>\", unit: \"<path>\", nature: additive }\n\n";
  }
  // The path below is joined with its own slash, so "specs/" is cut to "specs" to avoid printing
  // "specs//" before the id.
  std::string_view dir = config.layout.specs_dir;
  while (dir.ends_with('/')) dir.remove_suffix(1);
  std::string out = fmt::format(
      "     spec {0} is the only spec.md edited in this diff, and owns none of\n     the paths "
      "above. Cross into the owning territory by declaring, in\n     {1}/{0}/spec.md:\n\n       "
      "extends:\n",
      escape_control_characters(edited[0]), escape_control_characters(dir));
  for (const Violation& v : drift) {
    // An edge needs both a unit and a spec to name, so a violation lacking either adds no line.
    // Where a path has several owners the first is used, since any one of them clears it.
    if (!v.path || v.owners.empty()) continue;
    out += fmt::format("         - {{ spec: \"{}\", unit: \"{}\", nature: additive }}\n",
                       escape_control_characters(v.owners.front()),
                       escape_control_characters(*v.path));
  }
  out +=
      "\n     A suggestion, not an instruction, and not the only correct form:\n     where a path "
      "has several owners any one of them clears it, a narrower\n     section or symbol unit is "
      "available if you want the claim tighter,\n     and `nature` is a free-text hint "
      "(`superseding` describes a crossing\n     that replaces behavior rather than adding to it). "
      "If you did not mean\n     to touch the path, revert the touch and declare nothing.\n\n";
  return out;
}

}  // namespace

Json serialize_couple_report(const CoupleReport& report) {
  Json violations = Json::array();
  for (const Violation& v : report.violations) violations.push_back(violation_to_json(v));
  // These two keys are present even at zero or empty. The keys added below appear only when they
  // have content, so a consumer must read a missing key as none.
  Json out = {{"checkedPaths", report.checked_paths}, {"violations", std::move(violations)}};
  if (report.waiver) out["waiver"] = *report.waiver;
  if (!report.deletions.empty()) {
    Json deletions = Json::array();
    for (const CoupleDeletion& d : report.deletions) {
      Json item = {{"path", d.path}, {"snapshot", d.snapshot}};
      // Written only when true; a missing key means false.
      if (d.absent_at_snapshot) item["absentAtSnapshot"] = true;
      deletions.push_back(std::move(item));
    }
    out["deletions"] = std::move(deletions);
  }
  // JSON carries every waiver report, including the lone plain one that shows_waiver_report keeps
  // out of the text.
  if (!report.waivers.empty()) {
    Json waivers = Json::array();
    for (const WaiverReport& w : report.waivers) waivers.push_back(serialize_waiver_report(w));
    out["waivers"] = std::move(waivers);
  }
  if (!report.unattached_waiver_lines.empty())
    out["unattachedWaiverLines"] = report.unattached_waiver_lines;
  return out;
}

// The texts of the pull request, the branch and the index are printed with
// their control characters escaped, so that none can rewrite the log line
// it lands on.
std::string render_waiver_report(const CoupleReport& report) {
  std::string out;
  // Raised before it is printed, so the first waiver is number 1.
  size_t number = 0;
  for (const WaiverReport& w : report.waivers) {
    std::string scope = w.scoped ? "scoped to " + join_escaped(w.paths, ", ")
                                 : std::string("unscoped (clears every violation)");
    // The count at the end equals the number of "clears" lines that follow: a waiver with two
    // cleared violations says "cleared 2" and lists both, with "-" for one that has no path.
    out += fmt::format("  waiver {} {}: \"{}\", {}, {}, cleared {}\n", ++number, w.id,
                       escape_control_characters(w.reason), scope,
                       w.effective ? "effective" : "REFUSED", w.clears.size());
    for (const CoupleViolation& cleared : w.clears)
      out += fmt::format("    clears {} {}\n", cleared.code,
                         escape_control_characters(cleared.path.value_or("-")));
    for (const WaiverCheck& check : w.checks) {
      // The optional parts bring their own separators, so a check without input or detail ends
      // cleanly at "(declared x)".
      out += fmt::format(
          "    {}: {} (declared {}{}){}\n", check.check, check_outcome_text(check.outcome),
          escape_control_characters(check.declared),
          check.input ? ", input " + escape_control_characters(*check.input) : std::string(),
          check.detail ? ": " + escape_control_characters(*check.detail) : std::string());
    }
  }
  for (const std::string& line : report.unattached_waiver_lines)
    out += fmt::format("  unattached waiver line, narrows nothing: {}\n",
                       escape_control_characters(line));
  return out;
}

std::string render_couple_remedies(const Config& config, const std::vector<Violation>& unwaived,
                                   const ChangeSet& changes) {
  const std::string keyword = escape_control_characters(config.coupling.waiver_keyword);
  // The edge advice fits C-001 alone, so those violations are copied out and the rest only
  // influence the wording.
  std::vector<Violation> drift;
  for (const Violation& v : unwaived)
    if (v.code == "C-001") drift.push_back(v);
  if (drift.empty()) {
    return fmt::format(
        "\nResolve by editing an owning spec's spec.md (C-001), claiming the path in a spec's "
        "owning edge (C-002), or add a '{}' line to the PR body.\n",
        keyword);
  }
  // Any violation that is not C-001 is treated here as unclaimed: three unwaived with two drift is
  // mixed, which adds the hint to the heading and remedy 4 at the end. The two must stay under the
  // same condition, as the hint refers to remedy 4 by number.
  const bool mixed = drift.size() != unwaived.size();
  std::string out = "\nResolve, in the order an author should consider them";
  if (mixed) out += " (1-3 answer C-001; 4 answers C-002)";
  out += ":\n\n";
  out +=
      "  1. Edit the owning spec's spec.md. The right door when the spec that owns\n     the path "
      "is the one you are authoring.\n\n";
  out +=
      "  2. Declare an `extends` edge in your OWN spec, naming the owning spec\n     and the unit "
      "you touched. That makes your spec a legitimate owner of\n     the unit, so the gate clears "
      "on the next run. It amends nobody and\n     needs no waiver. An `amends` edge does not do "
      "this: it changes what\n     the amended spec requires, never who owns its code (spec "
      "142).\n\n";
  // Belongs directly below remedy 2, whose edge it spells out.
  out += suggested_edge(config, drift, changes);
  out += fmt::format(
      "  3. Add a '{} <reason>' line to the PR body. A waiver is a\n     human instrument: it "
      "needs explicit human approval, and is not a\n     flag an unattended session sets for "
      "itself.\n",
      keyword);
  if (mixed) {
    out +=
        "\n  4. For the unclaimed path(s) above, claim the path in a spec's owning\n     edge.\n";
  }
  return out;
}

// The unwaived list is tested first, so a violation that still stands wins even when the report
// also has a waiver. That case fills err alone; the pass and waived cases fill out alone.
CoupleText render_couple_text(const Config& config, const CoupleReport& report,
                              const std::vector<Violation>& unwaived, const ChangeSet& changes,
                              bool auto_waived) {
  CoupleText text;
  std::string notes;
  for (const std::string& note : report.notes)
    notes += fmt::format("\n{}\n", escape_control_characters(note));
  // Built before the cases split because each of them prints it; it stays empty when it would add
  // nothing.
  const std::string waivers = shows_waiver_report(report) ? render_waiver_report(report) : "";
  if (!unwaived.empty()) {
    // Drift is what remains after C-002 is counted: five unwaived with two C-002 print "5
    // violation(s): 3 drift (C-001), 2 unclaimed". render_couple_remedies counts the other way,
    // from C-001, so a third code would need a change in both places.
    const size_t total = unwaived.size();
    const size_t unclaimed = static_cast<size_t>(std::count_if(
        unwaived.begin(), unwaived.end(), [](const Violation& v) { return v.code == "C-002"; }));
    text.err = unclaimed != 0
                   ? fmt::format(
                         "brackwell couple: {} violation(s): {} drift (C-001), {} unclaimed "
                         "(C-002, require_ownership is on).\n\n",
                         total, total - unclaimed, unclaimed)
                   : fmt::format(
                         "brackwell couple: {} drift violation(s): a changed path lacks an "
                         "authoring edit to an owning spec.\n\n",
                         total);
    for (const Violation& v : unwaived)
      text.err += fmt::format("  {} {}\n", v.code, escape_control_characters(v.message));
    // The waiver block comes right after the violations, so a refused waiver is seen before the
    // advice on what to do next.
    text.err += waivers;
    text.err += render_couple_remedies(config, unwaived, changes);
    text.err += notes;
    // Put in front last, once the whole block has been assembled.
    if (report.preface) text.err = *report.preface + "\n" + text.err;
    return text;
  }
  const std::string preface = report.preface ? *report.preface + "\n" : std::string();
  if (!report.waiver) {
    text.out =
        preface +
        fmt::format("brackwell couple: OK: {} path(s) checked, no drift.\n", report.checked_paths) +
        waivers + notes;
    return text;
  }
  // auto_waived changes a single word of the headline; the reason comes from the report either
  // way.
  text.out = preface + fmt::format("brackwell couple: {} violation(s) {}, reason: {}\n",
                                   report.violations.size(), auto_waived ? "auto-waived" : "waived",
                                   escape_control_characters(*report.waiver));
  // Lists the report's own violations, because the unwaived list is empty by this point.
  for (const Violation& v : report.violations)
    text.out += fmt::format("  {} (waived)\n", escape_control_characters(v.message));
  text.out += waivers + notes;
  return text;
}

}  // namespace brackwell
