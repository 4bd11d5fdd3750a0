// The near-miss header scan on arbitrary source text, whose first line lists
// the known spec ids: rows come in line order within the first 64 lines, a
// named spec is always a known one, and each reason keeps to its lines. The
// scan passes over lines (and whole texts) without "Spec:", so no line the
// header rule accepts may lack it.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/index/comment_headers.h"
#include "core/index/near_miss_headers.h"
#include "core/support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\n');
  SpecIdSet ids;
  for (std::string_view rest = input.substr(0, end); !rest.empty();) {
    std::string_view word = next_white_space_word(rest);
    if (!word.empty()) ids.emplace(word);
  }
  const std::string_view text = end == std::string_view::npos ? "" : input.substr(end + 1);
  for (std::string_view rest = text; !rest.empty();) {
    const size_t cut = rest.find('\n');
    std::string_view line = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (parse_spec_header_line(line) && line.find("Spec:") == std::string_view::npos) std::abort();
  }
  uint64_t previous = 0;
  size_t unknown = 0;
  for (const NearMissHeader& row : find_near_miss_headers("f.rs", text, ids)) {
    if (row.path != "f.rs" || row.line <= previous || row.line > kNearMissLastLine) std::abort();
    previous = row.line;
    if (row.spec_id && !ids.contains(*row.spec_id)) std::abort();
    switch (row.reason) {
      case NearMissReason::OutsideWindow:
        if (row.line <= kHeaderWindowLines || !row.spec_id) std::abort();
        break;
      case NearMissReason::UnknownSpec:
        if (row.line > kHeaderWindowLines || row.spec_id || ++unknown > 1) std::abort();
        break;
      case NearMissReason::DocCommentMarker:
        if (row.line > kHeaderWindowLines || unknown > 0) std::abort();
        break;
    }
  }
  return 0;
}
