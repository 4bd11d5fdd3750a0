/*
 * Fetches the raw bytes of one scope argument, from stdin or a file, under the same size bound
 * either way; nothing is parsed here, and only the label and the stdin error wording depend on the
 * source.
 */
#include "core/gates/scope_inputs.h"

#include <filesystem>

#include <fmt/format.h>

#include "core/gates/scope_request.h"
#include "core/support/request_bounds.h"

namespace brackwell {

Result<std::string> read_scope_inputs(std::string_view argument, bool& stdin_taken) {
  std::string text;
  if (argument == "-") {
    if (stdin_taken)
      return fail(CommandError::usage("only one of the two scope arguments may read stdin ('-')"));
    // Set before the read, so a later '-' is refused even when this read fails.
    stdin_taken = true;
    OutsideDocument doc =
        outside_document(kScopeDocument, "scope on stdin", kMaxScopeDocumentBytes);
    doc.io_error = [](std::string_view reason) {
      return CommandError::io(fmt::format("read scope from stdin: {}", reason));
    };
    if (auto read = read_outside_stdin(doc, text); !read) return fail(std::move(read.error()));
    return text;
  }
  const OutsideDocument doc =
      outside_document(kScopeDocument, fmt::format("scope {}", argument), kMaxScopeDocumentBytes);
  if (auto read = read_outside_document(std::filesystem::path(argument), doc, text); !read)
    return fail(std::move(read.error()));
  return text;
}

}  // namespace brackwell
