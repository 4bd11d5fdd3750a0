#include "core/symbols/syntax_tree.h"

#include <limits>

#include "core/support/ts_languages.h"
#include "core/support/utf8.h"

namespace brackwell {

std::optional<Grammar> grammar_for_extension(std::string_view extension) {
  if (extension == "rs") return Grammar::Rust;
  if (extension == "ts") return Grammar::TypeScript;
  if (extension == "tsx") return Grammar::Tsx;
  return std::nullopt;
}

std::optional<SyntaxTree> SyntaxParser::parse(Grammar grammar, std::string_view text) {
  const TSLanguage* language = grammar == Grammar::Rust         ? tree_sitter_rust()
                               : grammar == Grammar::TypeScript ? tree_sitter_typescript()
                                                                : tree_sitter_tsx();
  if (!parser_ || text.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (!ts_parser_set_language(parser_.get(), language)) return std::nullopt;
  TSTree* tree = ts_parser_parse_string(parser_.get(), nullptr, text.data(),
                                        static_cast<uint32_t>(text.size()));
  if (tree == nullptr) return std::nullopt;
  return SyntaxTree(tree);
}

std::optional<TSNode> child_by_field(TSNode node, std::string_view field) {
  TSNode child =
      ts_node_child_by_field_name(node, field.data(), static_cast<uint32_t>(field.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

std::string_view node_text(TSNode node, std::string_view source) {
  uint32_t start = ts_node_start_byte(node);
  uint32_t end = ts_node_end_byte(node);
  if (start > end || end > source.size()) return {};
  std::string_view text = source.substr(start, end - start);
  return is_valid_utf8(text) ? text : std::string_view();
}

std::string_view node_name(TSNode node, std::string_view source) {
  std::optional<TSNode> name = child_by_field(node, "name");
  return name ? node_text(*name, source) : std::string_view();
}

LineSpan node_lines(TSNode node) {
  return LineSpan{uint64_t{ts_node_start_point(node).row} + 1,
                  uint64_t{ts_node_end_point(node).row} + 1};
}

}  // namespace brackwell
