#pragma once
// Owning handles over the tree-sitter C API, and the few node reads that
// symbol extraction and span location share.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/records/location.h"

namespace brackwell {

enum class Grammar : uint8_t { Rust, TypeScript, Tsx };

// "rs" selects Rust, "ts" TypeScript and "tsx" TSX (the TypeScript grammar
// loses declarations inside JSX); any other extension has no grammar.
std::optional<Grammar> grammar_for_extension(std::string_view extension);

class SyntaxTree {
 public:
  explicit SyntaxTree(TSTree* tree) : tree_(tree) {}
  TSNode root() const { return ts_tree_root_node(tree_.get()); }

 private:
  struct Delete {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
  };
  std::unique_ptr<TSTree, Delete> tree_;
};

// One parser per thread; it may parse any number of texts in turn.
class SyntaxParser {
 public:
  SyntaxParser() : parser_(ts_parser_new()) {}
  // The whole text at once, no previous tree. None when the grammar cannot be
  // selected, the parser gives no tree, or the text is too long for
  // tree-sitter's 32-bit offsets.
  std::optional<SyntaxTree> parse(Grammar grammar, std::string_view text);

 private:
  struct Delete {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
  };
  std::unique_ptr<TSParser, Delete> parser_;
};

// A cursor over the children of one node: it walks sibling to sibling in
// constant time, where indexed child access rescans from the first child.
class TreeCursor {
 public:
  explicit TreeCursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;
  TreeCursor(TreeCursor&& other) noexcept : cursor_(ts_tree_cursor_copy(&other.cursor_)) {}
  ~TreeCursor() { ts_tree_cursor_delete(&cursor_); }

  TSNode node() const { return ts_tree_cursor_current_node(&cursor_); }
  bool first_child() { return ts_tree_cursor_goto_first_child(&cursor_); }
  bool next_sibling() { return ts_tree_cursor_goto_next_sibling(&cursor_); }
  bool parent() { return ts_tree_cursor_goto_parent(&cursor_); }

 private:
  TSTreeCursor cursor_;
};

// Calls `visit` with every named child of the node, in order.
template <class Visit>
void for_each_named_child(TSNode node, Visit&& visit) {
  TreeCursor cursor(node);
  if (!cursor.first_child()) return;
  do {
    TSNode child = cursor.node();
    if (ts_node_is_named(child)) visit(child);
  } while (cursor.next_sibling());
}

inline std::string_view node_kind(TSNode node) {
  return ts_node_type(node);
}

// The child in the field; none when there is no such child.
std::optional<TSNode> child_by_field(TSNode node, std::string_view field);

// The source bytes the node spans; the empty text when they are not UTF-8.
std::string_view node_text(TSNode node, std::string_view source);

// The text of the child in the field "name"; empty when there is none.
std::string_view node_name(TSNode node, std::string_view source);

// The node's first and last lines, 1-based.
LineSpan node_lines(TSNode node);

}  // namespace brackwell
