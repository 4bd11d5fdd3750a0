#pragma once
// The items of a Rust file, read from its syntax tree alone: no macro is
// expanded and no name is resolved across files.

#include <string>
#include <string_view>
#include <vector>

#include "core/symbols/symbol_tables.h"
#include "core/symbols/syntax_tree.h"

namespace brackwell {

// Inline modules, traits and impl blocks this deep are not read.
inline constexpr unsigned kMaxModuleDepth = 32;
// Levels below a function searched for nested items, nested functions included.
inline constexpr unsigned kMaxNestedLevel = 256;
// Levels of a use tree followed.
inline constexpr unsigned kMaxUseDepth = 64;

// One file: its module entry and scope (kept even when the text gives no
// tree), then its items. The text has its byte-order mark removed already.
void collect_rust_file(SymbolCollector& collector, SyntaxParser& parser, std::string_view text,
                       std::string_view crate_name, std::vector<std::string> segments,
                       const std::string& file);

}  // namespace brackwell
