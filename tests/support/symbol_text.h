#pragma once
// Symbol tables as lines of text, so that a test can state a whole table in
// a few readable lines, and tables built from one source text.

#include <string>
#include <string_view>
#include <vector>

#include "core/symbols/symbol_tables.h"
#include "core/symbols/syntax_tree.h"

namespace brackwell::testing {

// "symbol ID @ FILE:START-END" (or "@ FILE" without a span), "module ...",
// "unsupported ID REASON", "scope ID" and "reason ID REASON", table by table
// in the tables' own order.
std::vector<std::string> describe_symbol_tables(const SymbolTables& tables);

// The tables of one Rust file of crate my_crate (src/lib.rs unless given).
SymbolTables rust_file_tables(std::string_view text, const std::vector<std::string>& segments = {},
                              const std::string& file = "src/lib.rs");

// The tables of one TypeScript or TSX file of package web-ui.
SymbolTables typescript_file_tables(std::string_view text, Grammar grammar = Grammar::TypeScript,
                                    const std::vector<std::string>& segments = {"src"},
                                    const std::string& file = "src/a.ts");

}  // namespace brackwell::testing
