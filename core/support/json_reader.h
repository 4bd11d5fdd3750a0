#pragma once
// Our strict JSON reader: a pull tokenizer over the document's bytes with the
// reader's own error texts, each placed " at line {} column {}" (1-based
// line, column counted in bytes).
//
// - UTF-8 is validated inside strings; \u escapes must pair surrogates.
// - Numbers keep their kind: a literal without fraction or exponent is an
//   integer over the whole u64 and i64 ranges; beyond those it is a float;
//   a float that overflows is refused ("number out of range").
// - A value that would open the 128th level of nesting is refused
//   ("recursion limit exceeded"); values that are skipped are not counted.
//
// The typed-record reader (record_reader.h) drives it through json_source.h;
// parse_json_document builds a whole tree when a caller wants one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/read_status.h"
#include "core/support/value.h"

namespace brackwell {

inline constexpr int kJsonNestingLimit = 128;

struct JsonNumber {
  enum class Kind : uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  uint64_t u = 0;  // Unsigned: any value >= 0
  int64_t i = 0;   // Signed: always < 0
  double f = 0;
};

// The reader's own texts (those a caller may need to compare against).
inline constexpr std::string_view kJsonEofValue = "EOF while parsing a value";
inline constexpr std::string_view kJsonEofObject = "EOF while parsing an object";
inline constexpr std::string_view kJsonEofList = "EOF while parsing a list";
inline constexpr std::string_view kJsonEofString = "EOF while parsing a string";
inline constexpr std::string_view kJsonExpectedValue = "expected value";
inline constexpr std::string_view kJsonExpectedIdent = "expected ident";
inline constexpr std::string_view kJsonExpectedColon = "expected `:`";
inline constexpr std::string_view kJsonExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kJsonExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kJsonKeyMustBeString = "key must be a string";
inline constexpr std::string_view kJsonTrailingCharacters = "trailing characters";
inline constexpr std::string_view kJsonTrailingComma = "trailing comma";
inline constexpr std::string_view kJsonRecursionLimit = "recursion limit exceeded";

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Skips JSON white space (space, tab, LF, CR); the next byte or -1.
  int peek_ws();
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void eat() { ++pos_; }
  size_t offset() const { return pos_; }

  // An error placed at the next unread byte, counted as consumed (column =
  // bytes consumed on its line), or at the byte after it (that byte's own
  // 1-based column).
  ReadStatus error(std::string_view message) const;
  ReadStatus peek_error(std::string_view message) const;
  // Places an error that has no position yet where the reader stands.
  void place(ReadStatus& status) const;

  // The first letter of a literal is eaten; the rest must follow.
  ReadStatus parse_ident(std::string_view rest);
  // After the opening quote: the decoded text into `out` (cleared first).
  ReadStatus parse_string(std::string& out);
  ReadStatus skip_string();
  // At '-' or a digit.
  ReadStatus parse_number(JsonNumber& out);

  // Before eating '[' or '{' of a value that counts toward the limit.
  ReadStatus enter();
  void leave() { ++remaining_depth_; }

  // After '{': advances to the next key's opening quote (not eaten), or
  // reports the end ('}' not eaten). `first` tracks the comma rule.
  ReadStatus next_key(bool& first, bool& has);
  // After '[': advances to the next element, or reports the end.
  ReadStatus next_element(bool& first, bool& has);
  ReadStatus parse_colon();
  // The closing bracket of a container whose elements were all read.
  ReadStatus end_map();
  ReadStatus end_seq();
  // Nothing but white space may follow the document's value.
  ReadStatus finish();

  // Checks one value without building it and without counting its nesting.
  ReadStatus skip_value();
  // Builds one value (nesting counted). Object members: a Value keeps every
  // member in order, duplicates included; a Json keeps the last of equal keys,
  // or, for a value a typed record holds, refuses the second ("duplicate
  // field `{}`"), as the records themselves do.
  ReadStatus parse_value(Value& out);
  enum class Keys : uint8_t { LastWins, Unique };
  ReadStatus parse_value(nlohmann::json& out, Keys keys = Keys::LastWins);

  // Line and column of the next unread byte, for the marks of built values.
  Mark mark() const { return {line_, static_cast<uint32_t>(pos_ - line_start_ + 1)}; }

 private:
  ReadStatus parse_escape(std::string* out);
  ReadStatus decode_hex_escape(uint32_t& value);
  ReadStatus string_body(std::string* out);
  ReadStatus placed(std::string_view message, size_t index) const;
  void position_of(size_t index, uint32_t& line, uint32_t& column) const;
  Mark last_mark() const { return {line_, static_cast<uint32_t>(pos_ - line_start_)}; }

  std::string_view text_;
  size_t pos_ = 0;
  int remaining_depth_ = kJsonNestingLimit;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  std::string key_scratch_;
};

// One whole document: the value, then only white space.
ReadStatus parse_json_document(std::string_view text, Value& out);
ReadStatus parse_json_document(std::string_view text, nlohmann::json& out);

}  // namespace brackwell
