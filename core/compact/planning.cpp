/*
 * Checks a plan against the repository and collects what the rewrite works from: the id map, the
 * files to scan, the texts already read and the specs as they were. plan_compaction drives it, in
 * an order that matters: links are checked before files are read through them, the corpus has to
 * compile before its ids are used, removals are checked before build_id_map looks them up, and the
 * files are listed before the renumbered directories are walked. The first check that fails ends
 * the planning with its error.
 */
#include "core/compact/planning.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/compact/scanned_files.h"
#include "core/compact/spec_directories.h"
#include "core/compile/compiler.h"
#include "core/git/clean_tree.h"
#include "core/support/dir_entries.h"
#include "core/support/file_text.h"
#include "core/support/line_blocks.h"
#include "core/support/portable_path.h"
#include "core/support/text.h"
#include "core/support/utf8.h"
#include "core/support/worker_pool.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/repo_walk.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

Result<void> refuse_plan(std::string message) {
  return fail(CommandError::config(std::move(message)));
}

// A relative path of plain segments: no leading '/' or '\', no "..", not
// ".", no "/./" and no trailing "/."; `dot_prefix` also refuses "./".
bool is_plain_relative(std::string_view path, bool dot_prefix) {
  if (path.starts_with('/') || path.starts_with('\\')) return false;
  if (path == "." || path.find("/./") != std::string_view::npos || path.ends_with("/."))
    return false;
  if (dot_prefix && path.starts_with("./")) return false;
  // Looks at whole segments, so `docs/../x` is refused at its second one while `a..b` passes. The
  // last segment may be empty, which lets the trailing '/' of a directory through.
  for (std::string_view rest = path;;) {
    size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

// stat follows links, so a link whose target is gone counts as missing.
bool exists_following_links(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Ids of the compiled corpus, with `approved` a subset of `all`. The spec of a unit is looked up
// here, not on disk.
struct UnitSets {
  std::set<std::string, std::less<>> all;
  std::set<std::string, std::less<>> approved;
};

// Units are checked in plan order and the first trouble is returned. For a retarget a blank `to`
// is as bad as none, while a withdrawal is refused for having a `to` at all, even an empty one.
Result<void> check_units(const RetireEntry& entry, const UnitSets& sets) {
  const std::string& path = entry.path;
  for (const UnitAction& unit : entry.units) {
    if (unit.action == UnitActionKind::Retarget && (!unit.to || is_blank(*unit.to)))
      return refuse_plan(fmt::format("compact: `{}` retargets `{}`'s {} unit with no `to`", path,
                                     unit.spec, unit.edge));
    if (!sets.all.contains(unit.spec))
      return refuse_plan(fmt::format(
          "compact: `{}` names a unit on `{}`, which the corpus does not have", path, unit.spec));
    if (unit.action == UnitActionKind::Withdraw && unit.to)
      return refuse_plan(fmt::format(
          "compact: `{}` withdraws `{}`'s {} unit and also names a `to`; a withdrawal has no "
          "target. Drop the `to`, or make it a retarget.",
          path, unit.spec, unit.edge));
    // The acknowledgement is asked of each unit by itself; one unit that has it does not cover
    // another on the same spec.
    if (sets.approved.contains(unit.spec) && !unit.acknowledge_approved)
      return refuse_plan(fmt::format(
          "compact: `{}` changes the frontmatter of `{}`, which is approved. Withdrawing or "
          "retargeting a unit on an approved spec is a human's decision: add "
          "`acknowledge_approved: true` to that entry, or remove it.",
          path, unit.spec));
  }
  return {};
}

// The map hands out the forms sorted by name, so when several are bad the first in that order is
// reported, wherever the plan had it.
Result<void> check_forms(const RetireEntry& entry) {
  const std::string& path = entry.path;
  for (const auto& [form, replacement] : entry.forms) {
    if (form == "glob") {
      if (replacement && (replacement->empty() || !replacement->ends_with('/')))
        return refuse_plan(fmt::format(
            "compact: `{0}` replaces the glob form with `{1}`, which is not a directory prefix. A "
            "glob rule substitutes the path PREFIX and leaves the wildcard, so `rules/*.md` with "
            "`{1}` would read `{1}*.md`. End it with `/`, or use `~` to remove the pattern.",
            path, *replacement));
    } else if (form == "path" || form == "citation") {
      if (!replacement)
        return refuse_plan(fmt::format(
            "compact: `{}` gives the form `{}` no replacement; only `glob` may be removed outright",
            path, form));
    } else {
      return refuse_plan(fmt::format(
          "compact: `{}` declares the form `{}`, which has no rule; the forms are citation, glob, "
          "path",
          path, form));
    }
  }
  return {};
}

// The shape of the path is settled before it is joined to the root and looked up, because joining
// an absolute path would drop the root and `..` could lead out of it. Forms and units are checked
// last, once the path is known to exist.
Result<void> check_retire_entry(const fs::path& root, const RetireEntry& entry,
                                const UnitSets& sets) {
  const std::string& path = entry.path;
  if (is_blank(path))
    return refuse_plan(
        "compact: a `retire` entry has an empty `path`; every line in the tree contains it");
  if (auto reason = check_portable_path(path))
    return refuse_plan(fmt::format(
        "compact: the plan retires `{}`, which {} (spec 144); write it as the corpus spells it: a "
        "relative path of plain segments",
        path, *reason));
  // dot_prefix is false here, which leaves a leading `./` to the next check and its own message.
  if (!is_plain_relative(path, false))
    return refuse_plan(fmt::format(
        "compact: the plan retires `{}`; write it as the corpus spells it, with no `.` or `..` "
        "component and no leading slash",
        path));
  if (path.starts_with("./"))
    return refuse_plan(fmt::format(
        "compact: the plan retires `{}`; write the path as the corpus spells it, without the `./` "
        "prefix",
        path));
  for (const std::string& section : entry.historical_sections)
    if (is_blank(section))
      return refuse_plan(fmt::format(
          "compact: `{}` lists an empty `historical_sections` entry; it matches every heading, so "
          "every occurrence in every file would be spared",
          path));
  for (const std::string& file : entry.historical_files)
    if (is_blank(file))
      return refuse_plan(
          fmt::format("compact: `{}` lists an empty `historical_files` entry", path));
  for (const std::string& file : entry.historical_files)
    if (check_portable_path(file) || !is_plain_relative(file, true))
      return refuse_plan(fmt::format(
          "compact: `{}` lists `{}` as historical; a corpus-relative path is compared literally, "
          "so this one would exclude nothing and say nothing",
          path, file));
  if (entry.kind == RetireKind::Directory && !path.ends_with('/'))
    return refuse_plan(fmt::format(
        "compact: `{}` is `kind: directory` and does not end with `/`; without the slash it is a "
        "word, and every sentence containing it is an occurrence",
        path));
  // The path keeps its trailing '/', and with one stat succeeds only for a directory, so `kind:
  // directory` on a plain file is refused here.
  if (!exists_following_links(root / fs::path(path)))
    return refuse_plan(
        fmt::format("compact: the plan retires `{}`, which the tree does not have", path));
  if (auto forms = check_forms(entry); !forms) return forms;
  return check_units(entry, sets);
}

// `what` names the entry: "a file", or the directory's trouble.
CommandError uncarried(std::string_view old_id, std::string_view new_id, std::string_view path,
                       std::string_view what = "a file") {
  return CommandError::config(fmt::format(
      "compact: `{}` is renumbered to `{}`, and `{}` is {} this rewrite cannot carry, so the "
      "spec would be split across two directories. Move or remove it first.",
      old_id, new_id, path, what));
}

// The spec texts as the compilation read them, by repository path.
using CompiledSpecTexts = std::map<std::string, std::string, std::less<>>;

// What one worker brings back. With a refusal set, `texts` holds just what was read before it and
// is not used.
struct CarriedDirectory {
  std::vector<std::pair<std::string, std::string>> texts;  // by path
  std::optional<CommandError> refusal;
};

// The borrowed context of one walk, the same at every level of the recursion. Walks that run side
// by side share `scanned` and `spec_texts`, so neither may gain or lose keys while they run.
struct CarryCheck {
  const fs::path& root;
  const std::unordered_set<std::string_view>& scanned;
  CompiledSpecTexts& spec_texts;
  std::string_view old_id;
  std::string_view new_id;
};

// Walks one directory below a renumbered spec directory, `dir` its
// repository path as the walk spells it; false once something is refused.
bool carry_directory(const CarryCheck& check, const std::string& dir, CarriedDirectory& out) {
  auto entries = try_read_dir_entries((check.root / fs::path(dir)).string());
  if (!entries || entries->empty()) {
    // What cannot be listed, or holds nothing to move, would stay behind.
    out.refusal = uncarried(check.old_id, check.new_id, dir,
                            entries ? "an empty directory" : "an unreadable directory");
    return false;
  }
  for (const DirEntry& item : *entries) {
    std::string path = dir + "/" + decode_utf8_lossy(item.name);
    if (item.type == EntryType::Directory) {
      // The false is passed up through every level, so a refusal deep down ends the whole walk and
      // `out` keeps that first one.
      if (!carry_directory(check, path, out)) return false;
      continue;
    }
    std::optional<std::string> text;
    // A link, or a file outside the scan, gets no text and so falls to the refusal below, like one
    // that cannot be read.
    if (item.type != EntryType::Link && check.scanned.contains(path)) {
      const fs::path file = check.root / fs::path(path);
      struct stat info;
      // Moves the text out but leaves its key, so the map keeps its shape for the other workers.
      // No two of them touch the same string, because a path lies under one spec directory and
      // each directory has one walk. When the check succeeds, read_texts is where the text is
      // found.
      if (auto compiled = check.spec_texts.find(path); compiled != check.spec_texts.end()) {
        // The compiler read it a moment ago; one gone since is not carried.
        if (::lstat(file.c_str(), &info) == 0) text = std::move(compiled->second);
      } else if (auto reader = LineBlockReader::open(file)) {
        if (auto bytes = reader->read_whole(); bytes && is_valid_utf8(*bytes))
          text = std::move(*bytes);
      }
    }
    if (!text) {
      out.refusal = uncarried(check.old_id, check.new_id, path);
      return false;
    }
    out.texts.emplace_back(std::move(path), std::move(*text));
  }
  return true;
}

// Every file below a renumbered spec directory, at any depth, must move with
// it: one the pass would not rewrite (not scanned, a link, unreadable or not
// UTF-8), and a directory that cannot be listed or holds nothing, would stay
// behind. The texts read here are kept for the pass. Directories are looked
// at side by side; the first refusal in id order is the answer.
Result<void> check_renumbered_directories(const fs::path& root, CompactionPlanning& planning,
                                          CompiledSpecTexts& spec_texts) {
  // Holds views into planning.scanned, which therefore may not change while this set is in use.
  std::unordered_set<std::string_view> scanned(planning.scanned.begin(), planning.scanned.end());
  std::vector<std::pair<const std::string*, const IdMapEntry*>> moving;
  // Removed specs are left out: their map entry gives the id that answers for them, not a new
  // place for their files.
  for (const auto& [old_id, entry] : planning.map)
    if (!entry.removed && entry.new_id != old_id) moving.push_back({&old_id, &entry});
  // One slot per directory, sized before the workers start, so each writes its own without a lock
  // and the results keep the order of `moving`.
  std::vector<CarriedDirectory> carried(moving.size());
  shared_worker_pool().for_each(moving.size(), [&](size_t i) {
    const CarryCheck check{root, scanned, spec_texts, *moving[i].first, moving[i].second->new_id};
    // The returned bool is not needed here, since the refusal in the slot says the same.
    carry_directory(check, join_specs_path(planning.specs_dir, *moving[i].first), carried[i]);
  });
  for (CarriedDirectory& directory : carried) {
    // Texts of earlier directories may already be in read_texts at this point; the caller drops
    // the whole planning on an error, so they are not used.
    if (directory.refusal) return fail(std::move(*directory.refusal));
    for (auto& [path, text] : directory.texts)
      planning.read_texts.emplace(std::move(path), std::move(text));
  }
  return {};
}

// A repository of its own inside a spec directory that moves or goes would
// be carried or deleted with another project's history: refused, naming it.
Result<void> refuse_moving_repositories(const CompactionPlanning& planning) {
  for (const std::string& nested : planning.nested_repositories) {
    auto dir = spec_directory_of(planning.specs_dir, nested);
    if (!dir) continue;
    auto entry = planning.map.find(std::string(*dir));
    // A spec that survives under its old id stays where it is, and so may a repository inside it.
    if (entry == planning.map.end() || (!entry->second.removed && entry->second.new_id == *dir))
      continue;
    return refuse_plan(fmt::format(
        "compact: `{}` is a repository of its own inside `{}`, which the plan {}; a compaction "
        "neither moves nor removes another repository. Move it out of the spec directory first",
        nested, join_specs_path(planning.specs_dir, *dir),
        entry->second.removed ? std::string("removes")
                              : fmt::format("renumbers to `{}`", entry->second.new_id)));
  }
  return {};
}

}  // namespace

// Survivors are numbered in the order of sorted_ids, then a removed id takes the new id of the one
// that answers it. Given 001-a, 004-b and 009-c, with 004-b answered by 009-c, contiguous
// numbering turns 001-a into 000-a and 009-c into 001-c, and 004-b also maps to 001-c, marked
// removed. An answering id has to be in sorted_ids and not be removed itself.
Result<IdMap> build_id_map(const std::vector<std::string>& sorted_ids,
                           const std::map<std::string, std::string>& removals, Renumber renumber) {
  IdMap map;
  size_t index = 0;
  for (const std::string& id : sorted_ids) {
    // index does not advance for a removed id, which is what closes the gap it leaves.
    if (removals.contains(id)) continue;
    std::string new_id = id;
    // The number takes the place of the first three characters: index 7 turns `012-links` into
    // `007-links`. The min keeps substr from throwing on an id shorter than three characters.
    if (renumber == Renumber::Contiguous)
      new_id = fmt::format("{:03}{}", index,
                           std::string_view(id).substr(std::min<size_t>(3, id.size())));
    ++index;
    std::string ordinal = new_id.substr(0, 3);
    map.emplace(id, IdMapEntry{std::move(new_id), std::move(ordinal), false});
  }
  // index now counts the survivors. 1000 of them use 000 to 999; the next would get the four
  // digits 1000. With `none` the ids stay as they are, so the limit does not apply.
  if (renumber == Renumber::Contiguous && index > 1000)
    return fail(CommandError::config(fmt::format(
        "compact: {} specs survive the plan, and an ordinal has three digits, so at most 1000 "
        "can be numbered contiguously; remove more specs, or use `renumber: none`",
        index)));
  // A second pass, because the answering id may sort after the removed one and would not be in the
  // map yet.
  for (const auto& [removed, answering] : removals) {
    // at throws for an id that is not in the map; plan_compaction refuses such plans before it
    // calls this.
    const IdMapEntry& target = map.at(answering);
    map.emplace(removed, IdMapEntry{target.new_id, target.new_ordinal, true});
  }
  return map;
}

Result<CompactionPlanning> plan_compaction(const Config& config, const fs::path& root,
                                           const CompactPlan& plan) {
  // A link that leads out of the repository is refused before anything is
  // read through it; what lies in a nested repository is not read at all,
  // so the index's gitlinks are needed first.
  std::optional<IndexPaths> index = list_index_paths(root);
  // Empty when no index could be listed; the link walk then has no gitlinks to stop at.
  const std::vector<std::string> gitlinks = index ? index->gitlinks : std::vector<std::string>{};
  if (auto guard =
          refuse_escaping_links(config, root, shared_worker_pool(), LinkWalkStops{true, gitlinks});
      !guard)
    return fail(std::move(guard.error()));

  CompactionPlanning planning;
  planning.specs_dir = normalize_specs_dir(config.layout.specs_dir);
  // The directory names on disk are checked before the compile, and the ids the compiler reports
  // once more after it. Two specs with one ordinal would leave open which of them a citation by
  // number means.
  if (auto unique =
          check_unique_ordinals(list_spec_directories(root / fs::path(planning.specs_dir)));
      !unique)
    return fail(std::move(unique.error()));

  // The spec texts are kept as the compiler reads them, so that the files of
  // a renumbered spec, checked below, need not be read again.
  std::mutex texts_mutex;
  CompiledSpecTexts spec_texts;
  // The callback copies both views because spec_texts is used long after the compile. links_walked
  // is set since refuse_escaping_links has already run above.
  CompileOptions options{.on_spec_text =
                             [&](size_t, std::string_view path, std::string_view text) {
                               std::lock_guard<std::mutex> lock(texts_mutex);
                               spec_texts.emplace(std::string(path), std::string(text));
                             },
                         .document_text = false,
                         .links_walked = true};
  auto compiled = compile_corpus(root, config, options);
  if (!compiled) return fail(std::move(compiled.error()));
  // A compile can return a document and still not pass, so this is a separate case from the error
  // above.
  if (!compiled->passed)
    return fail(CommandError::config(
        "compact: the corpus does not validate, so it cannot be rewritten (run `brackwell "
        "compile` for the violations)"));
  std::vector<std::string> ids;
  UnitSets sets;
  for (const SpecRecord& record : compiled->document.specs) {
    ids.push_back(record.id);
    sets.all.insert(record.id);
    if (record.status == Status::Approved) sets.approved.insert(record.id);
  }
  // Sorted as text, which puts ids that begin with three digits in number order; build_id_map
  // takes the new numbers from this order.
  std::sort(ids.begin(), ids.end());
  if (auto unique = check_unique_ordinals(ids); !unique) return fail(std::move(unique.error()));

  std::map<std::string, std::string> removals;
  for (const RemoveEntry& entry : plan.remove) {
    if (!sets.all.contains(entry.spec))
      return fail(CommandError::config(fmt::format(
          "compact: the plan removes `{}`, which the corpus does not have", entry.spec)));
    if (!sets.all.contains(entry.answered_by))
      return fail(CommandError::config(
          fmt::format("compact: `{}` is answered by `{}`, which the corpus does not have",
                      entry.spec, entry.answered_by)));
    // The same removal given twice with the same answer counts as one; only differing answers are
    // refused.
    auto [at, added] = removals.emplace(entry.spec, entry.answered_by);
    if (!added && at->second != entry.answered_by)
      return fail(CommandError::config(fmt::format(
          "compact: the plan removes `{}` twice, answered by `{}` and by `{}`; keep one entry",
          entry.spec, at->second, entry.answered_by)));
  }
  // Runs once all removals are in, since a later entry may remove what answers an earlier one. It
  // also catches a spec answered by itself. After it every answering id is a survivor, which
  // build_id_map relies on.
  for (const auto& [removed, answering] : removals)
    if (removals.contains(answering))
      return fail(CommandError::config(fmt::format(
          "compact: `{}` is answered by `{}`, which the same plan removes", removed, answering)));

  auto map = build_id_map(ids, removals, plan.renumber);
  if (!map) return fail(std::move(map.error()));
  planning.map = std::move(*map);

  // The unit checks read the statuses of the corpus on disk, which the
  // compilation above has just read.
  for (const RetireEntry& entry : plan.retire)
    if (auto checked = check_retire_entry(root, entry, sets); !checked)
      return fail(std::move(checked.error()));

  std::set<std::string> walked = list_repo_files(config, root);
  // Needs the full walk, so it comes before the files of nested repositories are dropped from it.
  planning.nested_repositories = find_nested_repositories(walked, gitlinks);
  if (index) planning.tracked = std::move(index->tracked);
  // Has to come before check_renumbered_directories: files of a nested repository are not in the
  // scan, so that check would refuse them one by one as files it cannot carry, without naming the
  // repository as the cause.
  if (auto nested = refuse_moving_repositories(planning); !nested)
    return fail(std::move(nested.error()));
  // `walked` is given away here, after its last use. The result has to be in place before the next
  // check, which refuses a file that is not in it.
  planning.scanned = collect_scanned_files(
      root, drop_nested_repositories(std::move(walked), planning.nested_repositories));
  if (auto carried = check_renumbered_directories(root, planning, spec_texts); !carried)
    return fail(std::move(carried.error()));
  planning.before = std::move(compiled->document.specs);
  // The texts that check_renumbered_directories took for read_texts are no longer in here; those
  // of the other specs are.
  planning.spec_texts = std::move(spec_texts);
  return planning;
}

}  // namespace brackwell
