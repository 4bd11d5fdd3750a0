#pragma once
// The projections that cut a part out of a file already read whole: a
// spec's body, one of its sections, an obligation's declaration block in its
// frontmatter, and a symbol's text, signature, body or documentation. What a
// cut cannot find is an omission.

#include <string_view>

#include "core/content/content_resolution.h"
#include "core/records/location.h"
#include "core/refs/content_selector.h"

namespace brackwell {

// Each takes the whole file as read_selected_path returned it.
ContentResolution cut_spec_body(const LocatedContent& spec);
ContentResolution select_spec_section(const LocatedContent& file, std::string_view anchor);
ContentResolution find_obligation_declaration(const LocatedContent& spec,
                                              std::string_view obligation_id);
// `symbol` is the symbol's line span in the file.
ContentResolution cut_symbol_projection(const LocatedContent& file, const LineSpan& symbol,
                                        Projection projection);

}  // namespace brackwell
