/*
 * Answers questions about ids by asking the tables in turn, from declared locations down to
 * enclosing scopes, and stops at the first that settles the matter. One scan finds where an id may
 * be cut; the scope search and the path splitting both use it, so they agree on what a segment is.
 * Answers copy their text out of the tables.
 */
#include "core/symbols/symbol_resolution.h"

#include <fmt/format.h>

namespace brackwell {
namespace {

// The offsets of the "::" separators at angle-bracket depth 0.
std::vector<size_t> separator_offsets(std::string_view id) {
  // For a::<B as c::D>::e this gives 1 and 14; the pair at 10 lies at depth 1.
  std::vector<size_t> out;
  size_t depth = 0;
  for (size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      // An unmatched > leaves the depth at 0; wrapping below it would hide every later separator.
      if (depth > 0) --depth;
    } else if (c == ':' && depth == 0 && i + 1 < id.size() && id[i + 1] == ':') {
      out.push_back(i);
      ++i;
    }
  }
  return out;
}

}  // namespace

SymbolAnswer resolve_symbol(const SymbolTables& tables, SymbolNamespace ns, std::string_view id) {
  const LocationTable& table = ns == SymbolNamespace::Symbol ? tables.symbols : tables.modules;
  if (std::span<const TableLocation> found = table.find(id); !found.empty()) {
    SymbolResolved resolved;
    resolved.locations.reserve(found.size());
    for (const TableLocation& location : found) resolved.locations.push_back(location.resolved());
    return resolved;
  }
  if (ns == SymbolNamespace::Symbol)
    if (std::optional<std::string_view> reason = tables.unsupported.find(id))
      return SymbolUnsupported{std::string(*reason)};
  std::vector<size_t> separators = separator_offsets(id);
  // The prefix of k segments ends at the k-th separator; the longest first.
  for (auto it = separators.rbegin(); it != separators.rend(); ++it) {
    // For a::b::c the offsets are 1 and 4, so a::b is tried, then a.
    std::string_view prefix = id.substr(0, *it);
    if (!tables.scopes.contains(prefix)) continue;
    // The nearest known scope decides alone: a reason held by a shorter prefix is not consulted.
    if (std::optional<std::string_view> reason = tables.scope_reasons.find(prefix))
      return SymbolUnknown{std::string(*reason)};
    return SymbolNotFound{};
  }
  return SymbolNotFound{};
}

std::vector<ResolvedLocation> resolve_symbol_locations(const SymbolTables& tables,
                                                       SymbolNamespace ns, std::string_view id) {
  SymbolAnswer answer = resolve_symbol(tables, ns, id);
  if (auto* resolved = std::get_if<SymbolResolved>(&answer)) return std::move(resolved->locations);
  return {};
}

std::vector<std::string> split_symbol_path(std::string_view id) {
  std::vector<std::string> segments;
  size_t start = 0;
  for (size_t separator : separator_offsets(id)) {
    segments.emplace_back(id.substr(start, separator - start));
    start = separator + 2;
  }
  // Reached without any separator too, so there is at least one segment; a:: gives a and an empty
  // one.
  segments.emplace_back(id.substr(start));
  return segments;
}

std::string answer_suffix(const SymbolAnswer& answer) {
  if (auto* unsupported = std::get_if<SymbolUnsupported>(&answer))
    return fmt::format(" (unsupported: {})", unsupported->reason);
  if (auto* unknown = std::get_if<SymbolUnknown>(&answer))
    return fmt::format(" (unknown: {})", unknown->reason);
  return {};
}

}  // namespace brackwell
