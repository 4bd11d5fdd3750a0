#pragma once
// Reading a whole file, as bytes or as UTF-8 text, and an open file's bytes
// to its end.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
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
// read_file_bytes that never goes through a link at the path itself: one
// there fails as the system says (ELOOP).
Result<std::string> read_unlinked_file_bytes(const std::filesystem::path& path);

// The UTF-8 reading, but a file that does not exist when it is opened is no error:
// the answer is then empty.
Result<std::optional<std::string>> read_utf8_file_if_exists(const std::filesystem::path& path);

// The same for a file that may be anything: nothing when it does not exist
// or is not a regular file (links followed), else as read_utf8_file.
Result<std::optional<std::string>> read_utf8_file_if_regular(const std::filesystem::path& path);
// The same into `out`, whose storage is kept for the next file: false when
// there is nothing to read. `out` holds nothing meaningful after a false or
// a failure.
Result<bool> read_utf8_file_if_regular(const std::filesystem::path& path, std::string& out);

// Reads the descriptor to its end into `out`, replacing what it held;
// `size_hint` (the size fstat gives) saves growing it. 0, or errno's value.
// With max_bytes, reading stops once more than that many bytes are held.
int read_fd_to_end(int fd, size_t size_hint, std::string& out,
                   size_t max_bytes = std::numeric_limits<size_t>::max());

// The same for a regular file whose status gave `size`: one read takes a
// file that still has that size, and falling short of the byte asked past
// it is its end; a file that shrank or grew is read on to its end.
int read_regular_fd_to_end(int fd, size_t size, std::string& out);

// The same reads with the failure's reason alone, for callers that word the
// error themselves: the system's message or "stream did not contain valid
// UTF-8".
std::expected<std::string, std::string> read_utf8_file_text(const std::filesystem::path& path);
// A regular file's text when it is no longer than max_bytes; a longer one
// is never read whole, and only its size is answered (fstat's, or more
// when it grew while it was read).
struct BoundedText {
  std::optional<std::string> text;
  uint64_t size = 0;
};
// Any input a user names (see read_bounded_input), so a pipe too.
std::expected<BoundedText, std::string> read_utf8_file_text_within(
    const std::filesystem::path& path, uint64_t max_bytes);

// An input a user names, whatever kind of file it is: a regular file, or a
// stream (a pipe, `/dev/stdin`, process substitution, a terminal), opened as
// `cat` opens it (a FIFO waits for its writer); a directory is "not a
// regular file". At most max_bytes + 1 bytes are ever held: a regular file
// larger than max_bytes is refused on its size before it is read, and any
// file is read no further than one byte past the bound, so a file that grows
// while it is read is refused too. The bytes go into `out` (what it held
// replaced); false when the input is larger than max_bytes, and then `out`
// holds nothing meaningful.
std::expected<bool, std::string> read_bounded_input(const std::filesystem::path& path,
                                                    uint64_t max_bytes, std::string& out);
// The same for a descriptor open already (standard input).
std::expected<bool, std::string> read_bounded_fd(int fd, uint64_t max_bytes, std::string& out);
// The bytes of a regular file into `out` (what it held replaced), so that a
// caller holding a secret owns the one buffer it is read into.
std::expected<void, std::string> read_file_bytes_text(const std::filesystem::path& path,
                                                      std::string& out);
// All of standard input, whatever kind of file it is.
std::expected<std::string, std::string> read_utf8_stdin();
// The same when it holds at most max_bytes; reading stops past them, and the
// size answered is then only "more".
std::expected<BoundedText, std::string> read_utf8_stdin_within(uint64_t max_bytes);

}  // namespace brackwell
