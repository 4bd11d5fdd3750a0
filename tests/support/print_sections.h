#pragma once
// Readable failure output for section lists.

#include <ostream>

#include "core/spec/markdown.h"

namespace brackwell {

inline void PrintTo(const MarkdownSection& section, std::ostream* os) {
  *os << "{\"" << section.anchor << "\" " << section.start_line << "-" << section.end_line << "}";
}

}  // namespace brackwell
