/*
 * Checks a rewrite held in memory against the corpus it was made from, and refuses it at the first
 * reference that would resolve differently. AfterTree answers what exists and where things move,
 * from the result's writes, the id map and lstat; ResolutionProof puts its questions to that tree
 * for links, paths and claimed sections. prove_corpus_resolution takes the links first, then each
 * spec's pins and claims, then the paths, and last compares the lint errors before and after.
 * Links and claims that lead nowhere today are skipped, so the plan answers only for what it
 * breaks. Files the rewrite does not write are read from disk as they are now.
 */
#include "core/compact/corpus_proof.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/compact/proof_blame.h"
#include "core/compact/spec_dir_edits.h"
#include "core/compact/spec_directories.h"
#include "core/lint/lint.h"
#include "core/spec/governed_sections.h"
#include "core/support/file_text.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// Callers leave off the final full stop, since the added tail opens with one.
CommandError refuse_resolution(std::string message) {
  return CommandError::config(std::move(message) +
                              ". Change the plan, or edit the corpus first; nothing was written");
}

// The repository as it is and as the result leaves it, by repository path
// ("" is the root).
class AfterTree {
 public:
  AfterTree(const fs::path& root, const CompactionPlanning& planning,
            const CompactionResult& result)
      : root_(root), planning_(planning) {
    // Keyed by views into the result's paths, which outlive the tree: a
    // rewrite of many files would otherwise copy each path into every table.
    const size_t count = result.writes.size();
    written_.reserve(count);
    from_.reserve(count);
    target_dirs_.reserve(count);
    for (const RewrittenFile& file : result.writes) {
      const std::string_view path = file.path;
      written_.emplace(path, &file.content);
      from_.emplace(file.previous_path, path);
      // Every parent of a written file will exist: `a/b/c.md` adds `a` and `a/b`. The root is not
      // added, as exists_after answers for the empty path itself.
      for (size_t slash = path.find('/'); slash != std::string_view::npos;
           slash = path.find('/', slash + 1))
        target_dirs_.insert(path.substr(0, slash));
    }
    // A second loop, because written_ must be complete first: when `a` moves to `b` and `b` moves
    // to `c`, `b` is filled again and must not count as gone.
    for (const RewrittenFile& file : result.writes)
      if (file.path != file.previous_path && !written_.contains(file.previous_path))
        moved_away_.insert(file.previous_path);
  }

  bool existed(const std::string& path) {
    if (path.empty()) return true;
    // Each path is asked of the disk once. lstat does not follow links, so a symbolic link exists
    // even when its target does not, and any failure of the call counts as absent.
    auto [cached, fresh] = existed_.try_emplace(path, false);
    if (fresh) {
      struct stat st;
      cached->second = ::lstat((root_ / fs::path(path)).c_str(), &st) == 0;
    }
    return cached->second;
  }

  // The spec directory the path lies in, and its fate.
  std::optional<std::pair<std::string_view, const IdMapEntry*>> spec_dir(
      std::string_view path) const {
    // The view handed back points into `path`, which must outlive it. A directory under the specs
    // that the id map does not know gives nothing and is then treated like any other path.
    auto dir = spec_directory_of(planning_.specs_dir, path);
    if (!dir) return std::nullopt;
    auto found = planning_.map.find(std::string(*dir));
    if (found == planning_.map.end()) return std::nullopt;
    return std::pair{*dir, &found->second};
  }

  // The removed spec's directory the path lies in, or nothing.
  std::optional<std::string> removed_dir(std::string_view path) const {
    auto dir = spec_dir(path);
    if (!dir || !dir->second->removed) return std::nullopt;
    return join_specs_path(planning_.specs_dir, dir->first);
  }

  bool exists_after(const std::string& path) {
    // What is written wins over what goes away: a moved file may land in a directory that another
    // spec leaves or that is removed, so this test has to come before the ones below.
    if (path.empty() || written_.contains(path) || target_dirs_.contains(path)) return true;
    if (auto dir = spec_dir(path)) {
      if (dir->second->removed) return false;
      // Only the vacated directory itself is ruled out here. A file in it that moves is caught by
      // moved_away_, and one that no write moves falls through to what the disk says.
      if (dir->second->new_id != dir->first &&
          path == join_specs_path(planning_.specs_dir, dir->first))
        return false;
    }
    if (moved_away_.contains(path)) return false;
    return existed(path);
  }

  // Where what the path names is after the rewrite: a moved file at its new
  // path, a renumbered spec's directory under its new id, a removed spec's
  // file at the same place in its successor's directory.
  std::string image(const std::string& path) const {
    // Files rewritten in place are in from_ too and map to themselves, so past this line the path
    // is a directory or a file the result does not write.
    if (auto moved = from_.find(path); moved != from_.end()) return std::string(moved->second);
    auto dir = spec_dir(path);
    if (!dir || dir->second->new_id == dir->first) return path;
    const std::string old_dir = join_specs_path(planning_.specs_dir, dir->first);
    // In a renumbered spec an unwritten file keeps its path, and only the directory is mapped. In
    // a removed spec everything is mapped: with `specs/004-x` answered by `002-y`,
    // `specs/004-x/notes.md` becomes `specs/002-y/notes.md`, whether or not that exists;
    // exists_after is asked separately.
    if (path != old_dir && !dir->second->removed) return path;
    return join_specs_path(planning_.specs_dir, dir->second->new_id) + path.substr(old_dir.size());
  }

  // The text the rewrite writes at `path`, or nothing when it writes none.
  const std::string* written(const std::string& path) const {
    auto found = written_.find(path);
    return found == written_.end() ? nullptr : found->second;
  }

  bool is_spec_file(std::string_view path) const {
    auto dir = spec_dir(path);
    return dir && path == join_specs_path(planning_.specs_dir, dir->first) + "/spec.md";
  }

 private:
  const fs::path& root_;
  const CompactionPlanning& planning_;
  std::unordered_set<std::string_view> target_dirs_;
  std::unordered_set<std::string_view> moved_away_;
  std::unordered_map<std::string_view, std::string_view> from_;
  std::unordered_map<std::string_view, const std::string*> written_;
  std::unordered_map<std::string, bool> existed_;
};

// The repository path a link's path part names from `file`, or nothing
// when it leads out of the repository.
std::optional<std::string> resolve_link_path(std::string_view file, std::string_view path) {
  // A link that is only an anchor has an empty path and names its own file.
  if (path.empty()) return std::string(file);
  fs::path joined;
  if (path.starts_with('/')) {
    while (path.starts_with('/')) path.remove_prefix(1);
    joined = fs::path(std::string(path));
  } else {
    joined = fs::path(std::string(file)).parent_path() / fs::path(std::string(path));
  }
  // Brings the path to the form the tree uses, with "" for the root and no slash at the end. From
  // `docs/a.md`, `../b.md` becomes `b.md`, while `../../b.md` becomes `../b.md` and is turned away
  // as outside the repository.
  std::string normal = joined.lexically_normal().generic_string();
  while (normal.ends_with('/')) normal.pop_back();
  if (normal == ".") normal.clear();
  if (normal == ".." || normal.starts_with("../")) return std::nullopt;
  return normal;
}

// Each link before with the same link after: in order when the counts
// agree, else by the longest run of equal labels (a line the rewrite
// removed takes its links with it).
std::vector<std::pair<const MarkdownLink*, const MarkdownLink*>> pair_links(
    const std::vector<MarkdownLink>& before, const std::vector<MarkdownLink>& after) {
  // The pairs point into both vectors, which must stay unchanged while they are used. With equal
  // counts the labels are not compared, so a label the rewrite changed still finds its partner.
  std::vector<std::pair<const MarkdownLink*, const MarkdownLink*>> pairs;
  if (before.size() == after.size()) {
    for (size_t i = 0; i < before.size(); ++i) pairs.push_back({&before[i], &after[i]});
    return pairs;
  }
  const size_t n = before.size(), m = after.size();
  // run[i][j] is the most pairs that can be made from the links at i and j onwards, not
  // necessarily adjacent ones. It is filled from the end so that the walk below can go forwards.
  // With labels A, B, C before and A, C after, the walk pairs A, drops B because run[2][1] is 1
  // and run[1][2] is 0, then pairs C.
  std::vector<std::vector<uint32_t>> run(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      run[i][j] = before[i].label == after[j].label ? run[i + 1][j + 1] + 1
                                                    : std::max(run[i + 1][j], run[i][j + 1]);
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (before[i].label == after[j].label) {
      pairs.push_back({&before[i], &after[j]});
      ++i, ++j;
    } else if (run[i + 1][j] >= run[i][j + 1]) {
      // On a tie the earlier file's link is taken as the one that went.
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

// Keeps one tree and the anchors and texts already read, so that the checks share their file
// reads. It holds references and pointers into the constructor's arguments, which must outlive it.
class ResolutionProof {
 public:
  ResolutionProof(const fs::path& root, const CompactPlan& plan, CompactionPlanning& planning,
                  const CompactionResult& result, const RewriteSightings& seen)
      : root_(root), plan_(plan), planning_(planning), tree_(root, planning, result) {
    for (const SeenMarkdown& file : seen.markdown) {
      // Such a survey lists links but no anchors. Entered here, its empty list would pass for a
      // file without headings; left out, the file is read by read_anchors when a link needs it.
      if (!file.before.anchors_known) continue;
      before_.emplace(file.before_path, &file.before);
      after_.emplace(file.after_path, &file.after);
    }
  }

  // A path that named what the plan moves names where it went.
  Result<void> path(const PathSighting& sighting) {
    // The rewritten text is resolved from where its file will stand, not from where it was read: a
    // target of `specs/002-b/spec.md` gives the base `specs/002-b`. A path written from the root
    // gets an empty base.
    const std::string_view base =
        sighting.from_root ? std::string_view() : std::string_view(sighting.target);
    const size_t slash = base.rfind('/');
    auto names = resolve_repo_path(
        slash == std::string_view::npos ? std::string_view() : base.substr(0, slash),
        sighting.rewritten);
    const std::string expected = tree_.image(sighting.named);
    auto where = [&]() {
      return fmt::format("the path `{}` in `{}` (line {})", sighting.written, sighting.file,
                         sighting.line);
    };
    if (!names || *names != expected)
      return fail(refuse_resolution(fmt::format(
          "compact: after the rewrite {} would read `{}`, which names `{}` where it named `{}`{}, "
          "through {}",
          where(), sighting.rewritten, names ? *names : std::string("no file of the repository"),
          sighting.named,
          expected != sighting.named ? fmt::format(" (now `{}`)", expected) : std::string(),
          blame_target(sighting.named, sighting.written))));
    // Naming the expected path is not enough: a removed spec's file is expected at the same place
    // in its successor's directory, which may hold no such file.
    if (!tree_.exists_after(*names))
      return fail(refuse_resolution(fmt::format(
          "compact: after the rewrite {} would read `{}`, which names `{}`, and that would not "
          "exist{}, through {}",
          where(), sighting.rewritten, *names, removal_note(sighting.named),
          blame_target(sighting.named, sighting.written))));
    return {};
  }

  // A link is held to its meaning only if it had one before: it must be local, stay in the
  // repository, name something that exists and, if it has an anchor, point at a heading that can
  // be found. Anything else is passed over.
  Result<void> links(const SeenMarkdown& file) {
    for (const auto& pair : pair_links(file.before.links, file.after.links)) {
      // Named, not bound: the message below captures it.
      const auto& was = pair.first;
      const auto& now = pair.second;
      LinkTarget old_target;
      if (!local_link_target(was->destination, old_target)) continue;
      auto named = resolve_link_path(file.before_path, old_target.path);
      if (!named || !tree_.existed(*named)) continue;
      std::optional<size_t> heading;
      if (old_target.has_anchor) {
        const std::vector<std::string>* anchors = anchors_before(*named);
        if (!anchors) continue;
        auto at = std::find(anchors->begin(), anchors->end(), old_target.anchor);
        if (at == anchors->end()) continue;
        // The heading is remembered by its position, because its anchor can change along with its
        // text.
        heading = static_cast<size_t>(at - anchors->begin());
      }
      const std::string expected = tree_.image(*named);
      auto link = [&]() {
        return fmt::format("the link `{}` in `{}` (line {})", was->destination, file.before_path,
                           was->line);
      };
      LinkTarget new_target;
      std::optional<std::string> names;
      // Resolved from the file's new place, since a relative link left as it was can name
      // something else once its file has moved. A link that is no longer local leaves `names`
      // empty and is refused below.
      if (local_link_target(now->destination, new_target))
        names = resolve_link_path(file.after_path, new_target.path);
      if (!names || *names != expected)
        return fail(refuse_resolution(fmt::format(
            "compact: after the rewrite {} would read `{}`, which names `{}` where it named "
            "`{}`{}, "
            "through {}",
            link(), now->destination, names ? *names : std::string("no file of the repository"),
            *named, expected != *named ? fmt::format(" (now `{}`)", expected) : std::string(),
            blame_target(*named, was->destination))));
      if (!tree_.exists_after(*names))
        return fail(refuse_resolution(fmt::format(
            "compact: after the rewrite {} would name `{}`, which would not exist{}, through {}",
            link(), *names, removal_note(*named), blame_target(*named, was->destination))));
      if (!heading) continue;
      const std::vector<std::string>* anchors = anchors_after(*names);
      // A position stands for the same heading only when the target was not removed and its number
      // of headings is unchanged. With anchors `intro`, `spec-004` before and `intro`, `spec-003`
      // after, a link to `#spec-004` has position 1 and must now read `#spec-003`. Otherwise
      // `want` stays empty and any anchor the file has will do.
      std::optional<std::string> want;
      if (!tree_.removed_dir(*named)) {
        const std::vector<std::string>* old_anchors = anchors_before(*named);
        if (anchors && old_anchors && anchors->size() == old_anchors->size())
          want = (*anchors)[*heading];
      }
      // Anchors that cannot be read after the rewrite count as not found, because the link had a
      // heading to lose.
      const bool found =
          anchors && new_target.has_anchor &&
          std::find(anchors->begin(), anchors->end(), new_target.anchor) != anchors->end();
      if (!found || (want && new_target.anchor != *want))
        return fail(refuse_resolution(fmt::format(
            "compact: after the rewrite {} would point at `#{}` in `{}`, {}, through {}", link(),
            new_target.anchor, *names,
            want ? fmt::format("but the heading it pointed at would have the anchor `#{}`", *want)
                 : std::string("a heading that file would not have"),
            blame_target(*named, old_target.anchor))));
    }
    return {};
  }

  // The survey taken during the rewrite is preferred to a fresh read. Null means the anchors
  // cannot be known, which is different from an empty list, a file with no headings.
  const std::vector<std::string>* anchors_before(const std::string& path) {
    if (auto seen = before_.find(path); seen != before_.end()) return &seen->second->anchors;
    return read_anchors(path);
  }

  const std::vector<std::string>* anchors_after(const std::string& path) {
    if (auto seen = after_.find(path); seen != after_.end()) return &seen->second->anchors;
    return read_anchors(path);  // not written, so as it is now
  }

  // The plan entry behind a link's finding: the removal whose directory
  // held its target, else one whose id or ordinal the link spells, else the
  // renumbering.
  std::string blame_target(const std::string& named, std::string_view spelled) const {
    auto removal = [&](std::string_view id) -> std::optional<std::string> {
      for (const RemoveEntry& entry : plan_.remove)
        if (entry.spec == id)
          return fmt::format("the plan's removal of `{}` (answered by `{}`)", entry.spec,
                             entry.answered_by);
      return std::nullopt;
    };
    if (auto dir = tree_.spec_dir(named); dir && dir->second->removed)
      if (auto found = removal(dir->first)) return *found;
    // The first match in plan order is named, and only the wording of the refusal hangs on it.
    // removal() cannot come back empty here, since the id is taken from the list it searches.
    for (const RemoveEntry& entry : plan_.remove)
      if (spelled.find(entry.spec) != std::string_view::npos ||
          spelled.find(entry.spec.substr(0, 3)) != std::string_view::npos)
        return *removal(entry.spec);
    if (plan_.renumber == Renumber::Contiguous) return "the plan's `renumber: contiguous`";
    return "the plan";
  }

  // Empty when no removal is involved, so callers can put it into a message without asking first.
  std::string removal_note(const std::string& path) const {
    auto dir = tree_.removed_dir(path);
    if (!dir) return {};
    return fmt::format(" (`{}` is removed with the directory `{}`)", path, *dir);
  }

  // Not const, because existed and exists_after fill a cache; prove_claims shares it with the link
  // and path checks.
  AfterTree& tree() { return tree_; }

  // A claimed section that the index finds now is found after the rewrite,
  // as the index finds sections. A file the rewrite leaves where it is and
  // as it is keeps its sections.
  bool section_follows(const UnitRef& was, const UnitRef& now) {
    if (was.file == now.file && was.anchor == now.anchor && !tree_.written(was.file)) return true;
    const std::string old_file(was.file), new_file(now.file);
    const std::string* old_text = current_text(old_file);
    // A section that cannot be found today is not held against the rewrite.
    if (!old_text || !sections_before_.find(*old_text, old_file, was.anchor)) return true;
    // The rewritten text comes first, as the disk still holds the old one. A claim that now points
    // into an unwritten file, such as a successor's, is checked against that file on disk.
    const std::string* new_text = tree_.written(new_file);
    if (!new_text) new_text = current_text(new_file);
    return new_text && sections_after_.find(*new_text, new_file, now.anchor);
  }

 private:
  const std::vector<std::string>* read_anchors(const std::string& path) {
    if (!path.ends_with(".md")) return nullptr;
    // A failed read is kept as an empty entry, so the file is not tried again.
    auto [cached, fresh] = read_.try_emplace(path);
    if (fresh) {
      auto bytes = read_unlinked_file_bytes(root_ / fs::path(path));
      // The spec flag is chosen as the rewrite pass chooses it for its own surveys, so that lists
      // from either source can be compared position by position.
      if (bytes && is_valid_utf8(*bytes))
        cached->second = survey_markdown(*bytes, tree_.is_spec_file(path)).anchors;
    }
    return cached->second ? &*cached->second : nullptr;
  }

  const std::string* current_text(const std::string& path) {
    // section_follows holds one of these pointers while it asks for a second text. That works
    // because an unordered_map keeps its elements in place when it grows.
    auto [cached, fresh] = texts_.try_emplace(path);
    if (fresh) {
      // Read as the index reads a claimed file.
      if (auto text = read_utf8_file(root_ / fs::path(path))) cached->second = std::move(*text);
    }
    return cached->second ? &*cached->second : nullptr;
  }

  const fs::path& root_;
  const CompactPlan& plan_;
  CompactionPlanning& planning_;
  AfterTree tree_;
  std::unordered_map<std::string, std::optional<std::string>> texts_;
  // Two caches, since one path can hold different text before and after the rewrite.
  FileSectionCache sections_before_;
  FileSectionCache sections_after_;
  std::unordered_map<std::string, const MarkdownSurvey*> before_;
  std::unordered_map<std::string, const MarkdownSurvey*> after_;
  std::unordered_map<std::string, std::optional<std::vector<std::string>>> read_;
};

// Views and a pointer into the record it was collected from, which must outlive it; `key` is a
// string literal.
struct ClaimedPath {
  std::string_view key;
  std::string_view path;
  const UnitRef* unit;
};

// The paths a spec claims, in frontmatter order.
std::vector<ClaimedPath> collect_claims(const SpecRecord& record) {
  // Units of other kinds add nothing. The edges are walked in one fixed order for every record,
  // which is what lets prove_claims pair two lists by index.
  std::vector<ClaimedPath> claims;
  auto add = [&](std::string_view key, const UnitRef& unit) {
    if (unit.kind == UnitKind::File || unit.kind == UnitKind::Directory)
      claims.push_back({key, unit.path, &unit});
    else if (unit.kind == UnitKind::Section)
      claims.push_back({key, unit.file, &unit});
  };
  for (const UnitRef& unit : record.establishes) add("establishes", unit);
  for (const auto& item : record.extends)
    if (item.unit) add("extends", *item.unit);
  for (const auto& item : record.refines)
    if (item.unit) add("refines", *item.unit);
  for (const auto& item : record.co_authority) add("co_authority", item.unit);
  for (const auto& item : record.constrains)
    if (item.unit) add("constrains", *item.unit);
  return claims;
}

Result<void> prove_claims(ResolutionProof& proof, const CompactPlan& plan,
                          CompactionPlanning& planning, const SpecRecord& after,
                          SpecRecord& before) {
  std::vector<ClaimedPath> was = collect_claims(before);
  std::vector<ClaimedPath> now = collect_claims(after);
  if (was.size() != now.size()) return {};  // the plan's unit edits changed them
  // Claims under an edge the plan's unit edits touch may change on purpose, so every claim under
  // that key is skipped, not just the edited one.
  std::set<std::string_view> edited;
  for (const UnitPair& pair : collect_compact_pairs(plan.retire, before.id))
    edited.insert(pair.second->edge);
  AfterTree& tree = proof.tree();
  for (size_t i = 0; i < was.size(); ++i) {
    if (edited.contains(was[i].key)) continue;
    const std::string old_path(was[i].path), new_path(now[i].path);
    if (!tree.existed(old_path)) continue;
    if (tree.exists_after(new_path)) {
      // For a file or directory, existing is enough; a section must also still be found in its
      // file.
      if (was[i].unit->kind != UnitKind::Section || now[i].unit->kind != UnitKind::Section ||
          proof.section_follows(*was[i].unit, *now[i].unit))
        continue;
      return fail(refuse_resolution(fmt::format(
          "compact: after the rewrite `{}` would claim the section `{}` of `{}` in its `{}`, "
          "where it claimed `{}` of `{}`, and that file would have no such section{}, through {}",
          after.id, now[i].unit->anchor, new_path, was[i].key, was[i].unit->anchor, old_path,
          proof.removal_note(old_path), proof.blame_target(old_path, was[i].unit->anchor))));
    }
    if (auto dir = tree.removed_dir(old_path))
      return fail(refuse_resolution(fmt::format(
          "compact: `{}` claims `{}` in its `{}`, and {} deletes it with the directory `{}` (the "
          "claim would read `{}`, which would not exist)",
          after.id, old_path, was[i].key, proof.blame_target(old_path, {}), *dir, new_path)));
    // The Violation built here is not a lint finding: it only carries the old path as the message
    // by which the plan entry is looked up.
    return fail(refuse_resolution(fmt::format(
        "compact: after the rewrite `{}` would claim `{}` in its `{}` where it claimed `{}`, "
        "and `{}` would not exist, through {}",
        after.id, new_path, was[i].key, old_path, new_path,
        blame_plan_entry(plan, planning.map, &before, Violation{.message = old_path}))));
  }
  return {};
}

// One error of the whole lint with what it is about: the id after the
// rewrite of the spec whose file it names, else the path it names.
struct LintError {
  // What makes findings comparable across a renumbering, where the path changes but the id after
  // the rewrite is the same on both sides.
  std::string subject;
  Violation finding;
};

// The lint's errors over `records`, each spec as `subject_of` names it
// after the rewrite (nothing: a removed spec, whose findings go with it).
// The index rules only ever warn, so the committed index is not read.
template <class SubjectOf>
std::vector<LintError> collect_lint_errors(const fs::path& root, const Config& config,
                                           const std::vector<SpecRecord>& records,
                                           const TitleOrdinals& titles, SubjectOf subject_of) {
  LintContext context(root, config, records);
  // The ordinals noted during the rewrite are used because the rewritten titles are not on disk
  // yet.
  context.use_title_ordinals(&titles);
  std::unordered_map<std::string_view, const SpecRecord*> by_path;
  for (const SpecRecord& record : records) by_path.emplace(record.spec_path, &record);
  std::vector<LintError> errors;
  for (Violation& finding : lint_compiled_records(context, nullptr, shared_worker_pool())) {
    if (finding.severity != Severity::Error) continue;
    // A finding without a path gets the empty subject, so such findings are told apart by their
    // code alone.
    std::optional<std::string> subject = finding.path.value_or(std::string());
    if (finding.path)
      if (auto spec = by_path.find(*finding.path); spec != by_path.end())
        subject = subject_of(*spec->second);
    if (subject) errors.push_back({std::move(*subject), std::move(finding)});
  }
  return errors;
}

}  // namespace

// Stops at the first refusal, so the order of the checks decides which message the user gets.
// `after` holds the rewritten specs' records, matched to `planning.before` through the id map.
Result<void> prove_corpus_resolution(const Config& config, const fs::path& root,
                                     const CompactPlan& plan, CompactionPlanning& planning,
                                     const CompactionResult& result, const RewriteSightings& seen,
                                     const std::vector<SpecRecord>& after) {
  ResolutionProof proof(root, plan, planning, result, seen);
  for (const SeenMarkdown& file : seen.markdown)
    if (auto checked = proof.links(file); !checked) return checked;

  std::unordered_map<std::string_view, const SpecRecord*> after_by_id;
  for (const SpecRecord& record : after) after_by_id.emplace(record.id, &record);
  for (SpecRecord& before : planning.before) {
    auto own = planning.map.find(before.id);
    if (own == planning.map.end() || own->second.removed) continue;
    auto found = after_by_id.find(own->second.new_id);
    if (found == after_by_id.end()) continue;  // the compiler's proof reports it
    const SpecRecord& now = *found->second;
    if (before.interface_references != now.interface_references) {
      // Looks for the first pin that differs or is gone. If all the old ones match and the lists
      // still differ, the new list must be longer, and the refusal after the loop applies.
      for (size_t i = 0; i < before.interface_references.size(); ++i) {
        const InterfaceReference& pin = before.interface_references[i];
        if (i < now.interface_references.size() && pin == now.interface_references[i]) continue;
        return fail(refuse_resolution(fmt::format(
            "compact: after the rewrite `{}` would change its `interface_references` pin of "
            "`{}` in `{}`, which names a spec of another corpus and stays as written",
            now.id, pin.spec, pin.corpus)));
      }
      return fail(refuse_resolution(fmt::format(
          "compact: after the rewrite `{}` would gain an `interface_references` pin", now.id)));
    }
    if (auto claims = prove_claims(proof, plan, planning, now, before); !claims) return claims;
  }

  // After the claims, whose refusals say more about a path a spec claims.
  for (const PathSighting& sighting : seen.paths)
    if (auto checked = proof.path(sighting); !checked) return checked;

  // A finding per subject and code counts as the corpus's own up to as many
  // as the corpus has now, so that a renamed spec keeps its findings.
  std::map<std::pair<std::string_view, std::string_view>, size_t> had;
  const std::vector<LintError> before_errors =
      collect_lint_errors(root, config, planning.before, seen.titles_before,
                          [&](const SpecRecord& record) -> std::optional<std::string> {
                            // Findings are filed under the new id: those of `004-x`, renumbered to
                            // `003-x`, are counted for `003-x`, where the second lint will report
                            // them. A spec the map does not know keeps its own id.
                            auto entry = planning.map.find(record.id);
                            if (entry == planning.map.end()) return record.id;
                            if (entry->second.removed) return std::nullopt;
                            return entry->second.new_id;
                          });
  // The subject in each key is a view into before_errors, which must stay alive and unchanged
  // while `had` is read.
  for (const LintError& error : before_errors) ++had[{error.subject, error.finding.code}];
  const std::vector<LintError> after_errors = collect_lint_errors(
      root, config, after, seen.titles_after,
      [](const SpecRecord& record) -> std::optional<std::string> { return record.id; });
  std::map<std::pair<std::string_view, std::string_view>, size_t> seen_now;
  for (const LintError& error : after_errors) {
    const std::pair<std::string_view, std::string_view> key{error.subject, error.finding.code};
    auto found = had.find(key);
    // Only counts are compared. With two findings of a key before and three after, the first two
    // pass and the third is refused, so the one reported is the last in order and need not be the
    // new one.
    if (++seen_now[key] <= (found == had.end() ? 0 : found->second)) continue;
    const Violation& finding = error.finding;
    // Stays null when the subject is a plain path or empty, as no spec's new id matches it then.
    SpecRecord* spec = nullptr;
    std::string where;
    for (SpecRecord& record : planning.before) {
      auto entry = planning.map.find(record.id);
      if (entry == planning.map.end() || entry->second.removed ||
          entry->second.new_id != error.subject)
        continue;
      spec = &record;
      if (finding.path && *finding.path != record.spec_path)
        where = fmt::format(" (`{}` before the rewrite)", record.spec_path);
    }
    // Until here `where` holds at most the note on the old path, which is now put behind the new
    // one.
    if (finding.path) where = fmt::format(" in `{}`{}", *finding.path, where);
    return fail(refuse_resolution(fmt::format(
        "compact: the rewritten corpus would fail lint: {} {}{}, which the corpus does not have "
        "now, through {}",
        finding.code, finding.message, where,
        blame_plan_entry(plan, planning.map, spec, finding))));
  }
  return {};
}

}  // namespace brackwell
