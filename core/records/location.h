#pragma once
// Where a unit lies: a file and, optionally, a span of its lines. Plain
// values with no reader attached, so that the symbol tables can hold them
// without the record machinery.

#include <cstdint>
#include <optional>
#include <string>

namespace brackwell {

// 1-based lines as the index writes them; the reader checks no order.
struct LineSpan {
  uint64_t start_line = 0;
  uint64_t end_line = 0;
  bool operator==(const LineSpan&) const = default;
};

struct ResolvedLocation {
  std::string file;              // repository-relative text, unchecked
  std::optional<LineSpan> span;  // none: the whole file or directory
  bool operator==(const ResolvedLocation&) const = default;
};

}  // namespace brackwell
