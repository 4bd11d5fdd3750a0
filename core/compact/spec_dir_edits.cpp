/*
 * Edits the text of one spec's files without touching the disk: it renumbers the ordinal in the
 * title heading, and removes or redirects frontmatter list items that mention retired paths. Both
 * rewrites cut the text into line slices that keep their line endings, so untouched lines come out
 * byte for byte, and both record each mention they change with its line in the input. The
 * frontmatter rewrite takes the pairs from collect_compact_pairs and runs in two passes, the
 * second finding the block again because withdrawn lines have shifted it.
 */
#include "core/compact/spec_dir_edits.h"

#include <algorithm>

#include "core/compact/path_mentions.h"
#include "core/spec/frontmatter_split.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// The text cut after every line feed, each piece keeping it; a last piece
// without one counts when it is not empty.
std::vector<std::string_view> collect_line_slices(std::string_view text) {
  // The slices point into `text` and together cover all of it, so summing their sizes gives each
  // line's byte offset. Both find_frontmatter and the title search rely on that.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The line without the run of "\r" and "\n" at its end.
std::string_view bare_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The frontmatter block's lines as the compiler cuts it (locate_frontmatter):
// `open` is the opening delimiter's line, `close` the closing one's.
struct FrontmatterSpan {
  size_t open = 0;
  size_t close = 0;
  bool present = false;

  // Both delimiter lines are outside. Without a frontmatter the answer is false for every line, so
  // the text passes through unchanged.
  bool inside(size_t i) const { return present && i > open && i < close; }
};

FrontmatterSpan find_frontmatter(std::string_view text,
                                 const std::vector<std::string_view>& lines) {
  FrontmatterSpan span;
  auto parts = locate_frontmatter(text);
  if (!parts) return span;
  // The subtraction is valid only because the parts are views into this same `text`.
  const size_t block = static_cast<size_t>(parts->block.data() - text.data());
  const size_t body = static_cast<size_t>(parts->body.data() - text.data());
  size_t offset = 0;
  span.present = true;
  span.close = lines.size();
  // Each bound ends at the last line that starts before its part. With lines starting at 0, 4, 9
  // and 13, a block at 4 and a body at 13, `open` is 0 and `close` is 2.
  for (size_t i = 0; i < lines.size(); offset += lines[i].size(), ++i) {
    if (offset < block) span.open = i;
    if (offset < body) span.close = i;
  }
  return span;
}

bool is_heading_digit(char c) {
  return c >= '0' && c <= '9';
}

// "#" to "######", a space, three digits and ':'; the digits' offset.
std::optional<size_t> title_ordinal_offset(std::string_view bare) {
  size_t hashes = 0;
  while (hashes < bare.size() && bare[hashes] == '#') ++hashes;
  if (hashes < 1 || hashes > 6) return std::nullopt;
  // For "## 012: Parser" there are two hashes, so the digits start at 3 and the colon must be at
  // 6. The size test comes first and keeps the later indexing in bounds.
  size_t at = hashes + 1;
  if (bare.size() < at + 4 || bare[hashes] != ' ' || !is_heading_digit(bare[at]) ||
      !is_heading_digit(bare[at + 1]) || !is_heading_digit(bare[at + 2]) || bare[at + 3] != ':')
    return std::nullopt;
  return at;
}

// A top-level line of the shape "key:" with no space in the key.
bool is_key_line(std::string_view bare) {
  if (bare.size() < 2 || !bare.ends_with(':')) return false;
  return bare.substr(0, bare.size() - 1).find(' ') == std::string_view::npos;
}

// A '-' in the first column counts as a list item, not as a new key. A bare line feed would pass
// as top level, so callers deal with blank lines themselves.
bool is_top_level(std::string_view line) {
  return !line.empty() && line.front() != '-' && line.front() != ' ';
}

// The first line after i, before the closing delimiter's line `limit`,
// whose text is not blank.
std::optional<std::string_view> next_filled_line(const std::vector<std::string_view>& lines,
                                                 size_t i, size_t limit) {
  for (size_t j = i + 1; j < lines.size() && j < limit; ++j)
    if (!is_blank(lines[j])) return lines[j];
  return std::nullopt;
}

// The key opens an indented block list.
bool opens_block_list(const std::vector<std::string_view>& lines, size_t i, size_t limit) {
  auto next = next_filled_line(lines, i, limit);
  // Only an indented list counts. Items written with '-' in the first column do not open the key,
  // so rewrite_frontmatter_units leaves them as they are.
  if (!next || !next->starts_with(' ')) return false;
  return trim_white_space_start(*next).starts_with('-');
}

bool has_empty_block(const std::vector<std::string_view>& lines, size_t i, size_t limit) {
  // Blank lines do not fill a block. A key followed only by them, up to the next top-level line or
  // the closing delimiter, is empty.
  auto next = next_filled_line(lines, i, limit);
  return !next || is_top_level(*next);
}

// Every mention of `path` replaced by `to`.
std::string replace_mentions(std::string_view text, std::string_view path, std::string_view to) {
  std::string out;
  size_t cursor = 0;
  for_each_occurrence(text, path, [&](size_t at) {
    // An occurrence that fails the boundary test does not move the cursor, so it is copied as
    // written with the next stretch.
    if (is_bounded_occurrence(text, at, path.size(), BoundaryMode::Loose)) {
      out.append(text.substr(cursor, at - cursor));
      out.append(to);
      cursor = at + path.size();
    }
    return true;
  });
  out.append(text.substr(cursor));
  return out;
}

}  // namespace

TextRewrite rewrite_title_heading(std::string_view text,
                                  std::optional<std::string_view> spec_directory,
                                  const IdMap& map) {
  TextRewrite out;
  out.text = text;
  // With no directory, no entry in the map or an ordinal that stays the same, the text comes back
  // unchanged and without a record.
  if (!spec_directory) return out;
  auto found = map.find(std::string(*spec_directory));
  if (found == map.end()) return out;
  std::string_view old_ordinal = spec_directory->substr(0, 3);
  const std::string& new_ordinal = found->second.new_ordinal;
  if (new_ordinal == old_ordinal) return out;

  // The title is looked for in the markdown as the compiler cuts it.
  std::optional<std::string_view> body = markdown_after_frontmatter(text);
  if (!body) return out;
  size_t offset = static_cast<size_t>(body->data() - text.data());
  const size_t first_line =
      static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
  std::vector<std::string_view> lines = collect_line_slices(*body);
  for (size_t i = 0; i < lines.size(); offset += lines[i].size(), ++i) {
    auto digits = title_ordinal_offset(bare_line(lines[i]));
    if (!digits) continue;
    if (lines[i].substr(*digits, 3) == old_ordinal) {
      out.text.replace(offset + *digits, 3, new_ordinal);
      out.rewrites.push_back(
          {std::string(old_ordinal), new_ordinal, first_line + i + 1, CitationForm::TitleHeading});
    }
    // Only the first heading of this shape is considered. If it carries another ordinal, later
    // headings are still not searched.
    break;
  }
  return out;
}

std::vector<UnitPair> collect_compact_pairs(const std::vector<RetireEntry>& retire,
                                            std::string_view spec_id) {
  std::vector<UnitPair> pairs;
  // The pairs hold addresses inside `retire`, so that vector must outlive them and must not be
  // changed meanwhile.
  for (const RetireEntry& entry : retire)
    for (const UnitAction& unit : entry.units)
      if (unit.spec == spec_id) pairs.push_back({&entry, &unit});
  return pairs;
}

TextRewrite rewrite_frontmatter_units(std::string_view text, const std::vector<UnitPair>& pairs) {
  TextRewrite out;
  std::vector<std::string_view> lines = collect_line_slices(text);
  FrontmatterSpan frontmatter = find_frontmatter(text, lines);
  const size_t limit = frontmatter.close;

  std::string first;
  first.reserve(text.size());
  std::optional<std::string_view> key;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view bare = bare_line(line);
    if (!frontmatter.inside(i) || bare.empty()) {
      first.append(line);
      continue;
    }
    if (is_top_level(line)) {
      // Each top-level line ends the previous key's reach. `key` stays unset unless the line opens
      // an indented list, and the lines below it are then copied as they are.
      key.reset();
      if (is_key_line(bare) && opens_block_list(lines, i, limit))
        key = bare.substr(0, bare.size() - 1);
      first.append(line);
      continue;
    }
    if (!key) {
      first.append(line);
      continue;
    }
    bool withdrawn = false;
    // Withdrawals are tried before any retarget, so an item matched by both is dropped. One match
    // is enough, and the line is recorded once.
    for (const auto& [entry, unit] : pairs) {
      if (unit->action != UnitActionKind::Withdraw || unit->edge != *key) continue;
      if (mentions_path(bare, entry->path)) {
        out.rewrites.push_back({std::string(bare), "", i + 1, CitationForm::RetiredPath});
        withdrawn = true;
        break;
      }
    }
    if (withdrawn) continue;
    std::string current(bare);
    // Retargets build on each other: a later pair is matched against the text an earlier one
    // produced, so the order of the pairs matters. Each replacement gets its own record under the
    // same line number.
    for (const auto& [entry, unit] : pairs) {
      if (unit->action != UnitActionKind::Retarget || unit->edge != *key) continue;
      if (!mentions_path(current, entry->path)) continue;
      std::string replaced = replace_mentions(current, entry->path, unit->to.value_or(""));
      out.rewrites.push_back({current, replaced, i + 1, CitationForm::RetiredPath});
      current = std::move(replaced);
    }
    first.append(current);
    // The original line ending is put back, so "\r\n" survives the edit.
    first.append(line.substr(bare.size()));
  }

  // Keys whose block is now empty go, whether or not anything under them changed.
  std::vector<std::string_view> kept = collect_line_slices(first);
  FrontmatterSpan second = find_frontmatter(first, kept);
  out.text.reserve(first.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string_view line = kept[i];
    // Emptiness is judged on `kept`, not on the output, so dropping one key cannot change the
    // verdict on another. Dropped keys add no rewrite record.
    if (second.inside(i) && is_top_level(line) && is_key_line(bare_line(line)) &&
        has_empty_block(kept, i, second.close))
      continue;
    out.text.append(line);
  }
  return out;
}

}  // namespace brackwell
