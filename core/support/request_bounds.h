#pragma once
// The bounds a document from outside (a request, a list, a key file, a
// plan) is held to: its size, checked as it is read (read_outside_document),
// and the number of entries in its lists, checked once it is read and before
// anything else is looked at. Either refusal is a usage error (exit 3) that
// names the bound, so that a caller knows what to split.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

// "{source} is larger than {max_bytes} bytes, the most {document} may hold".
CommandError document_too_large(std::string_view document, std::string_view source,
                                uint64_t max_bytes);

// "{document} may hold at most {max} {entries}; this one holds {count}".
Result<void> check_entry_count(std::string_view document, std::string_view entries, size_t count,
                               size_t max);

// A document read from outside: `document` names it in the bound's refusal
// ("a content request"), `source` names this input ("content request
// req.json"), `io_error` words a failed read from the system's reason.
struct OutsideDocument {
  std::string_view document;
  std::string source;
  uint64_t max_bytes = 0;
  std::function<CommandError(std::string_view reason)> io_error;
  bool utf8 = true;  // false: the bytes as they are (a key file)
};

// The usual wording: the io error "read {source}: {reason}".
OutsideDocument outside_document(std::string_view document, std::string source, uint64_t max_bytes);

// The document at `path`, a file of any kind (read_bounded_input), into
// `out`; or standard input with read_outside_stdin. Larger than max_bytes:
// document_too_large; unreadable, or not UTF-8 when it must be: io_error.
Result<void> read_outside_document(const std::filesystem::path& path, const OutsideDocument& doc,
                                   std::string& out);
Result<void> read_outside_stdin(const OutsideDocument& doc, std::string& out);

}  // namespace brackwell
