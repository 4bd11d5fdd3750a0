#include <fmt/format.h>

#include "cli/runners.h"
#include "core/content/selection.h"
#include "core/content/snapshot_binding.h"
#include "core/support/file_text.h"
#include "core/support/read_document.h"
#include "core/support/request_bounds.h"
#include "core/support/stdout.h"

namespace brackwell {

RunResult run_content_select(const std::filesystem::path& root, const ContentVerb::Select& select) {
  auto text = read_utf8_file_text_within(select.request, kMaxContentRequestBytes);
  if (!text) {
    return fail(CommandError::io(
        fmt::format("read content request {}: {}", select.request.string(), text.error())));
  }
  if (!text->text) {
    return fail(document_too_large(kContentRequestDocument,
                                   "content request " + select.request.string(),
                                   kMaxContentRequestBytes));
  }
  ReadResult<ContentRequest> request = read_content_request(*text->text);
  if (!request) return fail(invalid_content_request(request.error()));
  auto snapshot = bind_clean_snapshot(root, select.repository, select.revision);
  if (!snapshot) return fail(std::move(snapshot.error()));
  auto selection = select_content(snapshot->config, snapshot->root, *request, snapshot->identity());
  if (!selection) return fail(snapshot->in_repository_terms(selection.error()));
  auto document = read_document_envelope(write_content_selection(*selection));
  if (!document) return fail(std::move(document.error()));
  print_flush_text(*document);
  return 0;
}

}  // namespace brackwell
