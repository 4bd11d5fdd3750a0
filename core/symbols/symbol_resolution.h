#pragma once
// Judging a symbol or module claim against the symbol tables: declared
// there, known but not indexed, in a scope read only partly, or not found.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/symbols/symbol_tables.h"

namespace brackwell {

struct SymbolResolved {
  std::vector<ResolvedLocation> locations;  // the table's list, in its order
  bool operator==(const SymbolResolved&) const = default;
};
struct SymbolUnsupported {
  std::string reason;
  bool operator==(const SymbolUnsupported&) const = default;
};
struct SymbolUnknown {
  std::string reason;
  bool operator==(const SymbolUnknown&) const = default;
};
struct SymbolNotFound {
  bool operator==(const SymbolNotFound&) const = default;
};
using SymbolAnswer = std::variant<SymbolResolved, SymbolUnsupported, SymbolUnknown, SymbolNotFound>;

// The location table first, then the unsupported names, then the longest
// proper prefix that is a known scope (its reason, if any, makes the answer
// unknown); a one-segment id has no prefix to try.
SymbolAnswer resolve_symbol(const SymbolTables& tables, SymbolNamespace ns, std::string_view id);

// The locations of a resolved answer; empty for any other.
std::vector<ResolvedLocation> resolve_symbol_locations(const SymbolTables& tables,
                                                       SymbolNamespace ns, std::string_view id);

// Splits at every "::" outside angle brackets, so <Config as a::Display>
// stays one segment. The empty text is one empty segment.
std::vector<std::string> split_symbol_path(std::string_view id);

// " (unsupported: reason)" or " (unknown: reason)"; empty otherwise.
std::string answer_suffix(const SymbolAnswer& answer);

}  // namespace brackwell
