#pragma once
// Blob contents through one `git cat-file --batch` child: a feeder thread
// writes the requests while this thread reads the answers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "core/git/tree_listing.h"
#include "core/support/command_error.h"
#include "core/support/process.h"

namespace brackwell {

// Reads a byte stream through a fixed buffer.
class BufferedReader {
 public:
  // Fills up to n bytes: the count, 0 at the end, or -1 with errno set.
  using Source = std::function<ssize_t(char* buffer, size_t n)>;
  explicit BufferedReader(Source source, size_t capacity = 8192);

  // Appends the bytes up to and including the next "\n" (or to the end).
  ProcessOutcome<void> read_line(std::string& line);
  // Appends up to n bytes, fewer only at the end of the stream.
  ProcessOutcome<void> read_exact(std::string& out, uint64_t n);

 private:
  ProcessOutcome<bool> fill();
  Source source_;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
};

struct BatchHeader {
  std::string object_id, type;
  uint64_t size = 0;
};

// One answer's header line (without its "\n"); path names the requested
// blob in the failures.
Result<BatchHeader> parse_batch_header(std::string_view line, std::string_view path);

using BlobSink = std::function<Result<void>(const TreeBlob& blob, std::string content)>;

// Reads one answer per blob, in order, handing each content to sink; every
// answer must be the requested blob, whole.
Result<void> read_batch_blobs(BufferedReader& reader, const std::vector<TreeBlob>& blobs,
                              const BlobSink& sink);

// Starts the child, feeds it the blobs' ids and reads their answers.
Result<void> stream_blobs(const std::filesystem::path& root, const std::vector<TreeBlob>& blobs,
                          const BlobSink& sink);

}  // namespace brackwell
