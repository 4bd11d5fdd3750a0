/*
 * Answers a content request: the request document is read under a byte limit, parsed and checked
 * for its counts, then applied to a snapshot bound at the given revision. A failing step returns
 * its error at once, and the selection is printed only when the finished document has been
 * accepted.
 */
#include <fmt/format.h>

#include "cli/runners.h"
#include "core/content/selection.h"
#include "core/content/snapshot_binding.h"
#include "core/support/read_document.h"
#include "core/support/request_bounds.h"
#include "core/support/stdout.h"

namespace brackwell {

RunResult run_content_select(const std::filesystem::path& root, const ContentVerb::Select& select) {
  std::string text;
  const OutsideDocument request_document =
      outside_document(kContentRequestDocument, "content request " + select.request.string(),
                       kMaxContentRequestBytes);
  if (auto read = read_outside_document(select.request, request_document, text); !read)
    return fail(std::move(read.error()));
  ReadResult<ContentRequest> request = read_content_request(text);
  if (!request) return fail(invalid_content_request(request.error()));
  if (auto counted = check_content_request_counts(*request); !counted)
    return fail(std::move(counted.error()));
  auto snapshot = bind_clean_snapshot(root, select.repository, select.revision);
  if (!snapshot) return fail(std::move(snapshot.error()));
  auto selection = select_content(snapshot->config, snapshot->root, *request, snapshot->identity());
  // Selection works on snapshot->root, so its errors pass through in_repository_terms before the
  // caller sees them.
  if (!selection) return fail(snapshot->in_repository_terms(selection.error()));
  auto document = read_document_envelope(write_content_selection(*selection));
  if (!document) return fail(std::move(document.error()));
  print_flush_text(*document);
  return 0;
}

}  // namespace brackwell
