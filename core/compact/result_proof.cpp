/*
 * Builds the texts the corpus would have after the compaction, compiles them in memory, and
 * compares the outcome with the corpus as it stood. An error in the compiled corpus is refused
 * first; then each surviving spec's references are derived twice, once by sending the old record
 * through the id map and once from the new record, and the two lists must agree in order. The
 * first difference becomes a config error that names a plan entry as its cause. What the compiler
 * does not resolve is proved last, on the same compiled records.
 */
#include "core/compact/result_proof.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "core/compact/corpus_proof.h"
#include "core/compact/frontmatter_refs.h"
#include "core/compact/proof_blame.h"
#include "core/compact/spec_dir_edits.h"
#include "core/compact/spec_directories.h"
#include "core/compile/compiler.h"
#include "core/compile/spec_references.h"
#include "core/config/config.h"

namespace brackwell {
namespace {

// The reference with its spec part replaced by the map's image of it.
std::string image_of(const std::string& reference, const CorpusTarget& target) {
  const std::string& now = target.ordinal ? target.entry->new_ordinal : target.entry->new_id;
  // The offset is a pointer difference, so `target.spec` must be a view into this very
  // `reference`, not into a copy. Only that part is exchanged: with a new ordinal of `007`, a spec
  // part `012` becomes `007` and the text on both sides stays.
  const size_t at = static_cast<size_t>(target.spec.data() - reference.data());
  return reference.substr(0, at) + now + reference.substr(at + target.spec.size());
}

CommandError refuse_proof(std::string message) {
  return CommandError::config(std::move(message));
}

// The texts of the corpus once the result is applied, as the compiler would
// list them.
Result<std::vector<SpecSource>> rewritten_sources(const CompactionPlanning& planning,
                                                  const CompactionResult& result) {
  // Keyed by the path each file was read from, because the records of `before` still carry the old
  // paths. The keys and pointers borrow from `result`.
  std::unordered_map<std::string_view, const RewrittenFile*> written;
  for (const RewrittenFile& file : result.writes) written.emplace(file.previous_path, &file);
  std::set<std::string_view> removed(result.removed_directories.begin(),
                                     result.removed_directories.end());
  std::vector<SpecSource> sources;
  sources.reserve(planning.before.size());
  for (const SpecRecord& record : planning.before) {
    auto old_dir = spec_directory_of(planning.specs_dir, record.spec_path);
    if (!old_dir) continue;
    if (removed.contains(join_specs_path(planning.specs_dir, *old_dir))) continue;
    SpecSource source;
    // A written file takes precedence over the kept text and also brings its new path; a spec the
    // result does not write keeps both its old path and its old text.
    if (auto file = written.find(record.spec_path); file != written.end()) {
      source.spec_path = file->second->path;
      source.text = file->second->content;
    } else if (auto text = planning.spec_texts.find(record.spec_path);
               text != planning.spec_texts.end()) {
      source.spec_path = record.spec_path;
      source.text = text->second;
    } else {
      // Leaving the spec out instead would prove a smaller corpus than the one the apply leaves
      // behind.
      return fail(refuse_proof(fmt::format(
          "compact: the text of `{}` was not kept for the check of the result; nothing was "
          "written",
          record.spec_path)));
    }
    // Taken from the path after the move, so a renumbered spec compiles under its new directory.
    auto dir = spec_directory_of(planning.specs_dir, source.spec_path);
    source.directory = dir ? std::string(*dir) : std::string();
    sources.push_back(std::move(source));
  }
  // New directory names can sort differently from the old ones, so the order of `before` cannot be
  // kept.
  std::sort(sources.begin(), sources.end(),
            [](const SpecSource& a, const SpecSource& b) { return a.directory < b.directory; });
  return sources;
}

void drop_keys(std::vector<ExpectedReference>& references, const std::set<std::string>& keys) {
  if (keys.empty()) return;
  std::erase_if(references,
                [&](const ExpectedReference& reference) { return keys.contains(reference.key); });
}

}  // namespace

// Walks the references in the order `for_each_spec_reference` visits them;
// `compiled_spec_references` uses the same walk, which is what lets the two lists be compared by
// position. `before` is not const because the walk hands out mutable strings, but nothing is
// changed here.
std::vector<ExpectedReference> map_spec_references(SpecRecord& before, const IdMap& map) {
  std::vector<ExpectedReference> out;
  auto own = map.find(before.id);
  if (own == map.end()) return out;
  const std::string& own_id = own->second.new_id;
  std::optional<CorpusTarget> successor;
  if (before.superseded_by) successor = resolve_corpus_target(*before.superseded_by, false, map);
  bool drop_settled_by = false;
  for_each_spec_reference(before, [&](std::string& reference, SpecRefSite site) {
    const bool settled_by = site.key == "conflicts" && site.shape == SpecRefShape::Spec;
    // A conflict's `settled_by` goes only when it comes directly after the dropped obligation. The
    // next reference of whatever kind clears the flag, so a conflict without a `settled_by` does
    // not cost a later conflict its own.
    if (settled_by && std::exchange(drop_settled_by, false)) return;
    drop_settled_by = false;
    auto target = resolve_corpus_target(reference, site.shape == SpecRefShape::Obligation, map);
    if (!target) {
      out.push_back({std::string(site.key), reference, reference, false});
      return;
    }
    // Two old ids can share one new id when a removed spec is answered by a survivor. If `003` is
    // answered by `005`, a relation in `005` that named `003` would now name `005` itself and is
    // dropped. One that named its own spec already is kept, since the map did not cause it.
    const bool itself =
        site.relation && target->old_id != before.id && target->entry->new_id == own_id;
    // The same merging for supersession: a spec superseded by B that supersedes A, with A answered
    // by B, would name B on both sides. An entry that named the successor's old id from the start
    // stays.
    const bool contradicts = site.key == "supersedes" && successor &&
                             target->old_id != successor->old_id &&
                             target->entry->new_id == successor->entry->new_id;
    if (itself || contradicts) {
      drop_settled_by = site.key == "conflicts";
      return;
    }
    out.push_back({std::string(site.key), image_of(reference, *target), reference, true});
  });
  return out;
}

std::vector<ExpectedReference> compiled_spec_references(SpecRecord& after, const IdMap& map) {
  // The new ids as a map of their own, to tell what names a spec now.
  IdMap now;
  // A removed id's entry carries its successor's new id, so only survivors are taken and each new
  // id stands for itself.
  for (const auto& [old_id, entry] : map)
    if (!entry.removed) now.emplace(entry.new_id, entry);
  std::vector<ExpectedReference> out;
  for_each_spec_reference(after, [&](std::string& reference, SpecRefSite site) {
    const bool names =
        resolve_corpus_target(reference, site.shape == SpecRefShape::Obligation, now).has_value();
    out.push_back({std::string(site.key), reference, reference, names});
  });
  return out;
}

// When neither side names a spec the texts may differ, since another form may have rewritten the
// prose; a reference that starts or stops naming a spec is a mismatch.
bool same_reference(const ExpectedReference& want, const ExpectedReference& got) {
  if (want.key != got.key || want.names != got.names) return false;
  return !want.names || want.reference == got.reference;
}

Result<void> prove_compaction(const Config& config, const std::filesystem::path& root,
                              const CompactPlan& plan, CompactionPlanning& planning,
                              const CompactionResult& result, const RewriteSightings& seen) {
  auto sources = rewritten_sources(planning, result);
  if (!sources) return fail(std::move(sources.error()));
  auto compiled =
      compile_spec_sources(config, std::move(*sources), CompileOptions{.document_text = false});
  if (!compiled) return fail(std::move(compiled.error()));
  std::vector<SpecRecord>& after = compiled->document.specs;

  // These lookups hold views and pointers into `after`, `planning.map` and `planning.before`, so
  // none of the three may be resized or moved while they are in use.
  std::unordered_map<std::string_view, SpecRecord*> after_by_id;
  for (SpecRecord& record : after) after_by_id.emplace(record.id, &record);
  std::unordered_map<std::string_view, std::string_view> old_of_new;  // survivors' ids
  for (const auto& [old_id, entry] : planning.map)
    if (!entry.removed) old_of_new.emplace(entry.new_id, old_id);
  std::unordered_map<std::string_view, SpecRecord*> before_by_id;
  for (SpecRecord& record : planning.before) before_by_id.emplace(record.id, &record);

  // The corpus compiled without an error, so every error is the plan's.
  if (!compiled->passed) {
    for (const Violation& finding : compiled->document.validation.violations) {
      if (finding.severity != Severity::Error) continue;
      // Stays null when the finding has no path or matches no surviving spec; the blame then rests
      // on the ids in the finding's message and on the plan's settings.
      SpecRecord* spec = nullptr;
      std::string where = "the corpus";
      if (finding.path) {
        where = fmt::format("`{}`", *finding.path);
        for (SpecRecord& record : after)
          if (record.spec_path == *finding.path) {
            where = fmt::format("`{}`", record.id);
            // The blame needs the record from before the rewrite, because the plan speaks in old
            // ids; hence the way back from new id to old id to old record.
            if (auto old = old_of_new.find(record.id); old != old_of_new.end())
              if (auto found = before_by_id.find(old->second); found != before_by_id.end())
                spec = found->second;
          }
      }
      return fail(refuse_proof(fmt::format(
          "compact: the rewritten corpus would not compile: {} would have {} {}, through {}. "
          "Change the plan, or edit the spec first; nothing was written",
          where, finding.code, finding.message,
          blame_plan_entry(plan, planning.map, spec, finding))));
    }
  }

  for (SpecRecord& before : planning.before) {
    auto own = planning.map.find(before.id);
    if (own == planning.map.end() || own->second.removed) continue;
    auto found = after_by_id.find(own->second.new_id);
    if (found == after_by_id.end())
      return fail(refuse_proof(fmt::format(
          "compact: `{}` would not compile as `{}` after the rewrite; nothing was written",
          before.id, own->second.new_id)));
    // A key the plan's unit edits change is the plan's to change.
    std::set<std::string> edited;
    // An edited key is left out of both lists as a whole, so the spec's other references under
    // that key are not compared here either.
    for (const UnitPair& pair : collect_compact_pairs(plan.retire, before.id))
      edited.insert(pair.second->edge);
    std::vector<ExpectedReference> expected = map_spec_references(before, planning.map);
    std::vector<ExpectedReference> actual = compiled_spec_references(*found->second, planning.map);
    drop_keys(expected, edited);
    drop_keys(actual, edited);
    if (std::equal(expected.begin(), expected.end(), actual.begin(), actual.end(), same_reference))
      continue;
    // Needs no end condition: the lists are known to differ, so an unequal position comes at the
    // latest where the shorter one ends. With two expected and one actual, equal at 0, position 1
    // has no `got` and reads as a lost reference.
    for (size_t i = 0;; ++i) {
      const ExpectedReference* want = i < expected.size() ? &expected[i] : nullptr;
      const ExpectedReference* got = i < actual.size() ? &actual[i] : nullptr;
      if (want && got && same_reference(*want, *got)) continue;
      std::string what =
          !got    ? fmt::format("would lose `{}` from its `{}`", want->before, want->key)
          : !want ? fmt::format("would gain `{}` in its `{}`", got->reference, got->key)
                  : fmt::format(
                        "would name `{}` in its `{}` where it named `{}`, which the map "
                        "makes `{}`",
                        got->reference, got->key, want->before, want->reference);
      return fail(refuse_proof(fmt::format(
          "compact: after the rewrite `{}` {}, so the rewrite does not keep its references "
          "true, through {}. Change the plan, or edit the spec first; nothing was written",
          own->second.new_id, what,
          blame_plan_entry(plan, planning.map, &before, Violation{.message = what}))));
    }
  }
  return prove_corpus_resolution(config, root, plan, planning, result, seen, after);
}

}  // namespace brackwell
