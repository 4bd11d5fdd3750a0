#pragma once
// The frame in which a TOML document's problems are shown: the position, the
// offending source line, carets under the offending key or value, and the
// message. Every line ends in "\n".

#include <string>
#include <string_view>

#include "core/support/value.h"

namespace brackwell {

// `start` and `end` are the first and last character at fault; carets run
// from `start` to `end` when both lie on one line, else to the end of the
// line, and are at least one and never beyond the end of the line.
std::string render_toml_diagnostic(std::string_view text, Mark start, Mark end,
                                   std::string_view message);

}  // namespace brackwell
