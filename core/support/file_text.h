#pragma once
// Reading a whole file, as bytes or as UTF-8 text.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/support/command_error.h"

namespace brackwell {

// The file's bytes when it is a regular file (links followed) holding valid
// UTF-8; otherwise the io error "read {path}: {reason}". Opened non-blocking,
// so that a FIFO put in the file's place cannot hang the run.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// The same without the UTF-8 check: the bytes as they are.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The UTF-8 reading, but a file that does not exist when it is opened is no error:
// the answer is then empty.
Result<std::optional<std::string>> read_utf8_file_if_exists(const std::filesystem::path& path);

// The same reads with the failure's reason alone, for callers that word the
// error themselves: the system's message or "stream did not contain valid
// UTF-8".
std::expected<std::string, std::string> read_utf8_file_text(const std::filesystem::path& path);
// All of standard input, whatever kind of file it is.
std::expected<std::string, std::string> read_utf8_stdin();

}  // namespace brackwell
