/*
 * Reads a document from a path or standard input under a byte limit and words each refusal. Both
 * readers hand their result to settle_outside_read, which picks the error from the OutsideDocument
 * that outside_document usually fills in. The entry count check stands apart, for callers that
 * have already parsed the document.
 */
#include "core/support/request_bounds.h"

#include <unistd.h>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/text.h"

namespace brackwell {

CommandError document_too_large(std::string_view document, std::string_view source,
                                uint64_t max_bytes) {
  return CommandError::usage(
      fmt::format("{} is larger than {} bytes, the most {} may hold", source, max_bytes, document));
}

Result<void> check_entry_count(std::string_view document, std::string_view entries, size_t count,
                               size_t max) {
  // The bound is inclusive: a count equal to max passes.
  if (count <= max) return {};
  return fail(CommandError::usage(
      fmt::format("{} may hold at most {} {}; this one holds {}", document, max, entries, count)));
}

namespace {

// `within` holds an error for a failed read, false for too many bytes, true for a document that
// fits. UTF-8 is checked last, on a complete text only. A refusal does not clear out.
Result<void> settle_outside_read(const OutsideDocument& doc,
                                 const std::expected<bool, std::string>& within,
                                 const std::string& out) {
  if (!within) return fail(doc.io_error(within.error()));
  if (!*within) return fail(document_too_large(doc.document, doc.source, doc.max_bytes));
  if (doc.utf8 && !is_valid_utf8(out))
    return fail(doc.io_error("stream did not contain valid UTF-8"));
  return {};
}

}  // namespace

OutsideDocument outside_document(std::string_view document, std::string source,
                                 uint64_t max_bytes) {
  OutsideDocument doc{document, std::move(source), max_bytes, {}};
  // The lambda owns its "read {source}" text, so it stays valid when doc is moved or copied.
  // `document` is only a view, and its characters must outlive doc.
  doc.io_error = [read = "read " + doc.source](std::string_view reason) {
    return CommandError::io(fmt::format("{}: {}", read, reason));
  };
  return doc;
}

Result<void> read_outside_document(const std::filesystem::path& path, const OutsideDocument& doc,
                                   std::string& out) {
  return settle_outside_read(doc, read_bounded_input(path, doc.max_bytes, out), out);
}

Result<void> read_outside_stdin(const OutsideDocument& doc, std::string& out) {
  return settle_outside_read(doc, read_bounded_fd(STDIN_FILENO, doc.max_bytes, out), out);
}

}  // namespace brackwell
