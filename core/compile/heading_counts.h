#pragma once
// How many sections of a markdown body carry each anchor.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

using HeadingCounts = std::map<std::string, size_t, std::less<>>;

HeadingCounts count_heading_anchors(std::string_view body);
// The same from the body's heading titles, in the order found.
HeadingCounts count_title_anchors(const std::vector<std::string>& titles);

}  // namespace brackwell
