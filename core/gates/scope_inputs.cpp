#include "core/gates/scope_inputs.h"

#include <filesystem>

#include <fmt/format.h>

#include "core/support/file_text.h"

namespace brackwell {

Result<std::string> read_scope_inputs(std::string_view argument, bool& stdin_taken) {
  if (argument == "-") {
    if (stdin_taken)
      return fail(CommandError::usage("only one of the two scope arguments may read stdin ('-')"));
    stdin_taken = true;
    auto text = read_utf8_stdin();
    if (!text) return fail(CommandError::io("read scope from stdin: " + text.error()));
    return std::move(*text);
  }
  auto text = read_utf8_file_text(std::filesystem::path(argument));
  if (!text)
    return fail(CommandError::io(fmt::format("read scope {}: {}", argument, text.error())));
  return std::move(*text);
}

}  // namespace brackwell
