#include "core/support/attached_lines.h"

#include "core/support/text.h"

namespace brackwell {
namespace {

// Walking up from the line above start, the first line that is neither an
// attribute or decorator line nor inside one that spans lines (a running
// balance of closing over opening brackets and parentheses stays positive
// there); 0 when the walk reaches the top.
uint64_t first_line_above_attributes(std::span<const std::string_view> lines, uint64_t start) {
  int64_t balance = 0;
  for (uint64_t line = start - 1; line >= 1; --line) {
    std::string_view trimmed = trim_white_space(lines[line - 1]);
    for (char c : trimmed) balance += c == ']' || c == ')' ? 1 : c == '[' || c == '(' ? -1 : 0;
    if (balance >= 1 || trimmed.starts_with("#[") || trimmed.starts_with("@")) continue;
    return line;
  }
  return 0;
}

}  // namespace

AttachedLines find_attached_lines(std::span<const std::string_view> lines, uint64_t start) {
  AttachedLines attached;
  attached.first = start;
  if (start <= 1 || start - 1 > lines.size()) return attached;
  const uint64_t search = first_line_above_attributes(lines, start);
  attached.first = search + 1;
  uint64_t top = 0;
  bool in_block = false;
  for (uint64_t line = search; line >= 1; --line) {
    std::string_view text = trim_white_space_start(lines[line - 1]);
    if (text.starts_with("///")) {
    } else if (text.starts_with("*/")) {
      in_block = true;
    } else if (!in_block || text.empty()) {
      break;
    } else if (text.starts_with("*")) {
    } else if (text.starts_with("/**")) {
      in_block = false;
    } else {
      break;
    }
    top = line;
  }
  if (top == 0) return attached;
  attached.documentation_first = top;
  attached.documentation_last = search;
  attached.first = top;
  return attached;
}

}  // namespace brackwell
