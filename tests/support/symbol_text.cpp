/*
 * Builds symbol tables from a single source text and flattens tables into lines that a test can
 * compare as a list. Both builders take the same path: a new collector and parser, one collecting
 * call under a fixed package name, then finish(). Nothing is shared between calls, so one test's
 * symbols cannot show up in another's tables.
 */
#include "tests/support/symbol_text.h"

#include <fmt/format.h>

#include "core/symbols/rust_items.h"
#include "core/symbols/typescript_symbols.h"

namespace brackwell::testing {
namespace {

void describe_locations(std::vector<std::string>& out, std::string_view table,
                        const LocationTable& locations) {
  for (const auto& [id, list] : locations) {
    // An id with several locations gives one line for each, so a duplicate definition stays
    // visible.
    for (const TableLocation& location : list) {
      if (location.span) {
        out.push_back(fmt::format("{} {} @ {}:{}-{}", table, id, location.file,
                                  location.span->start_line, location.span->end_line));
      } else {
        out.push_back(fmt::format("{} {} @ {}", table, id, location.file));
      }
    }
  }
}

}  // namespace

std::vector<std::string> describe_symbol_tables(const SymbolTables& tables) {
  std::vector<std::string> out;
  describe_locations(out, "symbol", tables.symbols);
  describe_locations(out, "module", tables.modules);
  describe_locations(out, "included-symbol", tables.included_symbols);
  describe_locations(out, "included-module", tables.included_modules);
  for (const auto& [id, reason] : tables.unsupported)
    out.push_back(fmt::format("unsupported {} {}", id, reason));
  for (std::string_view scope : tables.scopes) out.push_back(fmt::format("scope {}", scope));
  for (const auto& [id, reason] : tables.scope_reasons)
    out.push_back(fmt::format("reason {} {}", id, reason));
  return out;
}

SymbolTables rust_file_tables(std::string_view text, const std::vector<std::string>& segments,
                              const std::string& file) {
  SymbolCollector collector;
  SyntaxParser parser;
  collect_rust_file(collector, parser, text, "my_crate", segments, file);
  // finish() is called on an rvalue, so the collector is spent and must not be used again.
  return std::move(collector).finish();
}

SymbolTables typescript_file_tables(std::string_view text, Grammar grammar,
                                    const std::vector<std::string>& segments,
                                    const std::string& file) {
  SymbolCollector collector;
  SyntaxParser parser;
  collect_typescript_file(collector, parser, grammar, text, "web-ui", segments, file);
  return std::move(collector).finish();
}

}  // namespace brackwell::testing
