#include "core/symbols/symbol_tables.h"

#include <algorithm>

#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace {

void append_location(LocationTable& table, std::string id, ResolvedLocation location) {
  auto it = table.find(id);
  if (it == table.end()) it = table.emplace(std::move(id), std::vector<ResolvedLocation>()).first;
  it->second.push_back(std::move(location));
}

// New ids move over as whole map nodes, without copying their keys; the
// lists of ids already present are extended.
void append_all(LocationTable& into, LocationTable&& from) {
  into.merge(from);
  for (auto& [id, locations] : from) {
    std::vector<ResolvedLocation>& list = into.find(id)->second;
    list.insert(list.end(), std::make_move_iterator(locations.begin()),
                std::make_move_iterator(locations.end()));
  }
}

// By file, then whole-file locations first, then start line; the sort is
// stable, so equal keys keep the order in which they were found.
bool location_before(const ResolvedLocation& a, const ResolvedLocation& b) {
  if (a.file != b.file) return a.file < b.file;
  if (a.span.has_value() != b.span.has_value()) return !a.span.has_value();
  return a.span && a.span->start_line < b.span->start_line;
}

void normalise(LocationTable& table) {
  for (auto& [id, locations] : table) {
    if (locations.size() < 2) continue;
    std::stable_sort(locations.begin(), locations.end(), location_before);
    locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
  }
}

int scope_reason_rank(std::string_view reason) {
  if (reason == kReasonNestingLimit) return 1;
  if (reason == kReasonParseError) return 2;
  return 3;
}

}  // namespace

void SymbolCollector::add_symbol(LocationTier tier, std::string id, ResolvedLocation location) {
  append_location(tier == LocationTier::Primary ? tables_.symbols : secondary_symbols_,
                  std::move(id), std::move(location));
}

void SymbolCollector::add_module(LocationTier tier, std::string id, ResolvedLocation location) {
  append_location(tier == LocationTier::Primary ? tables_.modules : secondary_modules_,
                  std::move(id), std::move(location));
}

void SymbolCollector::add_scope(std::string id) {
  tables_.scopes.insert(std::move(id));
}

void SymbolCollector::record_unsupported(std::string id, std::string_view reason) {
  tables_.unsupported.try_emplace(UnsupportedKey(SymbolNamespace::Symbol, std::move(id)), reason);
}

void SymbolCollector::record_scope_reason(std::string_view id, std::string_view reason) {
  auto it = tables_.scope_reasons.find(id);
  if (it == tables_.scope_reasons.end()) {
    tables_.scope_reasons.emplace(std::string(id), std::string(reason));
  } else if (scope_reason_rank(reason) < scope_reason_rank(it->second)) {
    it->second = reason;
  }
}

void SymbolCollector::absorb(SymbolCollector&& later) {
  append_all(tables_.symbols, std::move(later.tables_.symbols));
  append_all(tables_.modules, std::move(later.tables_.modules));
  append_all(secondary_symbols_, std::move(later.secondary_symbols_));
  append_all(secondary_modules_, std::move(later.secondary_modules_));
  tables_.unsupported.merge(later.tables_.unsupported);
  tables_.scopes.merge(later.tables_.scopes);
  for (const auto& [id, reason] : later.tables_.scope_reasons) record_scope_reason(id, reason);
}

SymbolTables SymbolCollector::finish() && {
  // Ids already in the primary tables keep their lists whole: merge leaves
  // those entries behind.
  tables_.symbols.merge(secondary_symbols_);
  tables_.modules.merge(secondary_modules_);
  normalise(tables_.symbols);
  normalise(tables_.modules);
  return std::move(tables_);
}

std::string compose_symbol_id(std::string_view head, std::span<const std::string> segments,
                              std::string_view name) {
  size_t size = head.size() + name.size() + 2;
  for (const std::string& segment : segments) size += segment.size() + 2;
  std::string id;
  id.reserve(size);
  id += head;
  for (const std::string& segment : segments) {
    id += "::";
    id += segment;
  }
  id += "::";
  id += name;
  return id;
}

std::vector<std::string> collect_module_segments(const std::filesystem::path& path) {
  return collect_path_components(path);
}

}  // namespace brackwell
