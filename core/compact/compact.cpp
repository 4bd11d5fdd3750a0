#include "core/compact/compact.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/compact/frontmatter_refs.h"
#include "core/compact/id_citations.h"
#include "core/compact/markdown_links.h"
#include "core/compact/path_citations.h"
#include "core/compact/planning.h"
#include "core/compact/result_proof.h"
#include "core/compact/retired_paths.h"
#include "core/compact/rewrite_probe.h"
#include "core/compact/spec_dir_edits.h"
#include "core/compact/spec_directories.h"
#include "core/lint/title_heading.h"
#include "core/support/dir_fd.h"
#include "core/support/file_text.h"
#include "core/support/line_blocks.h"
#include "core/support/portable_path.h"
#include "core/support/utf8.h"
#include "core/support/worker_pool.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// What the pass made of one scanned file.
struct FileOutcome {
  std::optional<std::string> removed_directory;
  bool read = false;
  std::string target;
  std::string text;
  std::vector<RewriteRecord> rewrites;
  std::vector<LeftAloneOccurrence> left_alone;
  std::vector<SurvivingOccurrence> survivors;
  std::optional<std::string> refusal;
  std::optional<FileRead> read_record;
  // What the proof reads beside the compiler: a markdown file's links and
  // anchors, and a spec's title ordinal, before and after.
  std::optional<MarkdownSurvey> survey_before;
  std::optional<MarkdownSurvey> survey_after;
  bool spec_file = false;
  std::optional<std::string> title_before;
  std::optional<std::string> title_after;
  std::vector<PathSighting> paths;
};

class RewritePass {
 public:
  RewritePass(const fs::path& root, CompactionPlanning& planning, const CompactPlan& plan)
      : root_(root),
        planning_(planning),
        plan_(plan),
        citations_(planning.map, plan.foreign_projects),
        probe_(citations_, plan.retire),
        paths_(root, planning.specs_dir, planning.map, citations_) {
    if (plan.retire.empty()) return;
    for (const auto& [id, entry] : planning.map) {
      std::vector<UnitPair> pairs = collect_compact_pairs(plan.retire, id);
      if (!pairs.empty()) pairs_.emplace(id, std::move(pairs));
    }
  }

  FileOutcome run(const std::string& path) {
    FileOutcome out;
    std::optional<std::string_view> dir = spec_directory_of(planning_.specs_dir, path);
    const IdMapEntry* entry = nullptr;
    if (dir) {
      auto found = planning_.map.find(std::string(*dir));
      if (found != planning_.map.end()) entry = &found->second;
    }
    // A removed spec's files are not read: its directory goes whole.
    if (entry && entry->removed) {
      out.removed_directory = join_specs_path(planning_.specs_dir, *dir);
      return out;
    }
    out.spec_file = entry && path == join_specs_path(planning_.specs_dir, *dir) + "/spec.md";
    const bool markdown = path.ends_with(".md");
    // A file that moves, and a spec, is held whole; any other only when a
    // piece of it may hold something to rewrite.
    std::optional<std::string> text = read_text(path, !out.spec_file && !entry, markdown, out);
    if (!text) return out;
    out.read = true;

    std::vector<CitationEdit> frontmatter;
    if (markdown) out.survey_before = survey_markdown(*text, out.spec_file);
    if (out.spec_file) out.title_before = find_title_heading_ordinal(*text);
    if (out.spec_file) {
      FrontmatterRefEdits refs = find_frontmatter_ref_edits(*text, *dir, planning_.map);
      if (refs.refusal) {
        out.refusal = std::move(refs.refusal);
        return out;
      }
      frontmatter = std::move(refs.edits);
    }
    PathFindings paths = paths_.find(path, *text);
    for (CitationEdit& kept : paths.kept) frontmatter.push_back(std::move(kept));
    out.paths = std::move(paths.moving);
    TextRewrite ids = rewrite_id_citations(*text, citations_, frontmatter);
    append(out.rewrites, ids.rewrites);
    TextRewrite title = rewrite_title_heading(ids.text, dir, planning_.map);
    append(out.rewrites, title.rewrites);
    std::string current = std::move(title.text);
    if (dir && !plan_.retire.empty()) {
      if (auto pairs = pairs_.find(std::string(*dir)); pairs != pairs_.end()) {
        TextRewrite units = rewrite_frontmatter_units(current, pairs->second);
        append(out.rewrites, units.rewrites);
        current = std::move(units.text);
      }
    }
    if (!plan_.retire.empty()) {
      RetiredPathRewrite retired = rewrite_citations(path, current, plan_.retire);
      append(out.rewrites, retired.rewrites);
      out.left_alone = std::move(retired.left_alone);
      out.survivors = std::move(retired.survivors);
      current = std::move(retired.text);
    }
    if (markdown)
      out.survey_after =
          current == *text ? out.survey_before : survey_markdown(current, out.spec_file);
    if (out.spec_file) out.title_after = find_title_heading_ordinal(current);
    out.text = std::move(current);
    out.target = path;
    if (entry && entry->new_id != *dir) {
      const size_t rest = static_cast<size_t>(dir->data() - path.data()) + dir->size();
      out.target = join_specs_path(planning_.specs_dir, entry->new_id) + path.substr(rest);
    }
    return out;
  }

 private:
  static void append(std::vector<RewriteRecord>& to, std::vector<RewriteRecord>& from) {
    for (RewriteRecord& record : from) to.push_back(std::move(record));
  }

  // The text as read when the planning checked it, else read now; never
  // through a link, and nothing when it is not UTF-8. With `probe`, the file
  // is read a block of lines at a time and taken whole only once a block
  // may hold something to rewrite; one that holds nothing is answered as
  // nothing, with `out` marked read and, for markdown, its links surveyed.
  // The record of a whole read is taken with it, stamped as the file was
  // opened, before its bytes were read.
  std::optional<std::string> read_text(const std::string& path, bool probe, bool markdown,
                                       FileOutcome& out) {
    if (auto cached = planning_.read_texts.find(path); cached != planning_.read_texts.end()) {
      // The planning's stamp may postdate its bytes: the bytes alone tell.
      out.read_record = note_file_read(std::nullopt, cached->second);
      return std::move(cached->second);
    }
    // The links of markdown are surveyed a whole line at a time; any other
    // text is judged in pieces, however long its lines.
    std::optional<LinePieces> pieces;
    if (probe && !markdown) pieces = LinePieces{.overlap = probe_.reach()};
    auto reader = LineBlockReader::open(root_ / fs::path(path), pieces);
    if (!reader) return std::nullopt;
    if (probe) {
      MarkdownLinkScanner links;
      std::string_view block;
      bool hit = false;
      while (!hit && reader->next(block)) {
        if (!is_valid_utf8(block.substr(reader->repeated()))) return std::nullopt;
        hit = probe_.may_rewrite(block, reader->repeated() > 0, reader->cut());
        if (!hit && markdown) links.scan(block);
      }
      if (reader->failed()) return std::nullopt;
      if (!hit) {
        out.read = true;
        out.target = path;
        if (markdown) {
          MarkdownSurvey survey{
              .links = std::move(links).take(), .anchors = {}, .anchors_known = false};
          out.survey_after = survey;
          out.survey_before = std::move(survey);
        }
        return std::nullopt;
      }
    }
    auto bytes = reader->read_whole();
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    out.read_record = note_file_read(reader->stamp(), *bytes);
    return std::move(*bytes);
  }

  const fs::path& root_;
  CompactionPlanning& planning_;
  const CompactPlan& plan_;
  CitationIndex citations_;
  RewriteProbe probe_;
  PathCitations paths_;
  std::unordered_map<std::string, std::vector<UnitPair>> pairs_;
};

// The entries of each directory the apply removes, and the files directly
// in each one it moves files out of, as they are when the result is made.
void record_directories(const fs::path& root, CompactionResult& result) {
  UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return;
  // Each directory once, deep where it is removed; listed side by side.
  std::map<std::string_view, bool> wanted;
  for (const std::string& dir : result.removed_directories) wanted.emplace(dir, true);
  for (const RewrittenFile& file : result.writes) {
    if (file.path == file.previous_path) continue;
    const size_t slash = file.previous_path.rfind('/');
    if (slash == std::string::npos) continue;
    wanted.emplace(std::string_view(file.previous_path).substr(0, slash), false);
  }
  const std::vector<std::pair<std::string_view, bool>> dirs(wanted.begin(), wanted.end());
  std::vector<std::optional<std::vector<DirEntryRead>>> listed(dirs.size());
  shared_worker_pool().for_each(dirs.size(), [&](size_t i) {
    DirChain chain = open_dir_chain(root_fd.get(), path_components(dirs[i].first), false);
    if (chain.fd) listed[i] = list_dir_entries(chain.fd.get(), dirs[i].second);
  });
  for (size_t i = 0; i < dirs.size(); ++i)
    if (listed[i]) result.read.dirs.emplace(std::string(dirs[i].first), std::move(*listed[i]));
}

Result<void> refuse_result(std::string message) {
  return fail(CommandError::config(std::move(message)));
}

// Every path the apply would create is portable, and no file moves onto a
// path that stays: what is there would be lost. A file rewritten where it is
// keeps the name it has, portable or not.
Result<void> check_result_paths(const fs::path& root, const CompactionResult& result) {
  std::unordered_set<std::string_view> targets;
  std::unordered_set<std::string_view> moved_away;
  for (const RewrittenFile& file : result.writes) {
    if (file.path != file.previous_path)
      if (auto reason = check_portable_path(file.path))
        return refuse_result(fmt::format(
            "compact: `{}` {} (spec 144), so this rewrite will not write it; rename it first",
            file.path, *reason));
    if (!targets.insert(file.path).second)
      return refuse_result(fmt::format("compact: two files would be written to `{}`", file.path));
  }
  auto under_removed = [&](std::string_view path) {
    for (const std::string& dir : result.removed_directories)
      if (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/') return true;
    return false;
  };
  for (const RewrittenFile& file : result.writes) {
    if (file.path != file.previous_path) {
      std::error_code ec;
      const bool taken =
          fs::symlink_status(root / fs::path(file.path), ec).type() != fs::file_type::not_found;
      if (taken && !moved_away.contains(file.path) && !under_removed(file.path))
        return refuse_result(fmt::format(
            "compact: `{}` would move to `{}`, which already exists and is not itself moving or "
            "removed. Move or remove it first.",
            file.previous_path, file.path));
      moved_away.insert(file.previous_path);
    }
  }
  return {};
}

}  // namespace

Result<CompactionResult> compact_corpus(const Config& config, const fs::path& root,
                                        const CompactPlan& plan) {
  auto planned = plan_compaction(config, root, plan);
  if (!planned) return fail(std::move(planned.error()));
  CompactionPlanning& planning = *planned;

  RewritePass pass(root, planning, plan);
  std::vector<FileOutcome> outcomes(planning.scanned.size());
  // Files are independent; their outcomes are merged in scan order. The
  // texts cached by the planning are each taken by one file only.
  shared_worker_pool().for_each(outcomes.size(),
                                [&](size_t i) { outcomes[i] = pass.run(planning.scanned[i]); });

  CompactionResult result;
  RewriteSightings seen;
  for (size_t form = 0; form < kCitationFormCount; ++form)
    result.form_counts.emplace(citation_form_name(static_cast<CitationForm>(form)), 0);
  std::unordered_set<std::string> removed_seen;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    FileOutcome& file = outcomes[i];
    const std::string& path = planning.scanned[i];
    if (file.refusal) return fail(CommandError::config(std::move(*file.refusal)));
    if (file.removed_directory) {
      if (removed_seen.insert(*file.removed_directory).second)
        result.removed_directories.push_back(std::move(*file.removed_directory));
      continue;
    }
    if (!file.read) continue;
    if (file.survey_before)
      seen.markdown.push_back(
          {path, file.target, std::move(*file.survey_before), std::move(*file.survey_after)});
    if (file.spec_file) {
      seen.titles_before.emplace(path, std::move(file.title_before));
      seen.titles_after.emplace(file.target, std::move(file.title_after));
    }
    for (PathSighting& sighting : file.paths) {
      sighting.target = file.target;
      seen.paths.push_back(std::move(sighting));
    }
    for (LeftAloneOccurrence& spared : file.left_alone)
      result.left_alone.push_back(std::move(spared));
    for (SurvivingOccurrence& survivor : file.survivors)
      result.survivors.push_back(std::move(survivor));
    if ((!file.rewrites.empty() || file.target != path) && file.read_record)
      result.read.files.emplace(path, std::move(*file.read_record));
    if (!file.rewrites.empty()) {
      for (const RewriteRecord& record : file.rewrites)
        ++result.form_counts[std::string(citation_form_name(record.form))];
      result.writes.push_back({file.target, path, std::move(file.text)});
      result.by_file.push_back({path, std::move(file.rewrites)});
    } else if (file.target != path) {
      result.writes.push_back({file.target, path, std::move(file.text)});
    }
  }
  // A removed spec whose files the walk never met (its directory reached
  // through a link) is still removed, not silently kept.
  for (const auto& [id, entry] : planning.map) {
    if (!entry.removed) continue;
    std::string dir = join_specs_path(planning.specs_dir, id);
    if (removed_seen.insert(dir).second) result.removed_directories.push_back(std::move(dir));
  }
  result.tracked = std::move(planning.tracked);
  record_directories(root, result);
  result.map = collect_compact_renames(planning.map);
  result.map_text = render_corpus_map(result.map);
  if (auto checked = check_result_paths(root, result); !checked)
    return fail(std::move(checked.error()));
  // Survivors refuse the result on their own, before any of it is compiled.
  if (result.survivors.empty())
    if (auto proven = prove_compaction(config, root, plan, planning, result, seen); !proven)
      return fail(std::move(proven.error()));
  // The corpus as read goes on the pool's threads, not one block at a time.
  release_on(shared_worker_pool(), planning.before);
  return result;
}

}  // namespace brackwell
