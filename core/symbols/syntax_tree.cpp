/*
 * Parses source text with tree-sitter and reads fields, text and line ranges off the resulting
 * nodes. A caller picks a Grammar from the file extension, parses, then walks down from the tree's
 * root. Nodes carry byte offsets rather than text, so the text reads need the same source that was
 * parsed, and the SyntaxTree must outlive its nodes. Failure shows as nullopt or an empty view.
 */
#include "core/symbols/syntax_tree.h"

#include <limits>
#include <string>
#include <vector>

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
  // The size test has to precede the cast to uint32_t below, which would silently cut a longer
  // length short.
  if (!parser_ || text.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  if (!ts_parser_set_language(parser_.get(), language)) return std::nullopt;
  TSTree* tree = ts_parser_parse_string(parser_.get(), nullptr, text.data(),
                                        static_cast<uint32_t>(text.size()));
  if (tree == nullptr) return std::nullopt;
  return SyntaxTree(tree);
}

namespace {

// Looking a field up by name scans the grammar's field names every time;
// the few fields extraction asks for are looked up once per thread.
TSFieldId field_id(const TSLanguage* language, std::string_view field) {
  struct Known {
    const TSLanguage* language;
    std::string field;
    TSFieldId id;
  };
  // Being per thread, the cache needs no lock. An id of 0 is stored too, so an unknown field is
  // also looked up once per language.
  thread_local std::vector<Known> known;
  for (const Known& entry : known)
    if (entry.language == language && entry.field == field) return entry.id;
  TSFieldId id =
      ts_language_field_id_for_name(language, field.data(), static_cast<uint32_t>(field.size()));
  known.push_back({language, std::string(field), id});
  return id;
}

}  // namespace

std::optional<TSNode> child_by_field(TSNode node, std::string_view field) {
  TSFieldId id = field_id(ts_node_language(node), field);
  // Id 0 means the grammar has no such field; the null test below covers a node that lacks the
  // child.
  if (id == 0) return std::nullopt;
  TSNode child = ts_node_child_by_field_id(node, id);
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

std::string_view node_text(TSNode node, std::string_view source) {
  uint32_t start = ts_node_start_byte(node);
  uint32_t end = ts_node_end_byte(node);
  // Guards against offsets that do not fit this source: substr throws on a start past the end and
  // shortens an overlong range.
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
