/*
 * Chooses an extractor from a file's name and returns its named sections as line ranges that count
 * from 1 and include both ends. The region and Makefile extractors are written here; markdown,
 * manifests, workflows and YAML jobs are passed on to others. find_file_section extracts anew on
 * each call, while FileSectionCache keeps the sections and an anchor index per path and extracts
 * again only when the text differs. Both answer with the first section that carries the anchor.
 */
#include "core/spec/governed_sections.h"

#include <algorithm>

#include "core/spec/lines.h"
#include "core/spec/manifest_sections.h"
#include "core/spec/yaml_sections.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The largest size_t, which no line index can reach.
constexpr size_t kNone = static_cast<size_t>(-1);

// next[i]: the first line after line i for which `matches` holds, or kNone; so
// that every forward search for a closing line costs nothing.
template <class Pred>
std::vector<size_t> next_matching(const std::vector<std::string_view>& lines, Pred&& matches) {
  // Filled from the last line backwards in one pass. next[i] is set before line i itself is
  // tested, so a line never counts as its own closer: with a match only at index 2 of three lines,
  // the result is 2, 2, kNone.
  std::vector<size_t> next(lines.size(), kNone);
  size_t following = kNone;
  for (size_t i = lines.size(); i-- > 0;) {
    next[i] = following;
    if (matches(lines[i])) following = i;
  }
  return next;
}

bool contains_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t code_point;
    if (!decode_utf8(text, pos, code_point)) {
      // Steps over a byte that does not decode, so the loop moves on through malformed UTF-8.
      ++pos;
    } else if (is_white_space(code_point)) {
      return true;
    }
  }
  return false;
}

uint32_t line_number(size_t index) {
  return static_cast<uint32_t>(index + 1);
}

// Line number of the closing line, or the last line when there is none.
uint32_t closing_line(size_t next, size_t line_count) {
  // The line count is also the number of the last line: of 10 lines, index 4 gives 5 and kNone
  // gives 10.
  return next == kNone ? static_cast<uint32_t>(line_count) : line_number(next);
}

// Only A to Z are folded, whatever the locale; other bytes must match exactly. The form of
// std::equal with both ends also makes texts of different length unequal.
bool equals_ascii_ignore_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

bool extension_is_one_of(std::string_view extension,
                         std::initializer_list<std::string_view> options) {
  return std::any_of(options.begin(), options.end(), [&](std::string_view option) {
    return equals_ascii_ignore_case(extension, option);
  });
}

// `file_name` must be the last component of `path`. The length test then rules out subfolders:
// ".github/workflows/ci.yml" is 18 + 6 = 24 characters and passes, while
// ".github/workflows/sub/ci.yml" has 28 and does not.
bool is_workflow_path(std::string_view path, std::string_view file_name) {
  if (path.starts_with("./")) path.remove_prefix(2);
  constexpr std::string_view kFolder = ".github/workflows/";
  return path.size() == kFolder.size() + file_name.size() && path.starts_with(kFolder);
}

}  // namespace

std::vector<MarkdownSection> region_sections(std::string_view text, std::string_view prefix) {
  const std::string open_spaced = std::string(prefix) + " region:";
  const std::string open_tight = std::string(prefix) + "region:";
  const std::string close_spaced = std::string(prefix) + " endregion";
  const std::string close_tight = std::string(prefix) + "endregion";

  std::vector<std::string_view> lines = split_lines(text);
  std::vector<size_t> next_close = next_matching(lines, [&](std::string_view line) {
    std::string_view t = trim_white_space_start(line);
    return t.starts_with(close_spaced) || t.starts_with(close_tight);
  });
  std::vector<MarkdownSection> sections;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = trim_white_space_start(lines[i]);
    // Zero can stand for "no opener" because every opener contains at least "region:" and so has a
    // length above zero.
    size_t marker = t.starts_with(open_spaced)  ? open_spaced.size()
                    : t.starts_with(open_tight) ? open_tight.size()
                                                : 0;
    if (marker == 0) continue;
    sections.push_back({std::string(trim_white_space(t.substr(marker))), line_number(i),
                        closing_line(next_close[i], lines.size())});
  }
  return sections;
}

// Gathers targets, tags and BEGIN/END blocks in one pass. A tag waits in `pending_tags` until the
// next accepted target; blank lines, recipe lines, assignments and skipped rules in between do not
// clear it. Tags after the last target give no section.
std::vector<MarkdownSection> makefile_sections(std::string_view text) {
  constexpr std::string_view kTag = "## tag:";
  constexpr std::string_view kBegin = "# BEGIN ";
  std::vector<std::string_view> lines = split_lines(text);
  std::vector<size_t> next_end = next_matching(lines, [](std::string_view line) {
    return trim_white_space_start(line).starts_with("# END");
  });
  std::vector<MarkdownSection> sections;
  std::vector<std::string_view> pending_tags;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view t = trim_white_space_start(line);
    // Tags and block markers are looked for before indented lines are skipped, so they may be
    // indented themselves.
    if (t.starts_with(kTag)) {
      pending_tags.push_back(trim_white_space(t.substr(kTag.size())));
      continue;
    }
    if (t.starts_with(kBegin)) {
      sections.push_back({std::string(trim_white_space(t.substr(kBegin.size()))), line_number(i),
                          closing_line(next_end[i], lines.size())});
      continue;
    }
    // Indented lines are taken as recipes or continuations, never as rules. The empty test comes
    // first because front() needs a character.
    if (line.empty() || line.front() == '\t' || line.front() == ' ') continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // `:=` assigns, and so does `NAME = a:b`.
    if (colon + 1 < line.size() && line[colon + 1] == '=') continue;
    if (line.substr(0, colon).find('=') != std::string_view::npos) continue;
    std::string_view target = trim_white_space(line.substr(0, colon));
    // Special targets begin with '.'; several targets on one rule name none alone.
    if (target.empty() || target.front() == '.' || contains_white_space(target)) continue;

    size_t last = i;
    while (last + 1 < lines.size() && !lines[last + 1].empty() && lines[last + 1].front() == '\t')
      ++last;
    sections.push_back({std::string(target), line_number(i), line_number(last)});
    // A tag gets the range of its target, which leaves out the tag's own line.
    for (std::string_view tag : pending_tags)
      sections.push_back({std::string(tag), line_number(i), line_number(last)});
    pending_tags.clear();
  }
  return sections;
}

std::vector<MarkdownSection> extract_file_sections(std::string_view text, std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view file_name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name without a dot serves as its own extension, so a file called just "yaml" is read as
  // YAML.
  size_t dot = file_name.rfind('.');
  std::string_view extension =
      dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);

  // Names and ".mk" must match in case, unlike the extensions below: "rules.MK" is not taken for a
  // Makefile, but "README.MD" is markdown.
  if (file_name == "Makefile" || file_name == "makefile" || file_name.ends_with(".mk"))
    return makefile_sections(text);
  if (extension_is_one_of(extension, {"md", "markdown"})) return parse_markdown_sections(text);
  if (file_name == "Cargo.toml") return cargo_manifest_sections(text);
  if (file_name == "package.json") return package_json_sections(text);
  if (extension_is_one_of(extension, {"yaml", "yml"})) {
    if (is_workflow_path(path, file_name)) return workflow_sections(text);
    // Regions come before jobs, so a region wins a lookup when a job has the same anchor.
    std::vector<MarkdownSection> sections = region_sections(text, "#");
    std::vector<MarkdownSection> jobs = yaml_jobs_sections(text);
    sections.insert(sections.end(), std::make_move_iterator(jobs.begin()),
                    std::make_move_iterator(jobs.end()));
    return sections;
  }
  if (extension_is_one_of(extension, {"rs", "ts", "tsx", "js", "jsx", "mjs", "cjs", "go", "c", "cc",
                                      "cpp", "h", "hpp", "java"}))
    return region_sections(text, "//");
  // Everything not named above uses "#" markers, including TOML and JSON files other than the two
  // manifests.
  return region_sections(text, "#");
}

std::optional<SectionLines> find_file_section(std::string_view text, std::string_view path,
                                              std::string_view anchor) {
  for (const MarkdownSection& section : extract_file_sections(text, path))
    if (section.anchor == anchor) return SectionLines{section.start_line, section.end_line};
  return std::nullopt;
}

FileSectionCache::Entry& FileSectionCache::entry(std::string_view text, std::string_view path) {
  auto found = by_path_.find(std::string(path));
  // A hit needs the whole text to be equal, so a changed file is never answered from old sections.
  if (found != by_path_.end() && found->second.text == text) return found->second;
  // Extracted before the map is touched, so an exception during extraction leaves the earlier
  // entry in place.
  Entry fresh;
  fresh.text = std::string(text);
  fresh.sections = extract_file_sections(text, path);
  // Replacing the entry also replaces its anchor index with an empty one, so no view into the old
  // sections is left to be looked up.
  Entry& stored = by_path_.insert_or_assign(std::string(path), std::move(fresh)).first->second;
  // Built after the move, so the views point into the stored sections.
  for (size_t i = 0; i < stored.sections.size(); ++i)
    stored.first_by_anchor.try_emplace(stored.sections[i].anchor, i);
  return stored;
}

// The reference stays good while other paths are added, since unordered_map does not move its
// elements. Passing a different text for the same path changes the vector behind it.
const std::vector<MarkdownSection>& FileSectionCache::sections(std::string_view text,
                                                               std::string_view path) {
  return entry(text, path).sections;
}

std::optional<SectionLines> FileSectionCache::find(std::string_view text, std::string_view path,
                                                   std::string_view anchor) {
  const Entry& found = entry(text, path);
  // The index was filled with try_emplace, which keeps the first position of a repeated anchor, so
  // this agrees with find_file_section.
  auto hit = found.first_by_anchor.find(anchor);
  if (hit == found.first_by_anchor.end()) return std::nullopt;
  const MarkdownSection& section = found.sections[hit->second];
  return SectionLines{section.start_line, section.end_line};
}

}  // namespace brackwell
