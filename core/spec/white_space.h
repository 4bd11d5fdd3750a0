#pragma once
// Trimming by the Unicode White_Space property over UTF-8 text, for the
// section scanners until the shared text helpers take over.

#include <cstddef>
#include <string_view>

namespace brackwell::spec_text {

// The byte length of the White_Space character that begins `text`, or 0.
size_t white_space_prefix_length(std::string_view text);
// The byte length of the White_Space character that ends `text`, or 0.
size_t white_space_suffix_length(std::string_view text);

std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);

}  // namespace brackwell::spec_text
