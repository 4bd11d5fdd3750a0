#pragma once
// The lines directly above a symbol that belong to it, as a reader sees
// them: attributes and decorators ("#[…]", "@name(…)", every line of one
// that spans lines), doc comments ("///" lines, "/** … */" blocks, one line
// or many) and plain block comments, in any order, up to the first line that
// is none of these. The brackets and parentheses of an attribute are counted
// outside its string and char literals and comments, which the file's
// dialect decides. An attribute followed by code on its last line, or one
// left open up to a blank line or the end of the file, is not attached.
// No grammar is consulted, so the walk works alike for every language.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brackwell {

// How literals are written: Rust (raw strings, char literals beside
// lifetimes) or script (single, double and template quotes).
enum class AttachedDialect { Rust, Script };

// Rust for a path ending in ".rs", script otherwise.
AttachedDialect attached_dialect_for(std::string_view path);

struct AttachedLines {
  // 1-based: the topmost and the lowest line of a doc comment among the
  // attached lines (attributes between them included); 0 for both when no
  // doc comment is attached.
  uint64_t documentation_first = 0, documentation_last = 0;
  // The topmost line that belongs to the symbol: its own first line when
  // nothing is attached.
  uint64_t first = 0;
};

// One pass over a file, after which every symbol's attached lines are
// answered at once; building it is linear in the file's bytes.
class AttachedLineTable {
 public:
  AttachedLineTable(std::span<const std::string_view> lines, AttachedDialect dialect);
  // `start` is the symbol's first line (1-based); a start outside the file
  // has nothing attached.
  AttachedLines find(uint64_t start) const;

 private:
  // Indexed by a symbol's first line, 1 to the line count plus one.
  std::vector<uint64_t> first_, documentation_first_, documentation_last_;
};

// `lines` is the whole file, `start` the symbol's first line (1-based).
AttachedLines find_attached_lines(std::span<const std::string_view> lines, uint64_t start,
                                  AttachedDialect dialect);

}  // namespace brackwell
