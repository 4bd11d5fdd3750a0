/*
 * Parses one small, valid source with each of the Rust, TypeScript and TSX grammars and expects a
 * tree without errors.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "core/support/ts_languages.h"

namespace {

// Guards the ABI between the runtime and the three grammars.
void expect_clean_parse(const TSLanguage* language, const char* source) {
  TSParser* parser = ts_parser_new();
  ASSERT_TRUE(ts_parser_set_language(parser, language));
  TSTree* tree = ts_parser_parse_string(parser, nullptr, source, std::strlen(source));
  ASSERT_NE(tree, nullptr);
  // Tree-sitter recovers from bad syntax and still returns a tree, so a non-null tree alone does
  // not show that the source was understood.
  EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree))) << source;
  ts_tree_delete(tree);
  ts_parser_delete(parser);
}

TEST(TreeSitter, GrammarsLoadAndParse) {
  expect_clean_parse(tree_sitter_rust(), "pub fn answer() -> u32 { 42 }");
  expect_clean_parse(tree_sitter_typescript(), "export function answer(): number { return 42; }");
  expect_clean_parse(tree_sitter_tsx(), "export const A = () => <div>{1}</div>;");
}

}  // namespace
