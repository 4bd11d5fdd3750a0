#pragma once
// How many sections of a markdown body carry each anchor.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/section_lists.h"

namespace brackwell {

using HeadingCounts = std::map<std::string, size_t, std::less<>>;

HeadingCounts count_heading_anchors(std::string_view body);
// The same from the body's heading titles, in the order found.
HeadingCounts count_title_anchors(const HeadingList& titles);

// A check asks after a few anchors only: each key of `named` counts the
// sections that carry it, from what it holds, and nothing else is kept.
using NamedAnchorCounts = std::map<std::string_view, size_t, std::less<>>;
void count_named_anchors(std::string_view body, NamedAnchorCounts& named);
void count_named_title_anchors(const HeadingList& titles, NamedAnchorCounts& named);

}  // namespace brackwell
