#pragma once
// The signature and body lines of the declaration that starts on a known
// line, measured by parsing the file again.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/records/location.h"
#include "core/symbols/syntax_tree.h"

namespace brackwell {

struct SymbolSpans {
  std::optional<LineSpan> signature;  // none: the body starts on the first line
  std::optional<LineSpan> body;       // none: the body fits on one line
  bool operator==(const SymbolSpans&) const = default;
};

// `extension` selects the grammar ("rs", "ts", "tsx"); `start_line` is
// 1-based. None when there is no grammar or tree, no declaration starts on
// the line, or the declaration has no body. The text is parsed as given.
std::optional<SymbolSpans> locate_symbol_spans(std::string_view text, std::string_view extension,
                                               uint64_t start_line);

// The first declaration, depth first in child order, that starts on the
// 0-based row, searched below the node through the children that span the
// row. Iterative: the depth of the input bounds only the heap.
std::optional<TSNode> find_symbol_node(TSNode node, uint32_t row);

}  // namespace brackwell
