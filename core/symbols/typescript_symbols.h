#pragma once
// The top-level declarations of a TypeScript or TSX file: functions,
// classes, interfaces, type aliases and enums, exported or not.

#include <span>
#include <string>
#include <string_view>

#include "core/symbols/symbol_tables.h"
#include "core/symbols/syntax_tree.h"

namespace brackwell {

// Parses the text (byte-order mark already removed) and adds each
// declaration as package::segments::name. A text that gives no tree adds
// nothing; syntax errors are not looked at.
void collect_typescript_file(SymbolCollector& collector, SyntaxParser& parser, Grammar grammar,
                             std::string_view text, std::string_view package_name,
                             std::span<const std::string> segments, const std::string& file);

}  // namespace brackwell
