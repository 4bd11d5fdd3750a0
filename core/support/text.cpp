/*
 * Decodes, trims, escapes, splits and compares UTF-8 text, with no state kept between calls. The
 * helper sequence_at judges whether bytes are well formed; decode_utf8 wraps it as a cursor that
 * moves only on success, and the trimming, word and escaping functions step through the text with
 * that cursor. The control-character escapes meet in append_control_escaped, while escape_quoted
 * applies a stricter rule to quoted text. Functions that return a string_view point into the
 * caller's text, which must outlive the result.
 */
#include "core/support/text.h"

#include <algorithm>

#include <utf8proc.h>

namespace brackwell {
namespace {

// The admissible range of the byte after a lead byte (Unicode Table 3-7);
// further continuation bytes are always 80..BF.
struct LeadRule {
  int length;  // 0: not a lead byte
  // Both bounds are 0 for ASCII and for bytes that lead nothing; sequence_at returns before it
  // reads them in those cases.
  unsigned char low;
  unsigned char high;
};

// The bytes 80..BF, C0, C1 and F5..FF fall through to length 0. C0 and C1 could only start
// overlong two-byte forms, and F5 upward would pass U+10FFFF.
LeadRule lead_rule(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  // E0 9F BF would spell U+07FF in three bytes where two suffice, so the second byte starts at A0.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b >= 0xE1 && b <= 0xEC) return {3, 0x80, 0xBF};
  // ED A0 80 would be the surrogate U+D800, so the second byte stops at 9F.
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xEE && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  // F4 90 80 80 would be 0x110000, one past the last code point, so the second byte stops at 8F.
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Length of the well-formed sequence at pos (0 when ill-formed), and the
// length of the maximal ill-formed prefix in `bad` (at least 1).
int sequence_at(std::string_view text, size_t pos, char32_t& cp, int& bad) {
  // The caller must pass pos below text.size(). On failure cp may already hold a partial value.
  auto b0 = static_cast<unsigned char>(text[pos]);
  LeadRule rule = lead_rule(b0);
  bad = 1;
  if (rule.length == 1) {
    cp = b0;
    return 1;
  }
  if (rule.length == 0) return 0;
  // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for lengths 2, 3 and 4. E2 82
  // AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the third.
  cp = b0 & (0x7F >> rule.length);
  for (int i = 1; i < rule.length; ++i) {
    if (pos + i >= text.size()) return 0;
    auto b = static_cast<unsigned char>(text[pos + i]);
    unsigned char low = i == 1 ? rule.low : 0x80;
    unsigned char high = i == 1 ? rule.high : 0xBF;
    if (b < low || b > high) return 0;
    cp = (cp << 6) | (b & 0x3F);
    // Grows with each accepted byte, so E2 82 41 fails with bad at 2 and decoding can resume at
    // the 41.
    bad = i + 1;
  }
  return rule.length;
}

// An extender such as U+0301 would merge with the character before it, even an opening quote, so
// escape_quoted writes it as an escape.
bool is_grapheme_extend(char32_t cp) {
  const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
  return property->boundclass == UTF8PROC_BOUNDCLASS_EXTEND;
}

bool is_printable(char32_t cp) {
  // The ASCII space is printable here, while other spaces such as U+00A0 reach category ZS below
  // and are not.
  if (cp < 0x80) return cp >= 0x20 && cp != 0x7F;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
      return false;
    default:
      return true;
  }
}

void append_hex_escape(std::string& out, char32_t cp) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && ((cp >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kDigits[(cp >> shift) & 0xF];
  out += '}';
}

}  // namespace

bool decode_utf8(std::string_view text, size_t& pos, char32_t& code_point) {
  // The end of the text also gives false, so a caller that must tell it from a malformed byte
  // compares pos with the size first.
  if (pos >= text.size()) return false;
  int bad = 0;
  int length = sequence_at(text, pos, code_point, bad);
  if (length == 0) return false;
  pos += static_cast<size_t>(length);
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t cp;
    int bad = 0;
    int length = sequence_at(bytes, pos, cp, bad);
    if (length == 0) {
      append_utf8(out, kReplacementCharacter);
      // The value of bad is at least 1, so the loop moves on whatever the input holds.
      pos += static_cast<size_t>(bad);
    } else {
      out.append(bytes.substr(pos, static_cast<size_t>(length)));
      pos += static_cast<size_t>(length);
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // These 11 code points and the 14 cases above make up the 25.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// ASCII bytes are by far the most common; they need no decoding.
static bool is_ascii_white_space(unsigned char b) {
  return (b >= 0x09 && b <= 0x0D) || b == 0x20;
}

std::string_view trim_white_space_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (auto b = static_cast<unsigned char>(text[pos]); b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      ++pos;
      continue;
    }
    // Decoding runs on a copy, so pos still marks the first kept character when this one is not
    // white space. A malformed byte also ends the trimming and is kept.
    size_t next = pos;
    char32_t cp;
    if (!decode_utf8(text, next, cp) || !is_white_space(cp)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    if (auto b = static_cast<unsigned char>(text[end - 1]); b < 0x80) {
      if (!is_ascii_white_space(b)) break;
      --end;
      continue;
    }
    // Step back to the start of the last code point.
    size_t start = end - 1;
    // A sequence has at most three continuation bytes, so the search stops after four bytes even
    // in a long run of stray ones.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    size_t next = start;
    char32_t cp;
    // The decoded character must end exactly at end. For a space followed by a stray 80, the step
    // back lands on the space; without the comparison with end both bytes would be trimmed.
    if (!decode_utf8(text, next, cp) || next != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

bool is_blank(std::string_view text) {
  return trim_white_space_start(text).empty();
}

std::string_view drop_byte_order_mark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

size_t count_chars(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::string escape_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    size_t start = pos;
    if (!decode_utf8(text, pos, cp)) {
      // Readers hand over valid UTF-8 only; a stray byte is shown, not lost.
      append_hex_escape(out, static_cast<unsigned char>(text[pos]));
      ++pos;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        // Inside the switch, continue goes on with the while loop and skips the general checks
        // below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (cp >= 0x80 && (is_grapheme_extend(cp) || !is_printable(cp))) {
      append_hex_escape(out, cp);
    } else if (cp < 0x80 && !is_printable(cp)) {
      append_hex_escape(out, cp);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

namespace {

// Characters that a terminal acts on or that reorder or break the line they
// stand in: the C0 and C1 controls, DEL, the line and paragraph separators
// and the bidirectional marks, embeddings, overrides and isolates.
bool acts_on_terminal(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) return true;
  switch (cp) {
    case 0x061C:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
  }
}

void append_control_escaped(std::string& out, std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // Runs of printable ASCII, most of any text, are copied whole.
    const size_t run = pos;
    while (pos < text.size() && text[pos] >= 0x20 && text[pos] < 0x7f) ++pos;
    // Bytes from 0x80 up end the run whether char is signed (negative, below 0x20) or unsigned
    // (above 0x7f).
    out.append(text.substr(run, pos - run));
    // Needed when the run reaches the end: decode_utf8 would return false there and the branch
    // below would read past the text.
    if (pos == text.size()) break;
    const size_t start = pos;
    char32_t cp;
    if (!decode_utf8(text, pos, cp)) {
      append_hex_escape(out, static_cast<unsigned char>(text[pos]));
      ++pos;
    } else if (acts_on_terminal(cp)) {
      append_hex_escape(out, cp);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_control_escaped(out, text);
  return out;
}

std::string escape_control_characters_by_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (std::string_view line : split_pieces(text, '\n')) {
    if (!first) out += '\n';
    first = false;
    append_control_escaped(out, line);
  }
  return out;
}

std::string join_escaped(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += separator;
    append_control_escaped(out, texts[i]);
  }
  return out;
}

void append_escaped_line(std::string& out, std::string_view line) {
  append_control_escaped(out, line);
  out += '\n';
}

std::vector<std::string> escaped_column(const std::vector<std::string>& texts) {
  std::vector<std::string> column;
  column.reserve(texts.size());
  size_t width = 0;
  for (const std::string& text : texts) {
    column.push_back(escape_control_characters(text));
    width = std::max(width, count_chars(column.back()));
  }
  for (std::string& cell : column) cell.append(width - count_chars(cell), ' ');
  return column;
}

std::string_view next_white_space_word(std::string_view& text) {
  text = trim_white_space_start(text);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = pos;
    char32_t cp;
    if (!decode_utf8(text, pos, cp)) {
      // A malformed byte counts as part of the word.
      pos = at + 1;
    } else if (is_white_space(cp)) {
      // Steps back in front of the white space, which stays in text until the next call trims it.
      pos = at;
      break;
    }
  }
  std::string_view word = text.substr(0, pos);
  text.remove_prefix(pos);
  return word;
}

std::string fold_ascii_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string_view> split_pieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t end = text.find(separator, start);
    // After a trailing separator start equals text.size(), and substr then yields the final empty
    // piece: "a," gives "a" and "".
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::vector<std::string> collect_split_entries(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    // When no separator is left, end is text.size(), so start passes the size and the loop ends.
    start = end + 1;
  }
  return out;
}

}  // namespace brackwell
