#pragma once
// The grammars compiled from the tree-sitter packages; their headers declare
// nothing we can include, so the entry points are declared here.

#include <tree_sitter/api.h>

extern "C" {
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
}
