#pragma once
// How many sections of a markdown body carry each anchor.

#include <map>
#include <string>
#include <string_view>

namespace brackwell {

using HeadingCounts = std::map<std::string, size_t, std::less<>>;

HeadingCounts count_heading_anchors(std::string_view body);

}  // namespace brackwell
