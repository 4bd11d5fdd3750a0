/*
 * Replaces mentions of retired paths in one text, a line at a time. The code fence state and the
 * trail of open headings carry over from line to line, so lines must be taken in order from the
 * top. A line that mentions a retired path is either spared whole by a clause and reported as left
 * alone, or gets the edits of every entry it mentions, applied in one pass. What still mentions a
 * retired path afterwards is reported as surviving.
 */
#include "core/compact/retired_paths.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/compact/path_mentions.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// A half-open range of the original line. The replacement is a view into the plan entry's own
// strings, so the entries must outlive the edits.
struct LineEdit {
  size_t start = 0;
  size_t end = 0;
  std::string_view replacement;
};

struct OpenHeading {
  size_t level = 1;
  std::string_view title;
};

bool starts_fence(std::string_view t) {
  return t.starts_with("```") || t.starts_with("~~~");
}

// Opens, closes and remembers the code fences of a markdown text.
class FenceTracker {
 public:
  // Whether the line (its leading white space removed) is inside a fence,
  // its opening and closing lines included.
  bool step(std::string_view t) {
    if (!open_) {
      if (!starts_fence(t)) return false;
      size_t run = 0;
      while (run < t.size() && (t[run] == '`' || t[run] == '~')) ++run;
      marker_ = t.substr(0, run);
      open_ = true;
      return true;
    }
    // The closing line must start with the whole opening run, so a fence opened with four
    // backticks is not closed by three and a shorter fence shown inside it stays inside.
    if (starts_fence(t) && trim_white_space_end(t).size() >= marker_.size() &&
        t.starts_with(marker_))
      open_ = false;
    return true;
  }

 private:
  bool open_ = false;
  std::string_view marker_;
};

// Keeps the chain of headings the current line stands under: a new heading closes those of its own
// level or deeper. After `# A`, `## B`, `### C`, a `## D` leaves A and D.
void note_heading(std::string_view line, std::string_view t, std::vector<OpenHeading>& trail) {
  if (!t.starts_with('#') || line.find(' ') == std::string_view::npos) return;
  size_t level = 0;
  while (level < t.size() && t[level] == '#') ++level;
  while (!trail.empty() && trail.back().level >= level) trail.pop_back();
  trail.push_back({level, trim_white_space(t.substr(level))});
}

// The first clause that holds wins: file, then section, then negation. The whole trail is
// searched, so a subsection of a historical section is spared too, and a section name need only be
// part of a heading's title.
std::optional<SparingClause> own_clause(const RetireEntry& entry, std::string_view file,
                                        const std::vector<OpenHeading>& trail,
                                        std::string_view line) {
  for (const std::string& historical : entry.historical_files)
    if (historical == file) return SparingClause::HistoricalFile;
  for (const OpenHeading& heading : trail)
    for (const std::string& section : entry.historical_sections)
      if (heading.title.find(section) != std::string_view::npos)
        return SparingClause::HistoricalSection;
  static constexpr std::array<std::string_view, 6> kNegations = {"! test ",   "! grep",   "!test ",
                                                                 "assert!(!", "MUST NOT", "! [ -"};
  for (std::string_view marker : kNegations)
    if (line.find(marker) != std::string_view::npos) return SparingClause::Negation;
  return std::nullopt;
}

void retired_path_edits(std::string_view line, std::string_view path, std::string_view replacement,
                        BoundaryMode mode, std::vector<LineEdit>& edits, bool quoted_only = false) {
  for_each_occurrence(line, path, [&](size_t at) {
    if (!is_bounded_occurrence(line, at, path.size(), mode)) return true;
    // The same quote character must touch the path on both sides, so a path at the very start or
    // end of the line does not count. The edit covers the path alone and the quotes stay.
    if (quoted_only) {
      size_t end = at + path.size();
      if (at == 0 || end >= line.size()) return true;
      char before = line[at - 1];
      if ((before != '"' && before != '\'') || line[end] != before) return true;
    }
    edits.push_back({at, at + path.size(), replacement});
    return true;
  });
}

bool is_ascii_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void entry_edits(std::string_view line, const RetireEntry& entry, std::vector<LineEdit>& edits) {
  const std::string& path = entry.path;
  if (auto glob = entry.forms.find("glob"); glob != entry.forms.end()) {
    std::vector<size_t> starts;
    const std::string pattern = path + "*";
    for_each_occurrence(line, pattern, [&](size_t at) {
      if (at == 0 || !is_path_char(line[at - 1])) starts.push_back(at);
      return true;
    });
    if (!starts.empty()) {
      // A glob form without a value deletes the line, its newline included. The edit starts at 0
      // and spans everything, so it also beats the edits of other entries, and this entry's other
      // forms have nothing left to do.
      if (!glob->second) {
        edits.push_back({0, line.size(), {}});
        return;
      }
      // The star is kept: `old/dir*` with the glob form `new/dir` becomes `new/dir*`.
      for (size_t at : starts) edits.push_back({at, at + path.size(), *glob->second});
    }
  }
  if (auto citation = entry.forms.find("citation");
      citation != entry.forms.end() && citation->second) {
    const std::string quoted = "`" + path + "`";
    for_each_occurrence(line, quoted, [&](size_t at) {
      size_t end = at + quoted.size();
      auto plain = [](char c) { return c != '`' && !is_ascii_word(c); };
      // A further backtick or a word character on either side means the backticks are not a plain
      // code span around the path, so the quoted form is passed over.
      if ((at == 0 || plain(line[at - 1])) && (end >= line.size() || plain(line[end])))
        edits.push_back({at, end, *citation->second});
      return true;
    });
    // May match inside the span just edited; `apply_line_edits` then takes the quoted edit, which
    // starts one character earlier, and skips this one.
    retired_path_edits(line, path, *citation->second, BoundaryMode::Strict, edits);
  }
  if (auto quoted = entry.forms.find("path"); quoted != entry.forms.end() && quoted->second)
    retired_path_edits(line, path, *quoted->second, BoundaryMode::Loose, edits, true);
}

std::string apply_line_edits(std::string_view line, std::vector<LineEdit>& edits) {
  // Orders by start, longer first, and stably, so of two edits over the same range the one pushed
  // first wins: plan order, then glob, citation, path.
  std::stable_sort(edits.begin(), edits.end(), [](const LineEdit& a, const LineEdit& b) {
    return a.start != b.start ? a.start < b.start : (a.end - a.start) > (b.end - b.start);
  });
  std::string out;
  size_t cursor = 0;
  for (const LineEdit& edit : edits) {
    // Overlaps an edit already applied; all offsets refer to the original line, so it cannot be
    // applied on top.
    if (edit.start < cursor) continue;
    out.append(line.substr(cursor, edit.start - cursor));
    out.append(edit.replacement);
    cursor = edit.end;
  }
  out.append(line.substr(cursor));
  return out;
}

}  // namespace

RetiredPathRewrite rewrite_citations(std::string_view path, std::string_view text,
                                     const std::vector<RetireEntry>& retire) {
  RetiredPathRewrite out;
  // Only entries whose path the text spells at all can touch a line; most
  // files spell none, and are handed back as they are.
  std::vector<const RetireEntry*> present;
  for (const RetireEntry& entry : retire)
    if (!entry.path.empty() && text.find(entry.path) != std::string_view::npos)
      present.push_back(&entry);
  if (present.empty()) {
    out.text = text;
    return out;
  }

  out.text.reserve(text.size());
  FenceTracker fences;
  std::vector<OpenHeading> trail;
  std::vector<const RetireEntry*> mentioned;
  std::vector<std::optional<SparingClause>> clauses;
  std::vector<LineEdit> edits;
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    // The line keeps its newline, so appending untouched lines gives the text back byte for byte,
    // with or without a final newline.
    size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view line = text.substr(start, end - start);
    start = end;
    ++number;

    std::string_view t = trim_white_space_start(line);
    // A `#` line inside a fence is code, such as a shell comment, and must not change the heading
    // trail.
    if (!fences.step(t)) note_heading(line, t, trail);

    mentioned.clear();
    for (const RetireEntry* entry : present)
      if (mentions_retired_path(line, entry->path)) mentioned.push_back(entry);
    if (mentioned.empty()) {
      out.text.append(line);
      continue;
    }

    clauses.clear();
    // One entry's clause spares the line for all entries on it. If the first has none and the
    // second has Negation, both are reported with Negation; `clauses` runs parallel to
    // `mentioned`.
    std::optional<SparingClause> line_clause;
    for (const RetireEntry* entry : mentioned) {
      clauses.push_back(own_clause(*entry, path, trail, line));
      if (!line_clause) line_clause = clauses.back();
    }
    const std::string_view shown = trim_white_space_end(line);
    if (line_clause) {
      for (size_t i = 0; i < mentioned.size(); ++i)
        out.left_alone.push_back({std::string(path), std::string(shown), mentioned[i]->path, number,
                                  clauses[i].value_or(*line_clause)});
      out.text.append(line);
      continue;
    }

    edits.clear();
    for (const RetireEntry* entry : mentioned) entry_edits(line, *entry, edits);
    std::string rewritten = apply_line_edits(line, edits);
    const std::string_view after = trim_white_space_end(rewritten);
    if (rewritten != line)
      out.rewrites.push_back(
          {std::string(shown), std::string(after), number, CitationForm::RetiredPath});
    // Checks the rewritten line, so it catches both a mention no form matched and a replacement
    // that itself mentions a retired path.
    for (const RetireEntry* entry : mentioned)
      if (mentions_retired_path(rewritten, entry->path))
        out.survivors.push_back({std::string(path), std::string(after), entry->path, number});
    out.text.append(rewritten);
  }
  return out;
}

}  // namespace brackwell
