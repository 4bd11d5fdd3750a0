#include "core/symbols/typescript_symbols.h"

#include <algorithm>
#include <vector>

namespace brackwell {
namespace {

bool is_indexed_declaration(std::string_view kind) {
  return kind == "function_declaration" || kind == "class_declaration" ||
         kind == "interface_declaration" || kind == "type_alias_declaration" ||
         kind == "enum_declaration";
}

// Declarations that add to a same-named symbol without being indexed on
// their own: an overload signature, a namespace, an abstract class. The
// compiler merges them into one entity with what they share a name with.
bool is_merge_partner(std::string_view kind) {
  return kind == "function_signature" || kind == "internal_module" || kind == "module" ||
         kind == "abstract_class_declaration";
}

// The declaration a top-level statement stands for: the inside of an export
// or of an ambient `declare`, and a namespace that the grammar reads as an
// expression statement.
TSNode top_level_declaration(TSNode child, bool& ambient) {
  ambient = false;
  std::string_view kind = node_kind(child);
  if (kind == "export_statement") {
    std::optional<TSNode> inner = child_by_field(child, "declaration");
    if (!inner) return child;
    child = *inner;
    kind = node_kind(child);
  }
  if (kind == "ambient_declaration" || kind == "expression_statement") {
    TSNode first = ts_node_named_child(child, 0);
    if (ts_node_is_null(first)) return child;
    ambient = kind == "ambient_declaration";
    return first;
  }
  return child;
}

struct TypeScriptDeclaration {
  std::string_view name;
  LineSpan lines;
  bool indexed;
};

}  // namespace

void collect_typescript_file(SymbolCollector& collector, SyntaxParser& parser, Grammar grammar,
                             std::string_view text, std::string_view package_name,
                             std::span<const std::string> segments, const std::string& file) {
  std::optional<SyntaxTree> tree = parser.parse(grammar, text);
  if (!tree) return;
  std::vector<TypeScriptDeclaration> declarations;
  for_each_named_child(tree->root(), [&](TSNode child) {
    bool ambient = false;
    TSNode declaration = top_level_declaration(child, ambient);
    std::string_view kind = node_kind(declaration);
    // An ambient declaration is indexed by nothing; it only merges.
    const bool indexed = !ambient && is_indexed_declaration(kind);
    if (!indexed && !is_merge_partner(kind) && !is_indexed_declaration(kind)) return;
    std::string_view name = node_name(declaration, text);
    // `namespace Outer.Inner` merges into Outer.
    if (kind == "internal_module") name = name.substr(0, name.find('.'));
    if (name.empty()) return;
    declarations.push_back({name, node_lines(declaration), indexed});
  });
  // A merge partner belongs to the symbol only when the file indexes a
  // declaration of that name; alone it stays unindexed as before.
  std::vector<std::string_view> indexed_names;
  for (const TypeScriptDeclaration& declaration : declarations)
    if (declaration.indexed) indexed_names.push_back(declaration.name);
  std::sort(indexed_names.begin(), indexed_names.end());
  for (const TypeScriptDeclaration& declaration : declarations) {
    if (!declaration.indexed &&
        !std::binary_search(indexed_names.begin(), indexed_names.end(), declaration.name))
      continue;
    collector.add_symbol(LocationTier::Primary,
                         compose_symbol_id(package_name, segments, declaration.name), file,
                         declaration.lines);
  }
}

}  // namespace brackwell
