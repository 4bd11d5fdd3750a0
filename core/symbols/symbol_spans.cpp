/*
 * Parses the text, walks the tree to the declaration starting on the wanted row, and divides its
 * lines at the start of its body field. The nodes are used only while the local tree is alive; the
 * result holds plain line numbers.
 */
#include "core/symbols/symbol_spans.h"

#include <limits>
#include <vector>

namespace brackwell {
namespace {

// A kind left out here, such as impl_item, is never an answer itself, but the search still goes
// down into it when it spans the row.
bool is_declaration_kind(std::string_view kind) {
  static constexpr std::string_view kinds[] = {"mod_item",
                                               "function_item",
                                               "struct_item",
                                               "enum_item",
                                               "union_item",
                                               "trait_item",
                                               "type_item",
                                               "const_item",
                                               "static_item",
                                               "function_declaration",
                                               "class_declaration",
                                               "interface_declaration",
                                               "type_alias_declaration",
                                               "enum_declaration"};
  for (std::string_view k : kinds)
    if (kind == k) return true;
  return false;
}

}  // namespace

std::optional<TSNode> find_symbol_node(TSNode node, uint32_t row) {
  // One cursor per open level, each standing on the next child to visit.
  std::vector<TreeCursor> stack;
  stack.emplace_back(node);
  if (!stack.back().first_child()) return std::nullopt;
  while (!stack.empty()) {
    TreeCursor& cursor = stack.back();
    TSNode child = cursor.node();
    std::optional<TSNode> descend;
    if (ts_node_is_named(child)) {
      TSNode candidate = child;
      if (node_kind(child) == "export_statement") {
        // The declaration stands in for its export wrapper, so its own first row is compared and
        // its node, which has the body, is returned.
        if (std::optional<TSNode> declaration = child_by_field(child, "declaration"))
          candidate = *declaration;
      }
      uint32_t start = ts_node_start_point(candidate).row;
      if (start == row && is_declaration_kind(node_kind(candidate))) return candidate;
      if (start <= row && ts_node_end_point(candidate).row >= row) descend = candidate;
    }
    // Advance or pop before pushing: the push may reallocate the stack and leave the cursor
    // reference dangling, and the new level has to end up on top.
    if (!cursor.next_sibling()) stack.pop_back();
    if (descend) {
      TreeCursor below(*descend);
      if (below.first_child()) stack.push_back(std::move(below));
    }
  }
  return std::nullopt;
}

std::optional<SymbolSpans> locate_symbol_spans(std::string_view text, std::string_view extension,
                                               uint64_t start_line) {
  std::optional<Grammar> grammar = grammar_for_extension(extension);
  if (!grammar || start_line == 0 || start_line - 1 > std::numeric_limits<uint32_t>::max())
    return std::nullopt;
  SyntaxParser parser;
  std::optional<SyntaxTree> tree = parser.parse(*grammar, text);
  if (!tree) return std::nullopt;
  std::optional<TSNode> node =
      find_symbol_node(tree->root(), static_cast<uint32_t>(start_line - 1));
  if (!node) return std::nullopt;
  std::optional<TSNode> body = child_by_field(*node, "body");
  if (!body) return std::nullopt;
  const uint64_t declaration = node_lines(*node).start_line;
  const LineSpan body_lines = node_lines(*body);
  SymbolSpans spans;
  if (body_lines.start_line > declaration)
    spans.signature = LineSpan{declaration, body_lines.start_line - 1};
  if (body_lines.end_line > body_lines.start_line) spans.body = body_lines;
  return spans;
}

}  // namespace brackwell
