#include "core/support/request_bounds.h"

#include <fmt/format.h>

namespace brackwell {

CommandError document_too_large(std::string_view document, std::string_view source,
                                uint64_t max_bytes) {
  return CommandError::usage(
      fmt::format("{} is larger than {} bytes, the most {} may hold", source, max_bytes, document));
}

Result<void> check_entry_count(std::string_view document, std::string_view entries, size_t count,
                               size_t max) {
  if (count <= max) return {};
  return fail(CommandError::usage(
      fmt::format("{} may hold at most {} {}; this one holds {}", document, max, entries, count)));
}

}  // namespace brackwell
