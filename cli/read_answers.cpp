/*
 * Puts a read verb's answer on standard output, either as one JSON envelope or as escaped lines in
 * the order given.
 */
#include "cli/read_answers.h"

#include "core/support/read_document.h"
#include "core/support/stdout.h"

namespace brackwell {

RunResult print_read_document(Json answer) {
  auto text = read_document_envelope(std::move(answer));
  if (!text) return fail(std::move(text.error()));
  print_flush_text(*text);
  return 0;
}

void print_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) print_escaped_line_text(line);
}

}  // namespace brackwell
