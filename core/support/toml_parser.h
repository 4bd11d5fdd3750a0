#pragma once
// Our TOML 1.1.0 reader: a document's text in, the loaded-value model out.
//
// What the model holds for TOML:
// - the root and every table are Mappings whose entries keep document order;
//   each entry's key carries the marks of the key as first written (quotes
//   included) and the value those of its text;
// - a table given by a header carries the span of its header, `[a.b]` or
//   `[[a.b]]`; one that exists only as the parent of a header carries
//   kImplicitTable and no marks; one made by a dotted key carries
//   kDottedTable and no marks; an inline table carries kInlineTable and the
//   span of its braces;
// - an array of tables is a Sequence flagged kArrayOfTables;
// - a date-time is a DateTime value that keeps its text as written.
//
// The header stays free of std::expected so that the fuzz build (clang with
// libstdc++) can compile the reader on its own.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/value.h"

namespace brackwell {

// Deeper nesting of tables and arrays is refused, so that neither the reader
// nor any walk over its result can run out of stack.
inline constexpr int kMaxTomlDepth = 128;

struct TomlError {
  std::string message;
  Mark start;  // first character at fault
  Mark end;    // last character at fault
};

struct TomlDocument {
  Value root;  // a Mapping; empty when the text was refused
  std::optional<TomlError> error;

  bool ok() const { return !error.has_value(); }
};

TomlDocument parse_toml(std::string_view text);

// A date-time's text as the reader kept it, in one form whatever the
// spelling: 'T' between date and time, an upper-case 'Z', the seconds
// written out, trailing zeros of a fraction (and an all-zero fraction)
// dropped. Two texts of one value give the same result.
std::string canonical_toml_datetime(std::string_view written);

}  // namespace brackwell
