#pragma once
// The ordinal a spec file's title heading names ("# 049: Compile one spec").

#include <optional>
#include <string>
#include <string_view>

namespace brackwell {

// True when the id opens with exactly three ASCII digits.
bool has_three_digit_ordinal(std::string_view id);

// The three digits of the first body line of the form "#{1,6} DDD:", or
// nothing. The body is markdown_after_frontmatter's (none when the block
// never closes). Fences are not recognised.
std::optional<std::string> find_title_heading_ordinal(std::string_view text);

}  // namespace brackwell
