#include "core/git/cat_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "core/git/git_command.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

CommandError read_error(std::string_view reason) {
  return CommandError::io(fmt::format("read git cat-file: {}", reason));
}

CommandError truncated(const TreeBlob& blob) {
  return CommandError::io(fmt::format("truncated exported blob for '{}'", blob.path));
}

// Content is taken as it arrives, so a header that claims more than the
// stream holds never reserves memory for it.
constexpr uint64_t kReserveLimit = uint64_t{1} << 24;

}  // namespace

BufferedReader::BufferedReader(Source source, size_t capacity)
    : source_(std::move(source)), buffer_(std::max<size_t>(capacity, 1)) {}

ProcessOutcome<bool> BufferedReader::fill() {
  begin_ = end_ = 0;
  for (;;) {
    ssize_t got = source_(buffer_.data(), buffer_.size());
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got == 0) return false;
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
}

ProcessOutcome<void> BufferedReader::read_line(std::string& line) {
  for (;;) {
    if (begin_ == end_) {
      auto more = fill();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return {};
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

ProcessOutcome<void> BufferedReader::read_exact(std::string& out, uint64_t n) {
  out.reserve(out.size() + static_cast<size_t>(std::min(n, kReserveLimit)));
  while (n > 0) {
    if (begin_ == end_) {
      auto more = fill();
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return {};
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(n, end_ - begin_));
    out.append(buffer_.data() + begin_, take);
    begin_ += take;
    n -= take;
  }
  return {};
}

Result<BatchHeader> parse_batch_header(std::string_view line, std::string_view path) {
  BatchHeader header;
  std::string_view rest = line;
  header.object_id = next_white_space_word(rest);
  header.type = next_white_space_word(rest);
  std::string_view size = next_white_space_word(rest);
  if (header.object_id.empty() || header.type.empty() || size.empty() || header.type != "blob")
    return fail(CommandError::io(fmt::format("could not read exported blob for '{}'", path)));
  if (size.front() == '+') size.remove_prefix(1);
  auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), header.size);
  if (size.empty() || ec != std::errc() || end != size.data() + size.size())
    return fail(CommandError::io("invalid git cat-file size"));
  return header;
}

Result<void> read_batch_blobs(BufferedReader& reader, const std::vector<TreeBlob>& blobs,
                              const BlobSink& sink) {
  std::string line;
  for (const TreeBlob& blob : blobs) {
    line.clear();
    if (auto read = reader.read_line(line); !read) return fail(read_error(read.error()));
    if (!is_valid_utf8(line)) return fail(read_error("stream did not contain valid UTF-8"));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    auto header = parse_batch_header(line, blob.path);
    if (!header) return fail(std::move(header.error()));
    if (header->object_id != blob.object_id) {
      return fail(CommandError::io(
          fmt::format("git cat-file answered {} for '{}'", header->object_id, blob.path)));
    }
    std::string content;
    if (auto read = reader.read_exact(content, header->size); !read)
      return fail(read_error(read.error()));
    if (content.size() != header->size) return fail(truncated(blob));
    std::string newline;
    if (auto read = reader.read_exact(newline, 1); !read || newline != "\n")
      return fail(truncated(blob));
    if (auto taken = sink(blob, std::move(content)); !taken) return taken;
  }
  return {};
}

Result<void> stream_blobs(const std::filesystem::path& root, const std::vector<TreeBlob>& blobs,
                          const BlobSink& sink) {
  if (blobs.empty()) return {};
  auto started = ChildProcess::start(git_read_spec(root, {"cat-file", "--batch"}),
                                     {StreamMode::Pipe, StreamMode::Pipe, StreamMode::Null});
  if (!started) return fail(git_spawn_error("cat-file", started.error()));
  ChildProcess& child = *started;

  // The feeder owns stdin and its own copy of the ids; its outcome is read
  // only after the join, so nothing is shared while both threads run.
  std::vector<std::string> ids;
  ids.reserve(blobs.size());
  for (const TreeBlob& blob : blobs) ids.push_back(blob.object_id);
  bool fed = false;
  std::thread feeder;
  try {
    feeder = std::thread(
        [stdin_pipe = std::move(child.stdin_pipe()), ids = std::move(ids), &fed]() mutable {
          std::string chunk;
          size_t next = 0;
          bool ok = true;
          while (ok && next < ids.size()) {
            chunk.clear();
            while (next < ids.size() && chunk.size() < 65536) {
              chunk += ids[next++];
              chunk += '\n';
            }
            ok = write_to_pipe(stdin_pipe.get(), chunk).has_value();
          }
          stdin_pipe.reset();
          fed = ok;
        });
  } catch (const std::system_error& error) {
    return fail(CommandError::io(fmt::format("start the git cat-file feeder: {}", error.what())));
  }

  int out = child.stdout_pipe().get();
  BufferedReader reader([out](char* buffer, size_t n) { return ::read(out, buffer, n); });
  auto read = read_batch_blobs(reader, blobs, sink);
  if (!read) child.kill();
  child.stdout_pipe().reset();
  auto status = child.wait();
  feeder.join();
  if (!read) return read;
  if (!status || !status->success() || !fed)
    return fail(CommandError::io("git cat-file did not complete the export"));
  return {};
}

}  // namespace brackwell
