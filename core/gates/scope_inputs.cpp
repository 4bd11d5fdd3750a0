#include "core/gates/scope_inputs.h"

#include <filesystem>

#include <fmt/format.h>

#include "core/gates/scope_request.h"
#include "core/support/file_text.h"
#include "core/support/request_bounds.h"

namespace brackwell {

Result<std::string> read_scope_inputs(std::string_view argument, bool& stdin_taken) {
  if (argument == "-") {
    if (stdin_taken)
      return fail(CommandError::usage("only one of the two scope arguments may read stdin ('-')"));
    stdin_taken = true;
    auto text = read_utf8_stdin_within(kMaxScopeDocumentBytes);
    if (!text) return fail(CommandError::io("read scope from stdin: " + text.error()));
    if (!text->text)
      return fail(document_too_large(kScopeDocument, "scope on stdin", kMaxScopeDocumentBytes));
    return std::move(*text->text);
  }
  auto text = read_utf8_file_text_within(std::filesystem::path(argument), kMaxScopeDocumentBytes);
  if (!text)
    return fail(CommandError::io(fmt::format("read scope {}: {}", argument, text.error())));
  if (!text->text) {
    return fail(document_too_large(kScopeDocument, fmt::format("scope {}", argument),
                                   kMaxScopeDocumentBytes));
  }
  return std::move(*text->text);
}

}  // namespace brackwell
