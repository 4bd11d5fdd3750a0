#pragma once
// How a read verb puts its answer on standard output: the stamped JSON
// document, written only once it is whole, or one line at a time.

#include <string>
#include <vector>

#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

// The envelope's refusal is returned before anything is written; 0 otherwise.
RunResult print_read_document(Json answer);

// Each line through print_escaped_line_text: the lines of a text answer hold
// texts of the registry, the index or the tree, laid out with spaces only.
void print_lines(const std::vector<std::string>& lines);

}  // namespace brackwell
