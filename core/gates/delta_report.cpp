/*
 * Classifies a set of changed paths between two trees under a single configuration, then renders
 * the result as JSON or text. build_delta_report validates the paths, proves the base's committed
 * index fresh, builds the head's side, examines relocations and only then classifies, since each
 * step feeds the next. The first failure ends the build with its error and no partial report. The
 * two renderers only read the finished report, so its order and totals are settled before they
 * run.
 */
#include "core/gates/delta_report.h"

#include <fmt/format.h>

#include <future>
#include <map>

#include "core/gates/revision_side.h"
#include "core/index/committed_index.h"
#include "core/index/freshness.h"
#include "core/index/stale_reports.h"
#include "core/support/text.h"
#include "core/workspace/repo_walk.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// A letter and a colon are enough, with no slash needed: "C:notes.md" is refused like
// "C:/notes.md", while "ab:c" has no drive prefix.
bool has_drive_prefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The merge base's committed index proven fresh against what its tree
// computes; the stale error says where it was stale.
Result<void> require_fresh_base_index(const Config& config, const fs::path& base_root,
                                      const IndexBuildOutput& computed) {
  auto freshness = compare_index_build(config, base_root, computed);
  if (!freshness) return fail(std::move(freshness.error()));
  auto fresh = require_fresh_index(*freshness);
  // Only a stale index gets the merge-base wording, and the actual hash is carried into the new
  // error. A failure of another kind passes through as it is.
  if (!fresh && fresh.error().kind() == ErrorKind::Stale) {
    return fail(CommandError::stale(fresh.error().message() + " at the merge base",
                                    fresh.error().actual_hash()));
  }
  return fresh;
}

// The first 12 bytes of the id, or the whole id when they would cut a character.
std::string_view short_id(std::string_view id) {
  // The size test comes first, so reading id[12] stays in range. A byte of the form 10xxxxxx
  // continues a UTF-8 character, and a cut just before it would split that character; a 40-digit
  // hex id simply gives its first 12 digits.
  if (id.size() <= 12 || (static_cast<unsigned char>(id[12]) & 0xC0) == 0x80) return id;
  return id.substr(0, 12);
}

std::string joined_class_names(ChangeClasses classes) {
  std::string out;
  for (ChangeClass value : classes.list()) {
    if (!out.empty()) out += ", ";
    out += change_class_name(value);
  }
  return out;
}

}  // namespace

// Compares whole segments, so "docs/../a.md" is refused while "docs/a..b.md" passes. The message
// quotes the path as it was given.
Result<void> validate_changed_path(std::string_view path) {
  bool refused =
      path.empty() || path.starts_with('/') || path.starts_with('\\') || has_drive_prefix(path);
  for (std::string_view segment : split_pieces(path, '/'))
    refused = refused || segment == "." || segment == "..";
  if (!refused) return {};
  return fail(CommandError::usage(fmt::format(
      "invalid changed path '{}': expected a repo-relative path with no '.' or '..' component",
      path)));
}

PolicyPaths collect_policy_paths(const Config& config, const fs::path& base_root,
                                 const fs::path& head_root) {
  PolicyPaths out;
  // Both trees are searched because a file the change adds or deletes matches in only one of them.
  for (const fs::path* root : {&base_root, &head_root}) {
    for (std::string& path :
         collect_existing_relative_paths(*root, config.index.extra_hashed_inputs)) {
      if (!config.layout.is_in_state_dir(path)) out.insert(std::move(path));
    }
  }
  return out;
}

Result<DeltaReport> build_delta_report(const Config& config, const fs::path& base_root,
                                       const fs::path& head_root,
                                       const std::vector<std::string>& changed_paths,
                                       const DeltaCommits& commits) {
  // The set drops duplicates, so a path listed twice is classified and counted once, and its
  // bytewise order becomes the order of the report's changes. Each path is validated before either
  // tree is read.
  std::set<std::string> paths;
  for (const std::string& path : changed_paths) {
    if (auto valid = validate_changed_path(path); !valid) return fail(std::move(valid.error()));
    paths.insert(path);
  }

  // A branch chooses how large its spec documents are; they are read and
  // parsed for their analysis while both sides are built (an early return
  // still waits for that, as the future of std::async does).
  std::vector<std::string_view> spec_documents;
  // The views point into the strings held by `paths`, which must not change from here on. Both
  // containers are declared before `prepared`, so they outlive the task that reads them even on an
  // early return.
  for (const std::string& path : paths)
    if (spec_id_of_spec_md(config.layout.specs_dir, path)) spec_documents.push_back(path);
  auto prepared = std::async(std::launch::async, [&] {
    std::map<std::string_view, ChangedContents> read;
    for (std::string_view path : spec_documents)
      read.emplace(path, read_changed_contents(config, base_root, head_root, path));
    return read;
  });

  // Each side's corpus compiled and index computed once, under the merge
  // base's configuration; of the base only the committed index classifies,
  // once it is proven fresh, and the head's committed index is never read.
  auto base_side = build_revision_side(config, base_root, CorpusGate::AcceptAny);
  if (!base_side) return fail(std::move(base_side.error()));
  if (auto fresh = require_fresh_base_index(config, base_root, base_side->index); !fresh)
    return fail(std::move(fresh.error()));
  // Taken out before the next line replaces the side, because the classifier still needs the
  // base's supersession after the computed index is gone.
  const SupersessionMap base_supersession = std::move(base_side->supersession);
  base_side = RevisionSide{};  // the computed index is not needed past the check
  auto base_index = load_index_with_inputs(config, base_root);
  if (!base_index) return fail(std::move(base_index.error()));
  auto head_side = build_revision_side(config, head_root, CorpusGate::AcceptAny);
  if (!head_side) return fail(std::move(head_side.error()));

  const DeltaSide base{base_root, *base_index, base_supersession};
  const DeltaSide head{head_root, head_side->index.index, head_side->supersession};
  const PolicyPaths policy_paths = collect_policy_paths(config, base_root, head_root);

  DeltaReport report;
  // Examined before the paths are classified, since classify_changed_path takes the proven moves
  // as input. A path's classes can therefore depend on a section move found across several
  // documents.
  auto relocations = check_relocations_at_merge_base(config.layout.specs_dir, base_root, head_root,
                                                     head_side->corpus.document.specs, paths);
  if (!relocations) return fail(std::move(relocations.error()));
  report.relocations = std::move(*relocations);
  RelocatedSections relocated;
  // Keyed by the spec the section left. A move that is not proven stays in the report but gives
  // the classifier nothing.
  for (const DeltaRelocation& relocation : report.relocations)
    if (relocation.proven) relocated[relocation.from_spec].insert(relocation.from);

  // Waits for the reading task and rethrows an exception it ended with. The future can be read
  // once, so the map is kept for the whole loop.
  const std::map<std::string_view, ChangedContents> spec_contents = prepared.get();
  for (const std::string& path : paths) {
    auto read = spec_contents.find(path);
    // Spec documents use the contents the task prepared; other paths take the overload that is
    // given none.
    auto change = read == spec_contents.end()
                      ? classify_changed_path(config, base, head, policy_paths, relocated, path)
                      : classify_changed_path(config, base, head, policy_paths, relocated, path,
                                              read->second);
    if (!change) return fail(std::move(change.error()));
    // A path counts once under each of its classes, so the counts may add up to more than the
    // number of changes. One path that is both policy and unowned raises both counts but adds only
    // policy to the prior-policy set.
    for (ChangeClass value : change->classes.list()) {
      ++report.counts[static_cast<size_t>(value)];
      if (is_prior_policy_class(value)) report.prior_policy.classes.add(value);
    }
    report.changes.push_back(std::move(*change));
  }
  // Derived from the set once the loop is done, so the flag and the listed classes cannot
  // disagree.
  report.prior_policy.required = !report.prior_policy.classes.empty();
  report.tool_name = config.branding.compiler_id;
  report.base = commits.base;
  report.merge_base = commits.merge_base;
  report.head = commits.head;
  return report;
}

Json serialize_delta_report(const DeltaReport& report) {
  Json changes = Json::array();
  for (const DeltaChange& change : report.changes)
    changes.push_back(serialize_delta_change(change));
  // Each class gets a member even when its count is zero, so the object has the same keys in every
  // report.
  Json counts = Json::object();
  for (ChangeClass value : all_change_classes())
    counts[std::string(change_class_name(value))] = report.counts[static_cast<size_t>(value)];
  Json out = {
      {"schemaVersion", kDeltaSchemaVersion},
      {"tool", {{"name", report.tool_name}, {"version", kRunningVersion}}},
      {"classifiedUnder", "base"},
      {"base", report.base},
      {"mergeBase", report.merge_base},
      {"head", report.head},
      {"changes", std::move(changes)},
      {"counts", std::move(counts)},
      {"priorPolicy",
       {{"required", report.prior_policy.required},
        {"classes", change_classes_to_json(report.prior_policy.classes)}}},
  };
  // Unlike the counts, this member is left out when there is nothing to list.
  if (!report.relocations.empty()) {
    Json relocations = Json::array();
    for (const DeltaRelocation& relocation : report.relocations)
      relocations.push_back(serialize_delta_relocation(relocation));
    out["relocations"] = std::move(relocations);
  }
  return out;
}

std::string render_delta_text(const DeltaReport& report) {
  std::string out = fmt::format(
      "brackwell delta: {} path(s) changed, classified under the base's rules (merge base {})\n",
      report.changes.size(), short_id(report.merge_base));
  // The paths are the branch's to choose, control characters included.
  std::vector<std::string> paths;
  // The paths go to escaped_column together, since aligning one row depends on the others. The
  // result is read by index beside report.changes, so both must keep the same order.
  paths.reserve(report.changes.size());
  for (const DeltaChange& change : report.changes) paths.push_back(change.path);
  paths = escaped_column(paths);
  for (size_t i = 0; i < report.changes.size(); ++i) {
    const DeltaChange& change = report.changes[i];
    out += "  ";
    out += paths[i];
    out += "  ";
    out += joined_class_names(change.classes);
    out += '\n';
  }
  if (report.prior_policy.required) {
    out += fmt::format(
        "prior policy: REQUIRED for {} (judge these under the base revision's policy)\n",
        joined_class_names(report.prior_policy.classes));
  } else {
    out +=
        "prior policy: not required. This means only that no structural class changed; it does "
        "not mean the change is safe, correct or approved.\n";
  }
  return out;
}

}  // namespace brackwell
