/*
 * Replaces old spec ids and ordinals in a text by the new ones of the id map. CitationIndex groups
 * the map's ids by their leading digits, and four scanners then search the unchanged text, each
 * adding PendingEdits with byte offsets into it and paying no heed to what the others found.
 * rewrite_id_citations puts the caller's extra edits behind them, sorts the lot and settles
 * overlaps in one pass from left to right, building the new text and its records. Index and edits
 * borrow strings from the map and the extra edits, so both must outlive their use.
 */
#include "core/compact/id_citations.h"

#include <algorithm>
#include <array>

#include "core/compact/comment_gap.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

bool is_citation_digit(char c) {
  return c >= '0' && c <= '9';
}

// A hyphen and an underscore count, so "012-a" is one run and the ordinal inside it does not stand
// alone.
bool is_word_char(char c) {
  return is_citation_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '_';
}

bool is_citation_alnum(char c) {
  return is_citation_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool word_char_at(std::string_view text, size_t pos) {
  return pos < text.size() && is_word_char(text[pos]);
}

bool word_char_before(std::string_view text, size_t pos) {
  return pos > 0 && is_word_char(text[pos - 1]);
}

// The value of three ASCII digits at pos, or -1.
int three_digits_at(std::string_view text, size_t pos) {
  // The length is tested first so that no read passes the end. Further digits do not matter here:
  // "0421" gives 42 just as "042" does, and a caller that needs a boundary looks for it itself.
  if (pos + 3 > text.size() || !is_citation_digit(text[pos]) || !is_citation_digit(text[pos + 1]) ||
      !is_citation_digit(text[pos + 2]))
    return -1;
  return (text[pos] - '0') * 100 + (text[pos + 1] - '0') * 10 + (text[pos + 2] - '0');
}

// Three digits standing alone: no word character on either side.
int lone_ordinal_at(std::string_view text, size_t pos) {
  if (word_char_before(text, pos)) return -1;
  int value = three_digits_at(text, pos);
  if (value < 0 || word_char_at(text, pos + 3)) return -1;
  return value;
}

// The start of the character that ends just before `end`.
size_t char_start_before(std::string_view text, size_t end) {
  // `end` must be above 0, or the subtraction wraps. Continuation bytes (10xxxxxx) are stepped
  // over, so a three-byte character ending at 9 gives 6.
  size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

bool white_space_char_before(std::string_view text, size_t end) {
  size_t start = char_start_before(text, end);
  size_t next = start;
  char32_t cp = 0;
  return decode_utf8(text, next, cp) && next == end && is_white_space(cp);
}

// The last white-space-separated word before pos, trimmed of everything but
// ASCII letters and digits at both ends, is one of the foreign projects.
bool cites_foreign_project(std::string_view text, size_t pos,
                           const std::vector<std::string>& foreign) {
  if (foreign.empty()) return false;
  std::string_view before = trim_white_space_end(text.substr(0, pos));
  size_t start = before.size();
  // Moves by whole characters, so a white-space character of several bytes ends the word too. For
  // "see (Alpha) 012" the word is "(Alpha)", trimmed to "Alpha", which matches a foreign "alpha".
  while (start > 0 && !white_space_char_before(before, start))
    start = char_start_before(before, start);
  std::string_view word = before.substr(start);
  while (!word.empty() && !is_citation_alnum(word.front())) word.remove_prefix(1);
  while (!word.empty() && !is_citation_alnum(word.back())) word.remove_suffix(1);
  for (const std::string& name : foreign)
    if (equals_ignoring_ascii_case(word, name)) return true;
  return false;
}

// A candidate change to the bytes from `start` up to but not including `end` of the original text.
// It lives within one rewrite, which is why views and a pointer suffice.
struct PendingEdit {
  std::string_view replacement;
  size_t start = 0;
  size_t end = 0;
  CitationForm form = CitationForm::FullId;
  const std::string* shown = nullptr;
  bool keep = false;
};

// The positions of the digits that begin a run of word characters: where
// every id and ordinal the scanners look for begins.
std::vector<size_t> collect_digit_starts(std::string_view text) {
  std::vector<size_t> starts;
  bool after_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!after_word && is_citation_digit(c)) starts.push_back(i);
    after_word = is_word_char(c);
  }
  return starts;
}

void scan_full_ids(std::string_view text, const std::vector<size_t>& starts,
                   const CitationIndex& index, std::vector<PendingEdit>& edits) {
  const auto& odd = index.odd_ids();
  size_t resume = 0;  // a match is never looked into
  for (size_t pos : starts) {
    if (pos < resume) continue;
    const CitationIndex::IdCandidate* best = nullptr;
    auto consider = [&](const CitationIndex::IdCandidate& candidate) {
      std::string_view id = candidate.id;
      if (!text.substr(pos).starts_with(id)) return false;
      size_t end = pos + id.size();
      if (word_char_at(text, end)) return false;
      if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) return false;
      // With ids "012-a" and "012-a.b" both match at "012-a.b", since a dot is no word character;
      // the longer one is taken.
      if (!best || id.size() > best->id.size() || (id.size() == best->id.size() && id < best->id))
        best = &candidate;
      return true;
    };
    // This group is sorted longest first, so its first match is its best. The odd ids are still
    // tried after it, as `best` may come from either list.
    if (int ordinal = three_digits_at(text, pos); ordinal >= 0)
      for (const auto& candidate : index.ids_with_ordinal(static_cast<unsigned>(ordinal)))
        if (consider(candidate)) break;
    for (const auto& candidate : odd) consider(candidate);
    if (!best) continue;
    edits.push_back({best->entry->new_id, pos, pos + best->id.size(), CitationForm::FullId});
    // Keeps a later part such as the "9" of "012-a.9" from being taken for an id of its own.
    resume = pos + best->id.size();
  }
}

// `ordinal` must not be negative, as it indexes a table. An ordinal that the map lacks adds
// nothing, and the citation stays as written.
void add_ordinal_edit(const CitationIndex& index, int ordinal, size_t pos, CitationForm form,
                      std::vector<PendingEdit>& edits) {
  if (const IdMapEntry* entry = index.ordinal_entry(static_cast<unsigned>(ordinal)))
    edits.push_back({entry->new_ordinal, pos, pos + 3, form});
}

// Separators of an ordinal list: ",", "&", "/", and the words and, or.
size_t list_separator_at(std::string_view lower, size_t pos) {
  // The result is the separator's length, 0 for none. `lower` must be lower-cased already, and a
  // word must end at a boundary, so the "or" of "orders" separates nothing.
  if (pos >= lower.size()) return 0;
  char c = lower[pos];
  if (c == ',' || c == '&' || c == '/') return 1;
  for (std::string_view word : {std::string_view("and"), std::string_view("or")})
    if (lower.substr(pos).starts_with(word) && !word_char_at(lower, pos + word.size()))
      return word.size();
  return 0;
}

void scan_citations(std::string_view text, const CitationIndex& index,
                    std::vector<PendingEdit>& edits) {
  // Lower-casing ASCII letters keeps the byte count, so a position found in the copy holds in
  // `text` too.
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  const std::string_view low = lower;
  for (size_t p = low.find("spec"); p != std::string_view::npos; p = low.find("spec", p + 4)) {
    if (word_char_before(low, p)) continue;
    size_t after = p + 4;
    if (after < low.size() && low[after] == 's') ++after;
    if (word_char_at(low, after)) continue;
    // A foreign project before the word leaves the whole list after it alone.
    if (cites_foreign_project(text, p, index.foreign_projects())) continue;
    CommentGap gap = strip_comment_prefix(low, after);
    if (!gap.single) continue;
    size_t pos = gap.end;
    // In "specs 012, 015 and 020" each turn takes one ordinal, then needs a separator to go on. An
    // ordinal without a map entry makes no edit but does not end the list; a word that is no
    // separator does.
    for (;;) {
      int ordinal = lone_ordinal_at(low, pos);
      if (ordinal < 0) break;
      add_ordinal_edit(index, ordinal, pos, CitationForm::Citation, edits);
      gap = strip_comment_prefix(low, pos + 3);
      if (!gap.single) break;
      size_t separator = list_separator_at(low, gap.end);
      if (separator == 0) break;
      gap = strip_comment_prefix(low, gap.end + separator);
      if (!gap.single) break;
      pos = gap.end;
    }
  }
}

// Tab, LF, VT, FF, CR, space, U+0085 and U+00A0: the length of the one at pos, or 0.
size_t argument_space_at(std::string_view line, size_t pos) {
  if (pos >= line.size()) return 0;
  char c = line[pos];
  if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') return 1;
  if (c == '\xC2' && pos + 1 < line.size() && (line[pos + 1] == '\x85' || line[pos + 1] == '\xA0'))
    return 2;
  return 0;
}

size_t skip_argument_space(std::string_view line, size_t pos) {
  while (size_t n = argument_space_at(line, pos)) pos += n;
  return pos;
}

// The command phrases, in the order they are looked for on a line.
constexpr std::array<std::string_view, 9> kCommandPhrases = {
    "registry show", "registry relationships", "index owner", "verify-attestation --spec",
    "attest --spec", "compile --spec",         "verify",      "delta",
    "--only"};
void scan_command_line(std::string_view line, size_t offset, const CitationIndex& index,
                       std::vector<PendingEdit>& edits) {
  // One "--repo" anywhere leaves the whole line alone, whatever commands it holds.
  if (line.find("--repo") != std::string_view::npos) return;
  for (std::string_view phrase : kCommandPhrases) {
    for (size_t at = line.find(phrase); at != std::string_view::npos;
         at = line.find(phrase, at + phrase.size())) {
      size_t pos = at + phrase.size();
      // The hyphen is a word character, so "verify" does not match in "verify-attestation", which
      // has a phrase of its own.
      if (word_char_at(line, pos)) continue;
      pos = skip_argument_space(line, pos);
      // Options between phrase and ordinal are stepped over, as "--json" in "verify --json 012".
      // An option's separate value is not, so in "verify --format x 012" the search ends at "x".
      while (line.substr(pos).starts_with("--")) {
        while (pos < line.size() && argument_space_at(line, pos) == 0) ++pos;
        pos = skip_argument_space(line, pos);
      }
      // An ordinal may be found through two phrases, as in "verify --only 012"; the second edit is
      // dropped when they are applied.
      int ordinal = lone_ordinal_at(line, pos);
      if (ordinal >= 0)
        add_ordinal_edit(index, ordinal, offset + pos, CitationForm::ShortIdArg, edits);
    }
  }
}

// An edit needs an ordinal of the map standing alone, so only the lines that
// hold one are looked at, each once, in text order.
void scan_command_arguments(std::string_view text, const std::vector<size_t>& starts,
                            const CitationIndex& index, std::vector<PendingEdit>& edits) {
  size_t scanned_to = 0;  // the end of the last line looked at
  for (size_t pos : starts) {
    // The line of this digit was searched already; a second search would repeat its edits.
    if (pos < scanned_to) continue;
    int ordinal = three_digits_at(text, pos);
    // Only the right side needs a test, as a position in `starts` has no word character before it.
    if (ordinal < 0 || word_char_at(text, pos + 3) ||
        !index.ordinal_entry(static_cast<unsigned>(ordinal)))
      continue;
    size_t start = text.rfind('\n', pos);
    start = start == std::string_view::npos ? 0 : start + 1;
    size_t newline = text.find('\n', pos);
    scanned_to = newline == std::string_view::npos ? text.size() : newline + 1;
    scan_command_line(text.substr(start, scanned_to - start), start, index, edits);
  }
}

// What may follow a bare ordinal that cites a spec: "-...", a possessive,
// or a section or decision reference ("§3", "D-4", "3.2").
bool accepts_bare_ordinal(std::string_view rest) {
  // Comes before the next test, which would refuse the hyphen as a word character.
  if (rest.starts_with("-...")) return true;
  if (!rest.empty() && is_word_char(rest.front())) return false;
  for (std::string_view possessive : {std::string_view("'s"), std::string_view("\u2019s")}) {
    if (rest.starts_with(possessive)) return !word_char_at(rest, possessive.size());
  }
  if (rest.starts_with(' ')) rest.remove_prefix(1);
  if (rest.starts_with("\u00a7")) return true;
  if (rest.size() >= 3 && rest[0] == 'D' && rest[1] == '-' && is_citation_digit(rest[2]))
    return true;
  return rest.size() >= 3 && is_citation_digit(rest[0]) && rest[1] == '.' &&
         is_citation_digit(rest[2]);
}

void scan_bare_ordinals(std::string_view text, const std::vector<size_t>& starts,
                        const CitationIndex& index, std::vector<PendingEdit>& edits) {
  for (size_t pos : starts) {
    int ordinal = three_digits_at(text, pos);
    // Digits after a dot, as in "1.012", are the tail of a longer number.
    if (ordinal < 0 || (pos > 0 && text[pos - 1] == '.')) continue;
    if (accepts_bare_ordinal(text.substr(pos + 3)) &&
        !cites_foreign_project(text, pos, index.foreign_projects()))
      add_ordinal_edit(index, ordinal, pos, CitationForm::BareOrdinal, edits);
  }
}

}  // namespace

// The index keeps views of the map's keys and pointers to its entries, so the map must stay in
// place and unchanged while the index is used.
CitationIndex::CitationIndex(const IdMap& map, std::vector<std::string> foreign_projects)
    : by_ordinal_(1000), ordinals_(1000, nullptr), foreign_(std::move(foreign_projects)) {
  for (const auto& [id, entry] : map) {
    int ordinal = three_digits_at(id, 0);
    if (ordinal >= 0) {
      by_ordinal_[static_cast<size_t>(ordinal)].push_back({id, &entry});
      // When two ids share an ordinal, the later one in map order answers for it here; both stay
      // findable as full ids.
      ordinals_[static_cast<size_t>(ordinal)] = &entry;
    } else if (!id.empty() && is_citation_digit(id.front())) {
      // Such as "7-x". An id without a leading digit enters no table, as scan_full_ids begins at
      // digits alone.
      odd_ids_.push_back({id, &entry});
    }
  }
  auto longest_first = [](const IdCandidate& a, const IdCandidate& b) {
    return a.id.size() != b.id.size() ? a.id.size() > b.id.size() : a.id < b.id;
  };
  for (auto& group : by_ordinal_) std::sort(group.begin(), group.end(), longest_first);
  std::sort(odd_ids_.begin(), odd_ids_.end(), longest_first);
}

TextRewrite rewrite_id_citations(std::string_view text, const CitationIndex& index,
                                 std::span<const CitationEdit> extra) {
  std::vector<PendingEdit> edits;
  const std::vector<size_t> starts = collect_digit_starts(text);
  scan_full_ids(text, starts, index, edits);
  scan_citations(text, index, edits);
  scan_command_arguments(text, starts, index, edits);
  scan_bare_ordinals(text, starts, index, edits);
  for (const CitationEdit& edit : extra)
    if (edit.start <= edit.end && edit.end <= text.size())
      edits.push_back({edit.replacement, edit.start, edit.end, edit.form,
                       edit.shown ? &*edit.shown : nullptr, edit.keep});
  // The longer of two edits at one start goes first and, once applied, shuts the other out. Equal
  // ranges keep the order of the calls above: "spec 012 §3" is found as a citation and as a bare
  // ordinal, and is recorded as a citation.
  std::stable_sort(edits.begin(), edits.end(), [](const PendingEdit& a, const PendingEdit& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.end != b.end ? a.end > b.end : a.keep > b.keep;
  });

  TextRewrite out;
  if (edits.empty()) {
    out.text = text;
    return out;
  }
  out.text.reserve(text.size());
  size_t cursor = 0;
  size_t line = 1;
  size_t counted = 0;  // line feeds are counted up to here
  for (const PendingEdit& edit : edits) {
    // Starts inside a range already replaced or kept: a removed line, say, takes the edits within
    // it along.
    if (edit.start < cursor) continue;
    if (edit.keep) {
      out.text.append(text.substr(cursor, edit.end - cursor));
      cursor = edit.end;
      continue;
    }
    std::string_view cited = text.substr(edit.start, edit.end - edit.start);
    // An id mapped to itself gives no record. The cursor stays, so a later edit that starts inside
    // it can still be made.
    if (cited == edit.replacement) continue;
    out.text.append(text.substr(cursor, edit.start - cursor));
    out.text.append(edit.replacement);
    // Counts just the stretch since the last record, so no part of the text is counted twice.
    // `line` is the 1-based line in the old text: with one line feed before the edit it is 2.
    line +=
        static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(counted),
                                       text.begin() + static_cast<ptrdiff_t>(edit.start), '\n'));
    counted = edit.start;
    out.rewrites.push_back({edit.shown ? *edit.shown : std::string(cited),
                            std::string(edit.replacement), line, edit.form});
    cursor = edit.end;
  }
  out.text.append(text.substr(cursor));
  return out;
}

}  // namespace brackwell
