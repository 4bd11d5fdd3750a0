#pragma once
// Text helpers shared by every subsystem: UTF-8 decoding and validation,
// Unicode White_Space trimming, code point counts and the escape used when a
// message quotes a text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/utf8.h"  // is_valid_utf8

namespace brackwell {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at `pos` and advances past it;
// false (pos unchanged) on a malformed, overlong, surrogate or truncated one.
bool decode_utf8(std::string_view text, size_t& pos, char32_t& code_point);
void append_utf8(std::string& out, char32_t code_point);
// Every maximal ill-formed subsequence becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The 25 code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
// Empty, or nothing but White_Space.
bool is_blank(std::string_view text);

// The text without the UTF-8 byte-order mark an editor may put before it.
std::string_view drop_byte_order_mark(std::string_view text);

// Equal when ASCII letters are folded to lower case; other bytes compare as they are.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Code points in valid UTF-8 (what padding to a width counts).
size_t count_chars(std::string_view text);

// The text as a message quotes it, without the surrounding quotes: `"` and
// `\` escaped, \t \r \n \0, and every unprintable character or grapheme
// extender as \u{hex}.
std::string escape_quoted(std::string_view text);

// The text with only its control characters (U+0000 to U+001F, U+007F to
// U+009F), the characters that break or reorder a line (U+2028, U+2029,
// U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and stray
// bytes escaped as \u{hex}: a text from a stored file made safe to print on
// a terminal, otherwise unchanged.
std::string escape_control_characters(std::string_view text);
// escape_control_characters of each line, the line feeds between them kept:
// for a message whose own lines quote such texts.
std::string escape_control_characters_by_line(std::string_view text);
// Each text through escape_control_characters, joined by separator.
std::string join_escaped(const std::vector<std::string>& texts, std::string_view separator);
// Appends escape_control_characters(line) and one "\n": one line of a text
// report whose own layout holds no control character.
void append_escaped_line(std::string& out, std::string_view line);
// Each text through escape_control_characters, padded on the right with
// spaces to the width in characters of the widest: one column of a report.
std::vector<std::string> escaped_column(const std::vector<std::string>& texts);

// The next run of non-White_Space characters, text advanced past it; empty
// when only White_Space is left.
std::string_view next_white_space_word(std::string_view& text);

// The text with A-Z turned into a-z and every other byte kept.
std::string fold_ascii_case(std::string_view text);

// The non-empty pieces of text between separators, in order.
std::vector<std::string> collect_split_entries(std::string_view text, char separator);
// Every piece between separators, empty ones included: one more than there
// are separators.
std::vector<std::string_view> split_pieces(std::string_view text, char separator);

}  // namespace brackwell
