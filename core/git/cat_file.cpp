/*
 * Turns the byte stream that `git cat-file --batch` writes into checked blobs, and a batch-check
 * listing into object ids. The batch readers take one answer at a time from a BufferedReader: a
 * header line, exactly as many content bytes as it announces, then a closing newline. The reader
 * keeps unread bytes between calls, so one reader must serve the whole stream and blobs must be
 * listed in the order they were requested. The first failure ends the run, since the position in
 * the stream is then no longer known to be an answer's start.
 */
#include "core/git/cat_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {
namespace {

ReadStatus read_error(std::string_view reason) {
  return ReadStatus::fail(fmt::format("read git cat-file: {}", reason));
}

ReadStatus truncated(const TreeBlob& blob) {
  return ReadStatus::fail(fmt::format("truncated exported blob for '{}'", blob.path));
}

// Content is taken as it arrives, so a header that claims more than the
// stream holds never reserves memory for it.
constexpr uint64_t kReserveLimit = uint64_t{1} << 24;

}  // namespace

// Only lowercase hex of exactly 40 or 64 digits passes; an abbreviated id or one with uppercase
// letters does not.
bool is_object_id(std::string_view text) {
  return (text.size() == 40 || text.size() == 64) &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A capacity of 0 is raised to 1, because a read of zero bytes would return 0 and look like the
// end of the stream.
BufferedReader::BufferedReader(Source source, size_t capacity)
    : source_(std::move(source)), buffer_(std::max<size_t>(capacity, 1)) {}

// Overwrites the buffer from its start, so it may be called only once begin_ has reached end_;
// unread bytes would be lost.
ReadStatus BufferedReader::fill(bool& more) {
  begin_ = end_ = 0;
  for (;;) {
    ssize_t got = source_(buffer_.data(), buffer_.size());
    if (got >= 0) {
      end_ = static_cast<size_t>(got);
      more = got > 0;
      return {};
    }
    // A read interrupted by a signal has failed without consuming anything, so it is simply tried
    // again.
    if (errno != EINTR) return ReadStatus::fail(std::strerror(errno));
  }
}

// A line longer than the buffer is gathered over several fills. The end of the stream is a success
// too, so a caller recognises it by a line that is empty or lacks its newline.
ReadStatus BufferedReader::read_line(std::string& line) {
  for (;;) {
    if (begin_ == end_) {
      bool more = false;
      if (ReadStatus filled = fill(more); !filled) return filled;
      if (!more) return {};
    }
    const char* start = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    const char* newline = std::find(start, stop, '\n');
    if (newline != stop) {
      line.append(start, newline + 1);
      begin_ += static_cast<size_t>(newline + 1 - start);
      return {};
    }
    line.append(start, stop);
    begin_ = end_;
  }
}

ReadStatus BufferedReader::read_exact(std::string& out, uint64_t n) {
  out.reserve(out.size() + static_cast<size_t>(std::min(n, kReserveLimit)));
  while (n > 0) {
    if (begin_ == end_) {
      bool more = false;
      if (ReadStatus filled = fill(more); !filled) return filled;
      if (!more) return {};
    }
    // Takes no more than n, leaving what follows in the buffer for the next read: with n = 5 and 8
    // bytes buffered, 3 stay.
    size_t take = static_cast<size_t>(std::min<uint64_t>(n, end_ - begin_));
    out.append(buffer_.data() + begin_, take);
    begin_ += take;
    n -= take;
  }
  return {};
}

ReadStatus BufferedReader::read_pieces(uint64_t n,
                                       const std::function<ReadStatus(std::string_view)>& take,
                                       uint64_t& got) {
  got = 0;
  while (n > 0) {
    if (begin_ == end_) {
      bool more = false;
      if (ReadStatus filled = fill(more); !filled) return filled;
      if (!more) return {};
    }
    size_t size = static_cast<size_t>(std::min<uint64_t>(n, end_ - begin_));
    // The piece points into the buffer, which the next fill overwrites, so take must copy whatever
    // it wants to keep.
    const std::string_view piece(buffer_.data() + begin_, size);
    begin_ += size;
    n -= size;
    got += size;
    if (ReadStatus taken = take(piece); !taken) return taken;
  }
  return {};
}

ReadStatus parse_batch_header(std::string_view line, std::string_view path, BatchHeader& header) {
  std::string_view rest = line;
  header.object_id = next_white_space_word(rest);
  header.type = next_white_space_word(rest);
  std::string_view size = next_white_space_word(rest);
  if (header.object_id.empty() || header.type.empty() || size.empty() || header.type != "blob")
    return ReadStatus::fail(fmt::format("could not read exported blob for '{}'", path));
  // from_chars accepts no plus sign, so one is dropped first. A lone "+" then leaves an empty
  // size, and "12x" stops before its end; both are refused below.
  if (size.front() == '+') size.remove_prefix(1);
  auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), header.size);
  if (size.empty() || ec != std::errc() || end != size.data() + size.size())
    return ReadStatus::fail("invalid git cat-file size");
  return {};
}

namespace {

// The header of the answer for blob, which must name it.
ReadStatus read_blob_header(BufferedReader& reader, const TreeBlob& blob, std::string& line,
                            BatchHeader& header) {
  // read_line appends, and the string is shared by all blobs, so the previous header must go
  // first.
  line.clear();
  if (ReadStatus read = reader.read_line(line); !read) return read_error(read.message());
  if (!is_valid_utf8(line)) return read_error("stream did not contain valid UTF-8");
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (ReadStatus parsed = parse_batch_header(line, blob.path, header); !parsed) return parsed;
  if (header.object_id != blob.object_id) {
    return ReadStatus::fail(
        fmt::format("git cat-file answered {} for '{}'", header.object_id, blob.path));
  }
  return {};
}

// Consumes the newline that closes the content; left unread, it would be taken for the next blob's
// header line.
ReadStatus read_answer_end(BufferedReader& reader, const TreeBlob& blob) {
  std::string newline;
  if (ReadStatus read = reader.read_exact(newline, 1); !read || newline != "\n")
    return truncated(blob);
  return {};
}

}  // namespace

ReadStatus read_batch_blobs(BufferedReader& reader, const std::vector<TreeBlob>& blobs,
                            const BlobSink& sink) {
  std::string line;
  for (const TreeBlob& blob : blobs) {
    BatchHeader header;
    if (ReadStatus read = read_blob_header(reader, blob, line, header); !read) return read;
    std::string content;
    if (ReadStatus read = reader.read_exact(content, header.size); !read)
      return read_error(read.message());
    // read_exact also succeeds when the stream ends early, so only the length reveals a short
    // blob.
    if (content.size() != header.size) return truncated(blob);
    if (ReadStatus read = read_answer_end(reader, blob); !read) return read;
    if (ReadStatus taken = sink(blob, std::move(content)); !taken) return taken;
  }
  return {};
}

ReadStatus read_batch_blob_pieces(BufferedReader& reader, const std::vector<TreeBlob>& blobs,
                                  BlobPieceSink& sink) {
  std::string line;
  bool sink_failed = false;
  // Records whether a failure came from the sink, whose message is passed on unchanged, or from
  // the stream, whose message gets the cat-file prefix.
  const auto take = [&sink, &sink_failed](std::string_view piece) {
    ReadStatus taken = sink.piece(piece);
    sink_failed = !taken;
    return taken;
  };
  for (const TreeBlob& blob : blobs) {
    BatchHeader header;
    if (ReadStatus read = read_blob_header(reader, blob, line, header); !read) return read;
    if (ReadStatus begun = sink.begin(blob); !begun) return begun;
    uint64_t got = 0;
    if (ReadStatus read = reader.read_pieces(header.size, take, got); !read) {
      if (sink_failed) return read;
      return read_error(read.message());
    }
    if (got != header.size) return truncated(blob);
    if (ReadStatus read = read_answer_end(reader, blob); !read) return read;
    if (ReadStatus ended = sink.end(); !ended) return ended;
  }
  return {};
}

ReadStatus parse_batch_check_ids(std::string_view output, size_t count,
                                 std::vector<std::optional<std::string>>& ids) {
  ids.clear();
  ids.reserve(count);
  if (output.ends_with('\n')) output.remove_suffix(1);
  for (std::string_view line : split_pieces(output, '\n')) {
    // Empty output holds no answers, which is right only for a count of 0; otherwise the check
    // after the loop fails.
    if (output.empty()) break;
    if (ids.size() == count) return read_error("more answers than names");
    // An object id holds no space, so a line with one is git's report on a name it could not
    // resolve; its empty entry keeps later ids aligned with their names.
    if (line.find(' ') != std::string_view::npos) {
      ids.emplace_back();
    } else if (is_object_id(line)) {
      ids.emplace_back(std::string(line));
    } else {
      return read_error(fmt::format("not an object id: {}", escape_quoted(line)));
    }
  }
  if (ids.size() != count) return read_error("fewer answers than names");
  return {};
}

}  // namespace brackwell
