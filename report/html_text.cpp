#include "report/html_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell::report {
namespace {

// Controls, the line and paragraph separators, zero-width and bidi
// formatting characters, and the byte-order mark.
constexpr bool is_hidden(char32_t c) {
  return (c < 0x20 && c != '\n' && c != '\t' && c != '\r') || (c >= 0x7F && c <= 0x9F) ||
         c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// A byte below 0x80 that is neither hidden nor one the escape rewrites.
template <class Escape>
constexpr std::array<bool, 128> plain_bytes() {
  std::array<bool, 128> plain{};
  for (unsigned c = 0; c < 128; ++c) plain[c] = !is_hidden(c) && !Escape::rewrites(char(c));
  return plain;
}

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;

// Whether some byte of the word is below n (n at most 0x80), or above n (n
// at most 0x7F), or is c.
constexpr bool has_below(uint64_t word, uint8_t n) {
  return ((word - kOnes * n) & ~word & kHighs) != 0;
}
constexpr bool has_above(uint64_t word, uint8_t n) {
  return (((word + kOnes * (127 - n)) | word) & kHighs) != 0;
}
constexpr bool has_byte(uint64_t word, uint8_t c) {
  return has_below(word ^ (kOnes * c), 1);
}

template <class Escape>
bool plain_word(uint64_t word) {
  return !has_below(word, 0x20) && !has_above(word, 0x7E) && !Escape::rewrites_some(word);
}

// Where the run of plain bytes (below 0x80, neither hidden nor rewritten)
// that starts at `at` ends. Most text is plain: it is looked at eight bytes
// at a time.
#if defined(__SSE2__)
// Of sixteen bytes, those that end a plain run: hidden below 0x80 (controls
// but tab, line feed and carriage return; DEL), above it, or rewritten.
template <class Escape>
unsigned not_plain_mask(__m128i block) {
  const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
  const __m128i kept = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\t')),
                                                 _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
  const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(block, _mm_set1_epi8(0x7F)), block);
  __m128i ends = _mm_or_si128(_mm_andnot_si128(kept, controls), high);
  ends = _mm_or_si128(ends, Escape::rewrites_block(block));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
#endif

template <class Escape>
size_t plain_run_end(std::string_view text, size_t run) {
  static constexpr std::array<bool, 128> kPlain = plain_bytes<Escape>();
#if defined(__SSE2__)
  // Sixteen bytes at a time while they last; the first that ends the run is
  // found by its bit, and looked at below like any other.
  while (run + 16 <= text.size()) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + run));
    const unsigned ends = not_plain_mask<Escape>(block);
    if (ends == 0) {
      run += 16;
      continue;
    }
    run += static_cast<size_t>(__builtin_ctz(ends));
    const auto byte = static_cast<unsigned char>(text[run]);
    if (byte >= 0x80 || !kPlain[byte]) return run;
    ++run;
  }
#endif
  while (run < text.size()) {
    uint64_t word = 0;
    if (run + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + run, sizeof word);
      if (plain_word<Escape>(word)) {
        run += sizeof word;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(text[run]);
    if (byte >= 0x80 || !kPlain[byte]) break;
    ++run;
  }
  return run;
}

template <class Escape>
void transform_text(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() + text.size() / 8);
  size_t at = 0;
  while (at < text.size()) {
    // A plain run is copied whole.
    const size_t run = plain_run_end<Escape>(text, at);
    out.append(text.data() + at, run - at);
    at = run;
    if (at == text.size()) break;
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (is_hidden(byte))
        out += fmt::format("\u2039U+{:04X}\u203A", static_cast<unsigned>(byte));
      else
        Escape::append(out, static_cast<char>(byte));
      ++at;
      continue;
    }
    size_t next = at;
    char32_t code_point = 0;
    if (!decode_utf8(text, next, code_point)) {
      out += "\uFFFD";
      ++at;
      continue;
    }
    if (is_hidden(code_point)) {
      out += fmt::format("\u2039U+{:04X}\u203A", static_cast<unsigned>(code_point));
    } else {
      out.append(text.substr(at, next - at));
    }
    at = next;
  }
}

struct HtmlEscape {
  static constexpr bool rewrites(char c) {
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
  }
  static constexpr bool rewrites_some(uint64_t word) {
    return has_byte(word, '&') || has_byte(word, '<') || has_byte(word, '>') ||
           has_byte(word, '"') || has_byte(word, '\'');
  }
#if defined(__SSE2__)
  static __m128i rewrites_block(__m128i block) {
    const __m128i amp = _mm_cmpeq_epi8(block, _mm_set1_epi8('&'));
    const __m128i lt = _mm_cmpeq_epi8(block, _mm_set1_epi8('<'));
    const __m128i gt = _mm_cmpeq_epi8(block, _mm_set1_epi8('>'));
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i apostrophe = _mm_cmpeq_epi8(block, _mm_set1_epi8('\''));
    return _mm_or_si128(_mm_or_si128(_mm_or_si128(amp, lt), _mm_or_si128(gt, quote)), apostrophe);
  }
#endif
  static void append(std::string& out, char c) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
};

struct NoEscape {
  static constexpr bool rewrites(char) { return false; }
  static constexpr bool rewrites_some(uint64_t) { return false; }
#if defined(__SSE2__)
  static __m128i rewrites_block(__m128i) { return _mm_setzero_si128(); }
#endif
  static void append(std::string& out, char c) { out += c; }
};

}  // namespace

std::string html_text(std::string_view text) {
  std::string out;
  transform_text<HtmlEscape>(text, out);
  return out;
}

void append_html_text(std::string& out, std::string_view text) {
  transform_text<HtmlEscape>(text, out);
}

std::string show_hidden_characters(std::string_view text) {
  std::string out;
  transform_text<NoEscape>(text, out);
  return out;
}

std::string_view show_hidden_characters(std::string_view text, std::string& storage) {
  // Most texts hide nothing: they are found so without a copy. Showing
  // rewrites no byte, so a run ends only at a hidden one or at a byte of a
  // longer character.
  size_t at = 0;
  while ((at = plain_run_end<NoEscape>(text, at)) < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) break;
    size_t next = at;
    char32_t code_point = 0;
    if (!decode_utf8(text, next, code_point) || is_hidden(code_point)) break;
    at = next;
  }
  if (at == text.size()) return text;
  storage.assign(text.substr(0, at));
  transform_text<NoEscape>(text.substr(at), storage);
  return storage;
}

std::string url_path(std::string_view path) {
  std::string out;
  append_url_path(out, path);
  return out;
}

void append_url_path(std::string& out, std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t run = 0;  // where the bytes kept as they are begin
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                      c == '/';
    if (keep) continue;
    out.append(path.substr(run, i - run));
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
    run = i + 1;
  }
  out.append(path.substr(run));
}

std::string site_link(int depth, std::string_view target) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "../";
  out += target;
  return out;
}

}  // namespace brackwell::report
