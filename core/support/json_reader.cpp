/*
 * Turns JSON text into values in one forward pass over the bytes. peek_ws() skips white space and
 * shows the next byte, a switch on that byte picks the reader for a literal, string, number or
 * container, and next_key() and next_element() drive the container loops. The steps share the
 * cursor pos_, the nesting allowance and the line counters; the counters serve the marks on built
 * values, while an error's place is found by scanning the text again. Both parse_value() forms
 * build recursively under the nesting limit, whereas skip_value() checks without building. A
 * failed status ends the read at once, leaving whatever was built so far in the output.
 */
#include "core/support/json_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/support/text.h"

namespace brackwell {
namespace {

// The doubled backslashes make the message show the escapes as text instead of holding the control
// characters themselves.
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";

// Takes an int so that the -1 from peek_ws() can be tested as well as a char; neither -1 nor a
// negative char counts as a digit.
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Gives 0 to 15, or -1 for a character that is no hex digit: 'e' gives 'e' - 'a' + 10 = 14.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True for the bytes that end a plain run inside a string.
inline bool string_stop(unsigned char c) {
  // Bytes from 0x80 stop the run so that string_body() can check them as UTF-8. The parameter is
  // unsigned because a signed char would hold them as negative numbers and they would pass for
  // control characters.
  return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
}

}  // namespace

// Leaves the cursor on the byte it returns, so asking twice gives the same answer. Line counting
// for the marks happens here alone; that is enough because a raw newline inside a string is
// refused as a control character.
int JsonParser::peek_ws() {
  const size_t n = text_.size();
  while (pos_ < n) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++pos_;
    } else if (c == '\n') {
      ++pos_;
      ++line_;
      line_start_ = pos_;
    } else {
      return static_cast<unsigned char>(c);
    }
  }
  return -1;
}

void JsonParser::position_of(size_t index, uint32_t& line, uint32_t& column) const {
  line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  column = static_cast<uint32_t>(index - line_start);
}

ReadStatus JsonParser::placed(std::string_view message, size_t index) const {
  ReadStatus status = ReadStatus::fail(std::string(message));
  uint32_t line = 0, column = 0;
  position_of(index, line, column);
  status.place(line, column);
  return status;
}

ReadStatus JsonParser::error(std::string_view message) const {
  return placed(message, pos_);
}

ReadStatus JsonParser::peek_error(std::string_view message) const {
  // At the end of the text there is no further byte to count, so the index is capped at the size:
  // "[1" fails at column 2, while "[1 2]" fails at column 4, on the 2.
  return placed(message, std::min(text_.size(), pos_ + 1));
}

// Leaves a status that is ok or already has a position untouched, so the place found closest to
// the fault survives when outer readers call this again.
void JsonParser::place(ReadStatus& status) const {
  if (status.ok() || status.positioned()) return;
  uint32_t line = 0, column = 0;
  position_of(pos_, line, column);
  status.place(line, column);
}

// A wrong letter is consumed before it is refused, so it counts in the column: "nulx" fails at
// column 4.
ReadStatus JsonParser::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return error(kJsonEofValue);
    char c = text_[pos_++];
    if (c != expected) return error(kJsonExpectedIdent);
  }
  return {};
}

ReadStatus JsonParser::decode_hex_escape(uint32_t& value) {
  // Written as a subtraction from the size, which cannot wrap because pos_ stays within the text.
  // The cursor jumps to the end so that the error is placed there.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return error(kJsonEofString);
  }
  value = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    int digit = hex_value(text_[pos_ + i]);
    if (digit < 0) valid = false;
    // The digits shift in from the left, so 00e9 gives 0xE9. The mask keeps the -1 of a bad digit
    // from setting the higher bits; the loop still runs to the end, and the value is refused after
    // it.
    value = (value << 4) | static_cast<uint32_t>(digit & 0xF);
  }
  // Moves past the four digits before the validity check, so a bad escape is placed after the
  // whole group and not at the bad digit.
  pos_ += 4;
  if (!valid) return error(kInvalidEscape);
  return {};
}

// Expects the backslash to be consumed already. With a null out it makes the same checks and
// writes nothing, which is how skip_string() uses it.
ReadStatus JsonParser::parse_escape(std::string* out) {
  if (pos_ >= text_.size()) return error(kJsonEofString);
  char c = text_[pos_++];
  char plain = 0;
  switch (c) {
    case '"':
      plain = '"';
      break;
    case '\\':
      plain = '\\';
      break;
    case '/':
      plain = '/';
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u': {
      uint32_t first = 0;
      if (auto s = decode_hex_escape(first); !s) return s;
      char32_t cp = first;
      // A trailing half may only follow a leading one, and the pair is read together below, so
      // meeting it first means it stands alone.
      if (first >= 0xDC00 && first <= 0xDFFF) return error("lone trailing surrogate in hex escape");
      if (first >= 0xD800 && first <= 0xDBFF) {
        for (char want : {'\\', 'u'}) {
          if (pos_ >= text_.size()) return error(kJsonEofString);
          if (text_[pos_++] != want) return error("unexpected end of hex escape");
        }
        uint32_t second = 0;
        if (auto s = decode_hex_escape(second); !s) return s;
        if (second < 0xDC00 || second > 0xDFFF)
          return error("lone leading surrogate in hex escape");
        // Joins the two 10-bit halves: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        cp = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
      }
      if (out) append_utf8(*out, cp);
      return {};
    }
    default:
      return error(kInvalidEscape);
  }
  if (out) out->push_back(plain);
  return {};
}

// Starts after the opening quote and consumes the closing one. Runs of plain ASCII are found first
// and copied in one append; the byte that ended the run then decides between the end, an escape, a
// refusal and a UTF-8 sequence. A null out keeps the checks and drops the text.
ReadStatus JsonParser::string_body(std::string* out) {
  const size_t n = text_.size();
  const char* data = text_.data();
  for (;;) {
    size_t start = pos_;
    while (pos_ < n && !string_stop(static_cast<unsigned char>(data[pos_]))) ++pos_;
    if (out && pos_ > start) out->append(data + start, pos_ - start);
    if (pos_ == n) return error(kJsonEofString);
    auto c = static_cast<unsigned char>(data[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c == '\\') {
      ++pos_;
      if (auto s = parse_escape(out); !s) return s;
      continue;
    }
    if (c < 0x20) {
      // Steps over the offending byte so that error() counts it in the column.
      ++pos_;
      return error(kControlCharacter);
    }
    size_t next = pos_;
    char32_t cp;
    // decode_utf8() works on a copy of the cursor, so after a failure pos_ still marks the first
    // byte of the bad sequence, and one step places the error on it.
    if (!decode_utf8(text_, next, cp)) {
      ++pos_;
      return error(kInvalidCodePoint);
    }
    // The checked bytes are copied as they stand; the decoded code point is not needed.
    if (out) out->append(data + pos_, next - pos_);
    pos_ = next;
  }
}

ReadStatus JsonParser::parse_string(std::string& out) {
  out.clear();
  return string_body(&out);
}

ReadStatus JsonParser::skip_string() {
  return string_body(nullptr);
}

// The caller must have seen '-' or a digit, since the first byte is read without a bounds check.
// The grammar is walked by hand while an integer is accumulated; a fraction, an exponent or an
// integer too large for its type sends the whole literal to the floating-point conversion at the
// end.
ReadStatus JsonParser::parse_number(JsonNumber& out) {
  const size_t n = text_.size();
  const size_t start = pos_;
  bool negative = false;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  if (pos_ >= n) return error(kJsonEofValue);
  uint64_t magnitude = 0;
  bool overflow = false;
  bool is_float = false;
  char c = text_[pos_];
  if (c == '0') {
    ++pos_;
    // A leading zero must stand alone: "01" is refused at its second digit, while "0.1" and "0e1"
    // go on.
    if (pos_ < n && is_digit(text_[pos_])) return peek_error(kInvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (pos_ < n && is_digit(text_[pos_])) {
      auto digit = static_cast<uint64_t>(text_[pos_] - '0');
      // Tests before multiplying, so magnitude cannot wrap. At 1844674407370955161 a next digit 5
      // still fits and gives UINT64_MAX, while a 6 overflows. The remaining digits are still
      // consumed, as the literal may be read as a float.
      if (!overflow && magnitude > (UINT64_MAX - digit) / 10)
        overflow = true;
      else if (!overflow)
        magnitude = magnitude * 10 + digit;
      ++pos_;
    }
  } else {
    ++pos_;
    return error(kInvalidNumber);
  }
  if (pos_ < n && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (pos_ >= n) return peek_error(kJsonEofValue);
    if (!is_digit(text_[pos_])) return peek_error(kInvalidNumber);
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n) return peek_error(kJsonEofValue);
    if (!is_digit(text_[pos_])) return peek_error(kInvalidNumber);
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  if (!is_float && !overflow) {
    // Zero goes here even with a minus sign, which keeps the rule that a Signed number is below
    // zero.
    if (!negative || magnitude == 0) {
      // "-0" is the integer 0: a literal without fraction stays an integer.
      out.kind = JsonNumber::Kind::Unsigned;
      out.u = magnitude;
      return {};
    }
    // The negative range reaches one further than the positive one. Its last magnitude,
    // 9223372036854775808, does not fit an int64_t and so cannot be cast and negated; INT64_MIN is
    // given directly. A larger magnitude falls through to the float reading.
    if (magnitude <= static_cast<uint64_t>(INT64_MAX) + 1) {
      out.kind = JsonNumber::Kind::Signed;
      out.i = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                : -static_cast<int64_t>(magnitude);
      return {};
    }
  }
  double value = 0;
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  // Converts the literal from its sign onward; the ptr check below demands that the whole of it
  // was used.
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as the nearest representable value; overflow is refused.
    std::string literal(first, last);
    errno = 0;
    // from_chars leaves value unchanged when the result is out of range, so strtod supplies it
    // from a terminated copy: 1e-400 becomes 0, while 1e400 becomes infinity and is refused below.
    value = std::strtod(literal.c_str(), nullptr);
  } else if (ec != std::errc() || ptr != last) {
    return error(kInvalidNumber);
  }
  if (std::isinf(value)) return error(kNumberOutOfRange);
  out.kind = JsonNumber::Kind::Float;
  out.f = value;
  return {};
}

// The allowance starts at 128 and the step that brings it to 0 is refused, so 127 containers can
// be open at once. A refusal gives its step back, so leave() belongs to successful calls alone.
ReadStatus JsonParser::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return peek_error(kJsonRecursionLimit);
  }
  return {};
}

// The caller starts with first set to true and passes the same variable for the whole object. An
// end bracket is accepted before the comma rule is applied, which allows "{}" and a plain end
// after a member; after a comma a key must follow, so '}' there is a trailing comma.
ReadStatus JsonParser::next_key(bool& first, bool& has) {
  int c = peek_ws();
  has = false;
  if (c == '}') return {};
  if (c < 0) return peek_error(kJsonEofObject);
  if (!first) {
    if (c != ',') return peek_error(kJsonExpectedObjectCommaOrEnd);
    eat();
    c = peek_ws();
  }
  first = false;
  if (c == '"') {
    has = true;
    return {};
  }
  if (c == '}') return peek_error(kJsonTrailingComma);
  if (c < 0) return peek_error(kJsonEofValue);
  return peek_error(kJsonKeyMustBeString);
}

// Follows the comma rule of next_key(), but does not judge the element's first byte: for "[,1]" it
// reports an element, and the value reader then refuses the comma.
ReadStatus JsonParser::next_element(bool& first, bool& has) {
  int c = peek_ws();
  has = false;
  if (c == ']') return {};
  if (c < 0) return peek_error(kJsonEofList);
  if (!first) {
    if (c != ',') return peek_error(kJsonExpectedListCommaOrEnd);
    eat();
    c = peek_ws();
  }
  first = false;
  if (c == ']') return peek_error(kJsonTrailingComma);
  if (c < 0) return peek_error(kJsonEofValue);
  has = true;
  return {};
}

ReadStatus JsonParser::parse_colon() {
  int c = peek_ws();
  if (c == ':') {
    eat();
    return {};
  }
  if (c < 0) return peek_error(kJsonEofObject);
  return peek_error(kJsonExpectedColon);
}

// For use after a caller has stopped reading members. A comma means something still follows the
// last member read, and it is refused without looking further.
ReadStatus JsonParser::end_map() {
  int c = peek_ws();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return peek_error(kJsonTrailingComma);
  if (c < 0) return peek_error(kJsonEofObject);
  return peek_error(kJsonTrailingCharacters);
}

ReadStatus JsonParser::end_seq() {
  int c = peek_ws();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    // Looks past the comma to tell "[1,]" from a list with more elements than the caller took. If
    // "[1,2,3]" is left after the 2, the error is "trailing characters" at the 3, column 6.
    eat();
    if (peek_ws() == ']') return peek_error(kJsonTrailingComma);
    return peek_error(kJsonTrailingCharacters);
  }
  if (c < 0) return peek_error(kJsonEofList);
  return peek_error(kJsonTrailingCharacters);
}

ReadStatus JsonParser::finish() {
  if (peek_ws() >= 0) return peek_error(kJsonTrailingCharacters);
  return {};
}

// The stack holds one char per open container. For {"a":[1]} it grows to '{', '[', then after the
// 1 the inner loop closes ']' and '}' in turn and returns once the stack is empty; a scalar at the
// top returns at once.
ReadStatus JsonParser::skip_value() {
  // Iterative, so that a skipped value of any depth costs no stack.
  std::vector<char> open;
  for (;;) {
    int c = peek_ws();
    switch (c) {
      case -1:
        return peek_error(kJsonEofValue);
      case 'n':
        eat();
        if (auto s = parse_ident("ull"); !s) return s;
        break;
      case 't':
        eat();
        if (auto s = parse_ident("rue"); !s) return s;
        break;
      case 'f':
        eat();
        if (auto s = parse_ident("alse"); !s) return s;
        break;
      case '"':
        eat();
        if (auto s = skip_string(); !s) return s;
        break;
      case '[':
        eat();
        open.push_back('[');
        break;
      case '{':
        eat();
        open.push_back('{');
        break;
      default: {
        if (c != '-' && !is_digit(c)) return peek_error(kJsonExpectedValue);
        JsonNumber number;
        // The number is dropped, but a malformed or out-of-range one still fails the skip.
        if (auto s = parse_number(number); !s) return s;
        break;
      }
    }
    // Close what ends here, then stop at the next value to read.
    bool just_opened = c == '[' || c == '{';
    for (;;) {
      if (open.empty()) return {};
      // True for one round, right after a bracket was opened. Once an inner container has closed,
      // its parent holds at least one item, so a comma or an end must come next.
      bool first = just_opened;
      just_opened = false;
      bool has = false;
      if (open.back() == '[') {
        if (auto s = next_element(first, has); !s) return s;
        if (has) break;
      } else {
        if (auto s = next_key(first, has); !s) return s;
        if (has) {
          // A key is checked like any string, then the outer loop reads the member's value after
          // the colon.
          eat();
          if (auto s = skip_string(); !s) return s;
          if (auto s = parse_colon(); !s) return s;
          break;
        }
      }
      eat();  // the closing bracket
      open.pop_back();
    }
  }
}

// Expects a fresh Value: items and entries are appended to, so earlier contents would remain. The
// marks run from the first byte to the last one consumed, so "true" at the start of a line spans
// columns 1 to 4.
ReadStatus JsonParser::parse_value(Value& out) {
  int c = peek_ws();
  out.start = mark();
  switch (c) {
    case -1:
      return peek_error(kJsonEofValue);
    case 'n':
      eat();
      if (auto s = parse_ident("ull"); !s) return s;
      out.kind = ValueKind::Null;
      break;
    case 't':
      eat();
      if (auto s = parse_ident("rue"); !s) return s;
      out.kind = ValueKind::Bool;
      out.boolean = true;
      break;
    case 'f':
      eat();
      if (auto s = parse_ident("alse"); !s) return s;
      out.kind = ValueKind::Bool;
      out.boolean = false;
      break;
    case '"':
      eat();
      out.kind = ValueKind::String;
      if (auto s = parse_string(out.text); !s) return s;
      break;
    case '[': {
      if (auto s = enter(); !s) return s;
      eat();
      out.kind = ValueKind::Sequence;
      bool first = true;
      for (;;) {
        bool has = false;
        if (auto s = next_element(first, has); !s) return s;
        if (!has) break;
        out.items.emplace_back();
        if (auto s = parse_value(out.items.back()); !s) return s;
      }
      eat();
      leave();
      break;
    }
    case '{': {
      if (auto s = enter(); !s) return s;
      eat();
      out.kind = ValueKind::Mapping;
      bool first = true;
      for (;;) {
        bool has = false;
        if (auto s = next_key(first, has); !s) return s;
        if (!has) break;
        // The reference stays valid while the value is read, because the recursive call grows the
        // new value's own containers and not this one.
        MapEntry& entry = out.entries.emplace_back();
        entry.key.kind = ValueKind::String;
        entry.key.start = mark();
        eat();
        if (auto s = parse_string(entry.key.text); !s) return s;
        entry.key.end = last_mark();
        if (auto s = parse_colon(); !s) return s;
        if (auto s = parse_value(entry.value); !s) return s;
      }
      eat();
      leave();
      break;
    }
    default: {
      if (c != '-' && !is_digit(c)) return peek_error(kJsonExpectedValue);
      JsonNumber number;
      if (auto s = parse_number(number); !s) return s;
      if (number.kind == JsonNumber::Kind::Unsigned) {
        uint64_t u = number.u;
        // The fields are copied one by one so that out.start, set above, is not overwritten by the
        // temporary's mark.
        Value made = Value::unsigned_value(u);
        out.kind = made.kind;
        out.integer = made.integer;
        out.unsigned_integer = made.unsigned_integer;
      } else if (number.kind == JsonNumber::Kind::Signed) {
        out.kind = ValueKind::Int;
        out.integer = number.i;
      } else {
        out.kind = ValueKind::Float;
        out.number = number.f;
      }
      break;
    }
  }
  out.end = last_mark();
  return {};
}

// Each branch assigns out first, so earlier contents are replaced. The choice in keys is handed
// down to nested values and thus holds at every depth.
ReadStatus JsonParser::parse_value(nlohmann::json& out, Keys keys) {
  int c = peek_ws();
  switch (c) {
    case -1:
      return peek_error(kJsonEofValue);
    case 'n':
      eat();
      if (auto s = parse_ident("ull"); !s) return s;
      out = nullptr;
      return {};
    case 't':
      eat();
      if (auto s = parse_ident("rue"); !s) return s;
      out = true;
      return {};
    case 'f':
      eat();
      if (auto s = parse_ident("alse"); !s) return s;
      out = false;
      return {};
    case '"': {
      eat();
      // get_ref throws if the stored type differs, so out is made a string before its text is
      // parsed in place.
      out = nlohmann::json::string_t();
      return parse_string(out.get_ref<nlohmann::json::string_t&>());
    }
    case '[': {
      if (auto s = enter(); !s) return s;
      eat();
      out = nlohmann::json::array();
      auto& array = out.get_ref<nlohmann::json::array_t&>();
      bool first = true;
      for (;;) {
        bool has = false;
        if (auto s = next_element(first, has); !s) return s;
        if (!has) break;
        array.emplace_back();
        if (auto s = parse_value(array.back(), keys); !s) return s;
      }
      eat();
      leave();
      return {};
    }
    case '{': {
      if (auto s = enter(); !s) return s;
      eat();
      out = nlohmann::json::object();
      auto& object = out.get_ref<nlohmann::json::object_t&>();
      bool first = true;
      for (;;) {
        bool has = false;
        if (auto s = next_key(first, has); !s) return s;
        if (!has) break;
        eat();
        // The one scratch string serves nested objects too; that works because the key is copied
        // into the object before the recursive call overwrites it.
        if (auto s = parse_string(key_scratch_); !s) return s;
        if (auto s = parse_colon(); !s) return s;
        // Members usually arrive in canonical order, so the end is the hint.
        const size_t before = object.size();
        auto it = object.try_emplace(object.end(), key_scratch_);
        if (keys == Keys::Unique && object.size() == before)
          return error(duplicate_field(key_scratch_).message());
        // Under LastWins a repeated key yields the existing member, whose value is overwritten
        // here.
        if (auto s = parse_value(it->second, keys); !s) return s;
      }
      eat();
      leave();
      return {};
    }
    default: {
      if (c != '-' && !is_digit(c)) return peek_error(kJsonExpectedValue);
      JsonNumber number;
      if (auto s = parse_number(number); !s) return s;
      if (number.kind == JsonNumber::Kind::Unsigned)
        out = number.u;
      else if (number.kind == JsonNumber::Kind::Signed)
        out = number.i;
      else
        out = number.f;
      return {};
    }
  }
}

// Clears out first, as parse_value() appends to it, and then requires that only white space
// follows the value.
ReadStatus parse_json_document(std::string_view text, Value& out) {
  JsonParser parser(text);
  out = Value{};
  if (auto s = parser.parse_value(out); !s) return s;
  return parser.finish();
}

// Uses the default key rule, so the last of equal keys is kept.
ReadStatus parse_json_document(std::string_view text, nlohmann::json& out) {
  JsonParser parser(text);
  out = nullptr;
  if (auto s = parser.parse_value(out); !s) return s;
  return parser.finish();
}

}  // namespace brackwell
