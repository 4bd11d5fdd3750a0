#pragma once
// The bounds a request document is held to: its size, checked as it is read
// (read_utf8_file_text_within, read_utf8_stdin_within), and the number of
// entries in its lists, checked once it is read. Either refusal is a usage
// error (exit 3) that names the bound, so that a caller knows what to split.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// "{source} is larger than {max_bytes} bytes, the most {document} may hold".
CommandError document_too_large(std::string_view document, std::string_view source,
                                uint64_t max_bytes);

// "{document} may hold at most {max} {entries}; this one holds {count}".
Result<void> check_entry_count(std::string_view document, std::string_view entries, size_t count,
                               size_t max);

}  // namespace brackwell
