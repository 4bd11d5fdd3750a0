// The terminal escaper and the command-line parser's messages: whatever the
// bytes, an escaped text holds no character that a terminal acts on or that
// reorders or breaks a line (the line feeds kept by the line-wise form
// aside), and a text without any is left as it is; every message the parser
// prints for an argument vector made of the bytes is as safe.
//
// The input is split at NUL bytes into the arguments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arg_parser.h"
#include "cli/grammar.h"
#include "core/support/text.h"
#include "tests/support/terminal_text.h"

namespace {

using brackwell::testing::first_raw_control;

void require_safe(std::string_view text) {
  if (first_raw_control(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string escaped = escape_control_characters(input);
  require_safe(escaped);
  // The line feed is itself escaped, so nothing is safe to keep raw but what the oracle allows.
  if (input.find('\n') == std::string_view::npos && !first_raw_control(input) && escaped != input)
    std::abort();
  require_safe(escape_control_characters_by_line(input));
  std::vector<std::string> args;
  for (std::string_view piece : split_pieces(input, '\0')) args.emplace_back(piece);
  require_safe(join_escaped(args, ", "));
  for (const std::string& cell : escaped_column(args)) {
    require_safe(cell);
    if (cell.find('\n') != std::string::npos) std::abort();
  }

  static const Command tree = build_cli_command();
  auto parsed = parse_args(tree, args);
  if (!parsed) require_safe(parsed.error().text);
  return 0;
}
