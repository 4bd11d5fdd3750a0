/*
 * Judges a change against spec ownership: a changed file with owners needs an edit to the spec.md
 * of at least one of them, and with require_ownership on, a governed file needs a specific claim.
 * couple_change gets the records and index, from a fresh ledger or by rebuilding them, and passes
 * them to check_change_ownership, which walks the files, collects violations and then applies the
 * waivers. find_end_owners answers who owns a file at one end of the change. The last functions
 * tell callers which violations no waiver clears.
 */
#include "core/gates/couple_check.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/gates/couple_inputs.h"
#include "core/gates/revision_side.h"
#include "core/index/fresh_ledger.h"
#include "core/index/freshness.h"
#include "core/index/stale_reports.h"
#include "core/records/violation_json.h"
#include "core/spec/lines.h"
#include "core/workspace/path_bypass.h"
#include "core/workspace/territories.h"

namespace brackwell {
namespace {

using ViolationKey = std::pair<std::string, std::optional<std::string>>;

// Violations are matched by code and path together, so a waiver that clears C-001 on a path leaves
// a C-002 on the same path open.
std::set<ViolationKey> cleared_violations(const CoupleReport& report) {
  std::set<ViolationKey> cleared;
  for (const WaiverReport& waiver : report.waivers)
    for (const CoupleViolation& v : waiver.clears) cleared.emplace(v.code, v.path);
  return cleared;
}

// The revision a changed file is judged in.
struct Judging {
  // These refer to the caller's index and map or into a snapshot, so a Judging is valid only while
  // both live.
  const CodebaseIndex& index;
  const SupersessionMap& supersession;
  const PriorSnapshot* snapshot;  // none: the head tree
  std::string_view label;
};

Judging choose_judging(const ChangedFile& file, const PriorSnapshots& snapshots,
                       const CodebaseIndex& index, const SupersessionMap& supersession) {
  // A deleted file is gone from the head tree, so it is judged where it last existed: in the head
  // commit if it is listed in head_commit_deletions, otherwise in the merge base. Without that
  // snapshot the head tree's index has to do.
  if (file.deleted) {
    const bool at_head = snapshots.head_commit_deletions.contains(file.path);
    const std::optional<PriorSnapshot>& prior =
        at_head ? snapshots.head_commit : snapshots.merge_base;
    if (prior)
      return {prior->index, prior->supersession, &*prior, at_head ? "head-commit" : "merge-base"};
  }
  return {index, supersession, nullptr, "head-tree"};
}

}  // namespace

// The lines are views into the string inside `text`, so the caller must keep it alive while using
// them.
std::vector<std::string_view> text_lines(const std::optional<std::string>& text) {
  return text ? split_lines(*text) : std::vector<std::string_view>{};
}

std::set<std::string> find_end_owners(std::string_view specs_dir, const ChangedFile& file,
                                      const std::vector<LineRange>& ranges,
                                      const CodebaseIndex& index,
                                      const SupersessionMap& supersession,
                                      const std::vector<std::string_view>& lines,
                                      const std::vector<TreeLink>& links) {
  // A submodule is a commit id rather than text, so neither line ranges nor link aliases are
  // looked at.
  if (file.gitlink) return find_submodule_owners(file.path, index, supersession);
  std::set<std::string> owners =
      find_owning_specs(specs_dir, file.path, ranges, index, supersession, lines);
  // The alias is another name for the same file, so the same ranges and lines hold for it, and a
  // spec that claims only the link's path becomes an owner too.
  for (const std::string& alias : link_aliases(links, file.path))
    owners.merge(find_owning_specs(specs_dir, alias, ranges, index, supersession, lines));
  return owners;
}

// A missing date passes; only one that is given and malformed is a usage error.
Result<void> parse_waiver_as_of(const WaiverInputs& inputs) {
  if (!inputs.as_of || is_waiver_date(*inputs.as_of)) return {};
  return fail(CommandError::usage(
      fmt::format("waiver as-of '{}' is not a YYYY-MM-DD date", *inputs.as_of)));
}

Result<CoupleReport> couple_change(const Config& config, const std::filesystem::path& root,
                                   const ChangeSet& changes, const ParsedWaivers& waivers,
                                   const WaiverInputs& inputs, const PriorSnapshots& snapshots,
                                   const HeadOwners& head, const ChangeEnds& ends) {
  // Checked before the index work so that a bad date fails at once. check_change_ownership checks
  // again because it can be called without this function.
  if (auto as_of = parse_waiver_as_of(inputs); !as_of) return fail(std::move(as_of.error()));
  std::vector<SpecRecord> records;
  CodebaseIndex index;
  if (head.rebuild) {
    // The committed index answers for the configuration it was made under;
    // the change is judged under another, so its ownership is built again.
    auto freshness = check_index_freshness(head.own_config, root, 0, head.submodules);
    if (!freshness) return fail(std::move(freshness.error()));
    // A stale committed index is refused even though the rebuilt one is used below, so switching
    // configuration does not excuse it.
    if (auto fresh = require_fresh_index(*freshness); !fresh) return fail(std::move(fresh.error()));
    auto side = build_revision_side(config, root, CorpusGate::AcceptAny);
    if (!side) return fail(std::move(side.error()));
    records = std::move(side->corpus.document.specs);
    index = std::move(side->index.index);
  } else {
    auto ledger = load_fresh_ledger(config, root, head.submodules);
    if (!ledger) return fail(std::move(ledger.error()));
    records = std::move(ledger->registry.specs);
    index = std::move(ledger->index);
  }
  std::set<std::string> scope;
  // With no governed scope configured the set stays empty and the scope is not collected.
  if (!config.coverage.governed_scope.empty()) scope = collect_governed_scope(config, root);
  return check_change_ownership(
      config, records, index, scope, snapshots, changes, waivers, inputs,
      [&root](std::string_view path) { return read_worktree_text(root, path); }, ends);
}

Result<CoupleReport> check_change_ownership(
    const Config& config, const std::vector<SpecRecord>& records, const CodebaseIndex& index,
    const std::set<std::string>& governed_scope, const PriorSnapshots& snapshots,
    const ChangeSet& changes, const ParsedWaivers& waivers, const WaiverInputs& inputs,
    const LiveTextReader& read_live_text, const ChangeEnds& ends) {
  if (auto as_of = parse_waiver_as_of(inputs); !as_of) return fail(std::move(as_of.error()));
  // Deleted paths are included, so removing an owning spec.md counts as an authoring edit as well.
  std::set<std::string> edited;
  for (const ChangedFile& file : changes) edited.insert(file.path);
  const SupersessionMap live_supersession = build_supersession_map(records);
  // The spec.md paths looked up in `edited` are built from this; "specs/" would give
  // "specs//012-x/spec.md", which would not match a changed path.
  std::string_view specs_dir = config.layout.specs_dir;
  while (specs_dir.ends_with('/')) specs_dir.remove_suffix(1);

  CoupleReport report;
  for (const ChangedFile& file : changes) {
    const Judging judging = choose_judging(file, snapshots, index, live_supersession);
    // A path the base owns stays judged though the head no longer claims it.
    if (is_bypassed_path(config, judging.index, file.path) &&
        (!ends.base || file.deleted || is_bypassed_path(config, ends.base->index, file.path)))
      continue;
    if (file.deleted) {
      // True only when the snapshot lists its paths and this one is not among them; without a list
      // it stays false, so false does not prove that the file was there.
      const bool absent = judging.snapshot && judging.snapshot->paths &&
                          !judging.snapshot->paths->contains(file.path);
      report.deletions.push_back({file.path, std::string(judging.label), absent});
    }
    // Bypassed files have been skipped by now and are not counted.
    ++report.checked_paths;

    if (config.coupling.require_ownership && !file.deleted &&
        is_governed_path(config, index, governed_scope, file.path)) {
      ClaimStrength claim = find_specific_claim(index, file.path);
      // A claim that comes only from a package floor is not enough here, but it gets its own
      // message naming the floor's specs.
      if (claim.kind != ClaimStrength::Kind::Specific) {
        std::string message =
            claim.kind == ClaimStrength::Kind::None
                ? fmt::format("'{}' is not claimed by any spec (require_ownership is on)",
                              file.path)
                : fmt::format(
                      "'{}' has no specific owning spec; only the package floor of {} covers it "
                      "(require_ownership is on)",
                      file.path, fmt::join(claim.floor_specs, ", "));
        Violation violation = new_violation("C-002", Severity::Error, std::move(message));
        violation.path = file.path;
        report.violations.push_back(std::move(violation));
        // The file is done after a C-002, so it does not get a C-001 from the same pass.
        continue;
      }
    }

    std::optional<std::string> text;
    // Head text is read only when there are new-side ranges to look up in it; a file with none is
    // passed on with no lines.
    if (read_live_text && !file.deleted && !file.lines.empty()) text = read_live_text(file.path);
    std::set<std::string> owners;
    // A deleted file is judged whole in the revision it lived in.
    if (ends.base && !file.deleted) {
      std::optional<std::string> base_text;
      if (ends.base->read_text && !file.old_lines.empty())
        base_text = ends.base->read_text(file.path);
      // The base is asked first, so a change that also moves a claim still answers to the spec
      // that owned the lines before it.
      owners = find_end_owners(specs_dir, file, file.old_lines, ends.base->index,
                               ends.base->supersession, text_lines(base_text), ends.base->links);
    }
    // Reached with owners when the base named some; otherwise, as for a new or deleted file, the
    // judging revision decides. The head's links describe the head tree, so they are not used with
    // an older snapshot.
    if (owners.empty())
      owners = find_end_owners(specs_dir, file, file.lines, judging.index, judging.supersession,
                               text_lines(text),
                               judging.snapshot ? std::vector<TreeLink>{} : ends.head_links);
    // A file that nobody owns is no C-001.
    if (owners.empty()) continue;
    const bool authored = std::any_of(owners.begin(), owners.end(), [&](const std::string& id) {
      return edited.contains(fmt::format("{}/{}/spec.md", specs_dir, id));
    });
    if (authored) continue;
    Violation violation =
        new_violation("C-001", Severity::Error,
                      fmt::format("'{}' changed without an authoring edit to any owning spec ({})",
                                  file.path, fmt::join(owners, ", ")));
    violation.path = file.path;
    violation.owners.assign(owners.begin(), owners.end());
    report.violations.push_back(std::move(violation));
  }

  // A stable sort keeps violations of the same path in the order they were found, so the report
  // does not vary between runs.
  std::stable_sort(report.violations.begin(), report.violations.end(),
                   [](const Violation& a, const Violation& b) { return a.path < b.path; });
  std::stable_sort(
      report.deletions.begin(), report.deletions.end(),
      [](const CoupleDeletion& a, const CoupleDeletion& b) { return a.path < b.path; });
  // Waivers are evaluated once the violations are complete and sorted, since what each one clears
  // is worked out from this list.
  report.waivers = evaluate_waivers(waivers.waivers, inputs, report.violations);
  report.unattached_waiver_lines = waivers.unattached_waiver_lines;

  const std::set<ViolationKey> cleared = cleared_violations(report);
  // With no violations this is true as well, so an effective waiver's reason is still put in the
  // report.
  const bool all_cleared =
      std::all_of(report.violations.begin(), report.violations.end(), [&](const Violation& v) {
        return cleared.contains({v.code, v.path});
      });
  if (all_cleared) {
    // The first effective waiver in report order gives the reason, even when several together
    // cleared the violations.
    auto effective = std::find_if(report.waivers.begin(), report.waivers.end(),
                                  [](const WaiverReport& w) { return w.effective; });
    if (effective != report.waivers.end()) report.waiver = effective->reason;
  }
  return report;
}

bool has_unwaived_violations(const CoupleReport& report) {
  return !unwaived_violations(report).empty();
}

std::vector<Violation> unwaived_violations(const CoupleReport& report) {
  // Without waiver entries the single `waiver` text decides for the whole report: if it is set
  // nothing is open, otherwise every violation is.
  if (report.waivers.empty()) return report.waiver ? std::vector<Violation>{} : report.violations;
  const std::set<ViolationKey> cleared = cleared_violations(report);
  std::vector<Violation> open;
  for (const Violation& v : report.violations)
    if (!cleared.contains({v.code, v.path})) open.push_back(v);
  return open;
}

}  // namespace brackwell
