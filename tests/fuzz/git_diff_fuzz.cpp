// The -U0 diff reader on arbitrary text: it never fails, and what it returns
// is a change set (paths sorted and unique, ranges of both sides 1-based
// and ordered, and what each hunk wrote a start of its new-side range).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/git/change_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ChangeSet changes = parse_unified_diff_files(text);
  for (size_t i = 0; i < changes.size(); ++i) {
    if (i > 0 && !(changes[i - 1].path < changes[i].path)) std::abort();
    for (auto [first, last] : changes[i].lines)
      if (first == 0 || last < first) std::abort();
    for (auto [first, last] : changes[i].old_lines)
      if (first == 0 || last < first) std::abort();
    const auto& written = changes[i].written;
    if (written.size() != changes[i].lines.size()) std::abort();
    for (size_t h = 0; h < written.size(); ++h)
      if (written[h].first != changes[i].lines[h].first || written[h].second < written[h].first ||
          written[h].second > changes[i].lines[h].second)
        std::abort();
  }
  // Merging a listing keeps the order and adds each path once.
  std::vector<NameStatusEntry> entries;
  for (size_t i = 0; i + 1 < text.size() && entries.size() < 8; i += 7)
    entries.push_back({text.substr(i, 1) == "D" ? "D" : "M", std::string(text.substr(i, 3))});
  size_t before = changes.size();
  merge_name_status(changes, entries);
  if (changes.size() < before) std::abort();
  for (size_t i = 1; i < changes.size(); ++i)
    if (!(changes[i - 1].path < changes[i].path)) std::abort();
  parse_diff_header_path(text);
  return 0;
}
