/*
 * Reduces section texts to a canonical form, so that a moved section can be recognised by digest
 * and the document it left by comparison. Both paths go through relevel_section: the digest drops
 * the section's own heading and flattens the inner levels, while the comparison cuts the named
 * sections out of the earlier text and keeps levels. Line ranges from the markdown scan are
 * applied to the result of split_lines, so the two must number lines alike.
 */
#include "core/spec/relocation.h"

#include <algorithm>
#include <vector>

#include "core/spec/lines.h"
#include "core/spec/markdown.h"
#include "core/support/hash.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

constexpr std::string_view kSectionSign = "\u00a7";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "3. Scope", "§4.2 Limits" and ".5 Notes" lose their number; "1.2", "4.Limits"
// and "§ 4 Limits" do not.
std::string_view drop_section_number(std::string_view title) {
  std::string_view rest =
      title.starts_with(kSectionSign) ? title.substr(kSectionSign.size()) : title;
  size_t run = 0;
  bool has_digit = false;
  while (run < rest.size() && (is_digit(rest[run]) || rest[run] == '.'))
    has_digit |= is_digit(rest[run++]);
  // Without a number followed by a blank the whole title comes back, a leading section sign
  // included, so "§ Limits" is unchanged.
  if (!has_digit || run >= rest.size() || (rest[run] != ' ' && rest[run] != '\t')) return title;
  return trim_white_space_start(rest.substr(run));
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

}  // namespace

// Turns "a\n\n\nb \n\n" into "a\n\nb". Fenced lines keep their '#' marks and indentation, but
// their line ends are trimmed and their blank lines folded like the rest.
std::string relevel_section(std::string_view text, bool keep_levels) {
  std::string out;
  out.reserve(text.size());
  bool has_line = false;
  bool last_empty = false;
  // Starts a line; a heading line goes on with its title.
  auto append = [&](std::string_view line) {
    // The break goes before each line but the first, which leaves none at the end.
    if (has_line) out.push_back('\n');
    out.append(line);
    has_line = true;
    last_empty = line.empty();
  };

  bool fenced = false;
  for_each_line(text, [&](std::string_view line) {
    std::string_view r = trim_white_space_end(line);
    std::string_view t = trim_white_space_start(r);
    if (is_fence_line(t)) {
      append(r);
      fenced = !fenced;
      return;
    }
    if (!fenced) {
      if (auto heading = match_heading(t)) {
        std::string_view marks = "######";
        // match_heading gives levels 1 to 6, so the six marks suffice. The title is added to out
        // directly, since another append would put it on a line of its own.
        append(marks.substr(0, keep_levels ? static_cast<size_t>(heading->level) : 1));
        out.push_back(' ');
        out.append(drop_section_number(heading->title));
        return;
      }
    }
    if (r.empty()) {
      // Drops blank lines before the first text and folds a run of them into one.
      if (has_line && !last_empty) append({});
      return;
    }
    append(r);
  });
  // At most one empty line can trail, since runs were folded.
  if (has_line && last_empty) out.pop_back();
  return out;
}

std::string relocation_digest(std::string_view section_text) {
  std::vector<std::string_view> lines = split_lines(section_text);
  // Without the heading line, a section that was renamed or moved to another level keeps its
  // digest. The first line goes whatever it holds, so callers must pass the heading too.
  if (!lines.empty()) lines.erase(lines.begin());
  std::vector<CorpusFile> canonical;
  canonical.push_back({"", relevel_section(join_lines(lines), false)});
  return digest_corpus_files(std::move(canonical));
}

std::optional<std::string> relocated_section_digest(std::string_view markdown,
                                                    std::string_view anchor) {
  for (const MarkdownSection& section : parse_markdown_sections(markdown)) {
    // Sections come in heading order, so the first match is the earliest in the text.
    if (section.anchor != anchor) continue;
    // The section's own lines only; copying every section's text first would
    // copy nested sections once per enclosing one.
    std::vector<std::string_view> lines = split_lines(markdown);
    size_t last = std::min<size_t>(section.end_line, lines.size());
    std::string text;
    for (size_t n = section.start_line; n <= last; ++n) {
      text.append(lines[n - 1]);
      text.push_back('\n');
    }
    return relocation_digest(text);
  }
  return std::nullopt;
}

bool matches_without_relocated_sections(std::string_view earlier, std::string_view later,
                                        const std::set<std::string>& anchors) {
  if (anchors.empty()) return false;
  std::vector<std::string_view> lines = split_lines(earlier);
  std::vector<bool> removed(lines.size(), false);
  std::vector<MarkdownSection> sections = parse_markdown_sections(earlier);
  // Holds views of the anchors in sections, which must stay unchanged while this is used.
  std::set<std::string_view> taken;
  for (const MarkdownSection& section : sections) {
    // A later section with an anchor already taken is left in place.
    if (!anchors.contains(section.anchor) || !taken.insert(section.anchor).second) continue;
    size_t last = std::min<size_t>(section.end_line, lines.size());
    // Marking lines rather than erasing them lets a nested section and the one around it both be
    // named, with the numbers still valid.
    for (size_t n = section.start_line; n <= last; ++n) removed[n - 1] = true;
  }
  // Taken anchors all come from the requested set, so a smaller count means that one of them was
  // not found.
  if (taken.size() < anchors.size()) return false;

  std::vector<std::string_view> kept;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!removed[i]) kept.push_back(lines[i]);
  return relevel_section(join_lines(kept), true) == relevel_section(later, true);
}

}  // namespace brackwell
