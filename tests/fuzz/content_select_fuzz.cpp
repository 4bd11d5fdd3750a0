// Content requests and continuation tokens. The input is a request document,
// optionally followed by a NUL byte and a token text. A request that reads is
// selected over a small fixed tree with a committed registry: whatever it
// asks, and whatever continuation it carries (only ever an ordering bound),
// every item served is a file of that tree and the page keeps its budgets,
// items above the byte budget included (at most maxItems of them a page);
// following the continuations serves or omits each item once. One selector
// more than the bound refuses the request before anything is resolved. A
// token that decodes re-encodes to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/content/selection.h"
#include "tests/fuzz/content_fuzz_tree.h"

namespace {

using namespace brackwell;
using namespace brackwell::fuzzing;

const SnapshotRef kSnapshot{"fuzz", std::string(40, 'a'), std::string(40, 'b'),
                            DirtyState::CleanExport};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ContentFuzzTree tree;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  if (nul != std::string_view::npos) check_continuation_token(input.substr(nul + 1));
  ReadResult<ContentRequest> request = read_content_request(input.substr(0, nul));
  if (!request) return 0;
  // Keep the work of one input small: the tree is tiny, the selectors few.
  if (request->selectors.size() > 16) request->selectors.resize(16);
  if (!request->selectors.empty()) {
    ContentRequest crowded = *request;
    crowded.selectors.assign(kMaxContentSelectors + 1, request->selectors.front());
    auto refused = select_content(tree.config, tree.root, crowded, kSnapshot);
    if (refused || refused.error().kind() != ErrorKind::Usage) std::abort();
  }
  std::set<std::string> seen;
  std::optional<uint64_t> last_ordinal;
  for (int page = 0; page < 64; ++page) {
    auto selection = select_content(tree.config, tree.root, *request, kSnapshot);
    if (!selection) return 0;
    uint64_t bytes = 0;
    for (const ContentItem& item : selection->items) {
      if (!tree.files_in_tree.contains(item.path)) std::abort();
      bytes += item.content.size();
      if (!seen.insert(item.identity + "\n" +
                       std::string(projection_name(item.requested_projection)))
               .second)
        std::abort();
    }
    if (bytes > request->max_bytes || selection->items.size() > request->max_items) std::abort();
    uint64_t over_budget = 0;
    for (const ContentOmission& omission : selection->omissions) {
      if (omission.reason != ContentOmissionReason::ItemExceedsByteBudget) continue;
      ++over_budget;
      if (!seen.insert(omission.identity + "\n" +
                       std::string(projection_name(omission.requested_projection)))
               .second)
        std::abort();
    }
    if (over_budget > request->max_items) std::abort();
    if (selection->continuation && selection->items.empty() && selection->omissions.empty())
      std::abort();
    if (!selection->continuation) break;
    if (last_ordinal && selection->continuation->next_ordinal <= *last_ordinal) std::abort();
    last_ordinal = selection->continuation->next_ordinal;
    request->continuation = selection->continuation;
  }
  return 0;
}
