// The SVG `dot` writes, made the page's: whatever the bytes and the
// tooltip, the tooltip goes in escaped (no markup character or quote is
// added or lost), no placeholder that was filled is left, and the group ids
// are gone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "report/svg_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The tooltip, then the SVG, split at the first NUL.
  size_t split = input.find('\0');
  std::string_view tooltip = split == std::string_view::npos ? "" : input.substr(0, split);
  std::string_view svg = split == std::string_view::npos ? input : input.substr(split + 1);
  const std::vector<std::string> tooltips = {std::string(tooltip), "<\"&'>"};

  std::string stripped = brackwell::report::strip_svg_prolog(svg);
  if (stripped.find("<!--") != std::string::npos && stripped.find("-->") == std::string::npos)
    std::abort();
  std::string bare = brackwell::report::without_group_ids(svg);
  if (bare.find("<g id=\"") != std::string::npos &&
      bare.find('"', bare.find("<g id=\"") + 7) != std::string::npos)
    std::abort();
  std::string filled = brackwell::report::fill_tooltips(svg, tooltips);
  for (char c : {'<', '>', '"'})
    if (std::count(filled.begin(), filled.end(), c) != std::count(svg.begin(), svg.end(), c))
      std::abort();
  for (std::string_view placeholder : {"xlink:title=\"@t0@\"", "xlink:title=\"@t1@\""})
    if (filled.find(placeholder) != std::string::npos) std::abort();
  return 0;
}
