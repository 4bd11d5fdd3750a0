// The near-miss header scan on arbitrary source text, whose first line lists
// the known spec ids: rows come in line order within the first 64 lines, a
// named spec is always a known one, and each reason keeps to its lines.

#include <cstdint>
#include <cstdlib>
#include <string_view>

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
