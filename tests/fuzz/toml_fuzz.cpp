// The TOML reader on arbitrary bytes: it must refuse or accept without a
// crash, and what it reports must point into the text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/toml_diagnostic.h"
#include "core/support/toml_parser.h"

namespace {

using namespace brackwell;

// Starts at 1, so "a\n" counts as two lines and a mark just past a final line feed is still in
// range.
uint32_t count_lines(std::string_view text) {
  uint32_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

// A mark of 0:0 passes as one without a position; with only one of the two zero it aborts. Columns
// have no upper bound here.
void check_mark(const Mark& mark, uint32_t lines) {
  if (mark.line == 0 && mark.column == 0) return;
  if (mark.line < 1 || mark.line > lines || mark.column < 1) std::abort();
}

// The root enters at depth 0 and each table entry or array item adds one, so the abort also bounds
// this recursion.
void walk(const Value& value, uint32_t lines, int depth) {
  if (depth > kMaxTomlDepth + 2) std::abort();
  check_mark(value.start, lines);
  check_mark(value.end, lines);
  for (const MapEntry& entry : value.entries) {
    // Keys must have a position, and check_mark alone would let 0:0 through.
    if (entry.key.start.line == 0) std::abort();
    check_mark(entry.key.start, lines);
    walk(entry.value, lines, depth + 1);
  }
  for (const Value& item : value.items) walk(item, lines, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  uint32_t lines = count_lines(text);
  TomlDocument document = parse_toml(text);
  if (document.ok()) {
    walk(document.root, lines, 0);
  } else {
    check_mark(document.error->start, lines);
    std::string frame =
        render_toml_diagnostic(text, document.error->start, document.error->end, document.error->message);
    if (frame.empty()) std::abort();
  }
  return 0;
}
