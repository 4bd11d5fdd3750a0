#include "core/symbols/typescript_symbols.h"

namespace brackwell {
namespace {

bool is_indexed_declaration(std::string_view kind) {
  return kind == "function_declaration" || kind == "class_declaration" ||
         kind == "interface_declaration" || kind == "type_alias_declaration" ||
         kind == "enum_declaration";
}

}  // namespace

void collect_typescript_file(SymbolCollector& collector, SyntaxParser& parser, Grammar grammar,
                             std::string_view text, std::string_view package_name,
                             std::span<const std::string> segments, const std::string& file) {
  std::optional<SyntaxTree> tree = parser.parse(grammar, text);
  if (!tree) return;
  for_each_named_child(tree->root(), [&](TSNode child) {
    TSNode declaration = child;
    if (node_kind(child) == "export_statement") {
      if (std::optional<TSNode> inner = child_by_field(child, "declaration")) declaration = *inner;
    }
    if (!is_indexed_declaration(node_kind(declaration))) return;
    std::string_view name = node_name(declaration, text);
    if (name.empty()) return;
    collector.add_symbol(LocationTier::Primary, compose_symbol_id(package_name, segments, name),
                         file, node_lines(declaration));
  });
}

}  // namespace brackwell
