#pragma once
// The lines directly above a symbol that belong to it: the attributes and
// decorators right above it ("#[" and "@" lines, and every line of one that
// spans lines) and the doc comment right above those ("///" lines, or a
// block from "/**" to "*/").
// No grammar is consulted, so the walk works alike for every language.

#include <cstdint>
#include <span>
#include <string_view>

namespace brackwell {

struct AttachedLines {
  // 1-based; 0 for both when no doc comment is attached.
  uint64_t documentation_first = 0, documentation_last = 0;
  // The topmost line that belongs to the symbol: its own first line when
  // nothing is attached.
  uint64_t first = 0;
};

// `lines` is the whole file, `start` the symbol's first line (1-based).
AttachedLines find_attached_lines(std::span<const std::string_view> lines, uint64_t start);

}  // namespace brackwell
