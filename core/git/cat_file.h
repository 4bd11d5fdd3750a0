#pragma once
// The answers of `git cat-file --batch`, read without std::expected so that
// the fuzz build compiles it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "core/git/tree_listing.h"
#include "core/support/read_status.h"

namespace brackwell {

// Reads a byte stream through a fixed buffer.
class BufferedReader {
 public:
  // Fills up to n bytes: the count, 0 at the end, or -1 with errno set.
  using Source = std::function<ssize_t(char* buffer, size_t n)>;
  explicit BufferedReader(Source source, size_t capacity = 8192);

  // Appends the bytes up to and including the next "\n" (or to the end);
  // a failure holds the system's text.
  ReadStatus read_line(std::string& line);
  // Appends up to n bytes, fewer only at the end of the stream.
  ReadStatus read_exact(std::string& out, uint64_t n);
  // Hands up to n bytes to take, a buffer's worth at a time, fewer only at
  // the end of the stream; `got` counts what was handed over.
  ReadStatus read_pieces(uint64_t n, const std::function<ReadStatus(std::string_view)>& take,
                         uint64_t& got);

 private:
  // False at the end of the stream.
  ReadStatus fill(bool& more);
  Source source_;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
};

// A full SHA-1 or SHA-256 object id as git prints it.
bool is_object_id(std::string_view text);

struct BatchHeader {
  std::string object_id, type;
  uint64_t size = 0;
};

// One answer's header line (without its "\n"); path names the requested
// blob in the failures.
ReadStatus parse_batch_header(std::string_view line, std::string_view path, BatchHeader& header);

using BlobSink = std::function<ReadStatus(const TreeBlob& blob, std::string content)>;

// Reads one answer per blob, in order, handing each content to sink; every
// answer must be the requested blob, whole. Fails with the first failure of
// the stream or of sink.
ReadStatus read_batch_blobs(BufferedReader& reader, const std::vector<TreeBlob>& blobs,
                            const BlobSink& sink);

// A blob's content in pieces as they arrive, so that none is ever held whole.
class BlobPieceSink {
 public:
  virtual ~BlobPieceSink() = default;
  virtual ReadStatus begin(const TreeBlob& blob) = 0;
  virtual ReadStatus piece(std::string_view bytes) = 0;
  // The blob arrived whole.
  virtual ReadStatus end() = 0;
};

// read_batch_blobs with the content in pieces: a blob that stops short
// fails before its end() is called.
ReadStatus read_batch_blob_pieces(BufferedReader& reader, const std::vector<TreeBlob>& blobs,
                                  BlobPieceSink& sink);

// The answers of `git cat-file --batch-check=%(objectname)` to `count`
// names, in order, into `ids`: a full object id, or nothing for a name git
// reports missing or ambiguous (its answer is the name and a word).
ReadStatus parse_batch_check_ids(std::string_view output, size_t count,
                                 std::vector<std::optional<std::string>>& ids);

}  // namespace brackwell
