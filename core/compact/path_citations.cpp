/*
 * Sorts the path-like runs of a text into those the plan leaves alone and those it moves. find
 * cuts the text into runs of path characters, keeps those that hold an ordinal of the corpus,
 * resolves them to repository paths and asks for their fate on disk and in the id map. Runs that
 * stay become ranges to keep as written; runs that move become sightings with their rewritten
 * form. Concurrent calls of find share one cache of fates behind a mutex, and root_, map_ and
 * index_ are references that have to outlive the object.
 */
#include "core/compact/path_citations.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/compact/path_mentions.h"
#include "core/compact/spec_directories.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

bool is_path_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether the run holds three digits the corpus has as an ordinal, where an
// id citation could begin (at the run's start or after a '/' or a '.').
bool holds_corpus_ordinal(std::string_view run, const CitationIndex& index) {
  // In `../docs/002-report.md` the digits 002 follow a '/' and give ordinal 2; in `v002.md` they
  // follow a letter and are passed over.
  for (size_t at = 0; at + 3 <= run.size(); ++at) {
    if (!is_path_digit(run[at]) || !is_path_digit(run[at + 1]) || !is_path_digit(run[at + 2]))
      continue;
    if (at > 0 && run[at - 1] != '/' && run[at - 1] != '.') continue;
    const unsigned ordinal = static_cast<unsigned>((run[at] - '0') * 100 +
                                                   (run[at + 1] - '0') * 10 + (run[at + 2] - '0'));
    if (index.ordinal_entry(ordinal)) return true;
  }
  return false;
}

std::string_view parent_dir_of(std::string_view file) {
  const size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : file.substr(0, slash);
}

}  // namespace

// Purely lexical: the disk is not read and links are not followed. From `specs/042-a`,
// `../../docs/x.md` gives `docs/x.md`, while `../../../x.md` normalizes to `../x.md` and gives
// nothing. The root itself comes back as an empty string, which a caller has to tell apart from
// nothing.
std::optional<std::string> resolve_repo_path(std::string_view base, std::string_view path) {
  fs::path joined;
  if (path.starts_with('/')) {
    while (path.starts_with('/')) path.remove_prefix(1);
    // Without its slashes the path stays relative; an absolute one would replace root_ when
    // look_up_fate joins the two.
    joined = fs::path(std::string(path));
  } else {
    joined = fs::path(std::string(base)) / fs::path(std::string(path));
  }
  std::string normal = joined.lexically_normal().generic_string();
  while (normal.ends_with('/')) normal.pop_back();
  if (normal == ".") normal.clear();
  // The slash in the prefix test lets a name such as `..notes` through.
  if (normal == ".." || normal.starts_with("../")) return std::nullopt;
  return normal;
}

// The lock is not held during the disk look-up, so threads that miss on one path together may each
// look it up; emplace then keeps the first answer.
PathCitations::Fate PathCitations::fate(const std::string& path) const {
  {
    std::lock_guard<std::mutex> lock(fates_mutex_);
    if (auto known = fates_.find(path); known != fates_.end()) return known->second;
  }
  const Fate found = look_up_fate(path);
  std::lock_guard<std::mutex> lock(fates_mutex_);
  fates_.emplace(path, found);
  return found;
}

PathCitations::Fate PathCitations::look_up_fate(const std::string& path) const {
  if (path.empty()) return Fate::Stays;
  struct stat st;
  // lstat does not follow a final link, so a dangling link still counts as something that exists.
  if (::lstat((root_ / fs::path(path)).c_str(), &st) != 0) return Fate::Absent;
  auto dir = spec_directory_of(specs_dir_, path);
  if (!dir) return Fate::Stays;
  auto entry = map_.find(std::string(*dir));
  if (entry == map_.end()) return Fate::Stays;
  // `removed` is tested by itself because the ids can coincide: when `003-a` is removed and its
  // answer `004-a` is renumbered to `003-a`, new_id equals the directory although its files go.
  return entry->second.removed || entry->second.new_id != *dir ? Fate::Moves : Fate::Stays;
}

PathFindings PathCitations::find(std::string_view file, std::string_view text) const {
  PathFindings found;
  const std::string_view dir = parent_dir_of(file);
  size_t line = 1;
  size_t counted = 0;
  for (size_t at = 0; at < text.size();) {
    if (!is_path_char(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && is_path_char(text[end])) ++end;
    const std::string_view run = text.substr(at, end - at);
    const size_t start = at;
    at = end;
    std::string_view spelled = run;
    std::string_view trimmed = run;
    while (trimmed.ends_with('.')) trimmed.remove_suffix(1);  // a sentence's full stop
    // A bare id is a citation, a full stop after it or not; a path has a
    // separator or an extension.
    if (trimmed.find_first_of("/.") == std::string_view::npos || !holds_corpus_ordinal(run, index_))
      continue;
    struct Reading {
      std::string_view spelled;
      std::string named;
      bool from_root;
    };
    std::optional<Reading> moving;
    bool stays = false;
    // A reading that stays wins over one that moves and ends the search. Otherwise the first
    // moving reading is taken: the full spelling before the one without its full stops, and the
    // file's directory before the root.
    for (std::string_view candidate : {spelled, trimmed}) {
      if (candidate.empty() || stays) break;
      for (bool from_root : {false, true}) {
        auto named = resolve_repo_path(from_root ? std::string_view() : dir, candidate);
        if (!named || named->empty()) continue;
        const Fate what = fate(*named);
        if (what == Fate::Stays) {
          stays = true;
          break;
        }
        if (what == Fate::Moves && !moving)
          moving = Reading{candidate, std::move(*named), from_root};
      }
      if (trimmed == spelled) break;
    }
    if (stays) {
      // The range covers the whole run, trailing full stops included.
      found.kept.push_back({.replacement = {},
                            .start = start,
                            .end = end,
                            .form = CitationForm::FullId,
                            .keep = true});
      continue;
    }
    // Every reading was absent, the root itself or outside the repository, so the run goes into
    // neither list.
    if (!moving) continue;
    // Newlines are counted from the last sighting to this one, so line numbers cost at most one
    // pass over the text.
    line += static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(counted),
                                           text.begin() + static_cast<ptrdiff_t>(start), '\n'));
    counted = start;
    found.moving.push_back({.file = std::string(file),
                            .target = {},
                            .line = line,
                            .written = std::string(moving->spelled),
                            .rewritten = rewrite_id_citations(moving->spelled, index_).text,
                            .named = std::move(moving->named),
                            .from_root = moving->from_root});
  }
  return found;
}

}  // namespace brackwell
