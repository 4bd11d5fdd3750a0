#include "core/git/tree_export.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/git/git_command.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

ReadStatus write_exported_file(const fs::path& target, std::string_view content) {
  auto failed = [&](int error) {
    return ReadStatus::fail(
        fmt::format("write exported path {}: {}", target.string(), std::strerror(error)));
  };
  // Never through a link: the export holds only files this run wrote.
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return failed(errno);
  while (!content.empty()) {
    ssize_t put = ::write(fd.get(), content.data(), content.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    content.remove_prefix(static_cast<size_t>(put));
  }
  if (::close(fd.release()) != 0) return failed(errno);
  return {};
}

}  // namespace

Result<std::vector<TreeBlob>> list_tree_blobs(const fs::path& root, std::string_view tree_id) {
  auto run = run_git(
      root, {"ls-tree", "-r", "-z", "--full-tree", "--end-of-options", std::string(tree_id)});
  if (!run) return fail(git_spawn_error("ls-tree", run.error()));
  if (!run->success()) return fail(CommandError::io("could not enumerate exported revision"));
  std::vector<TreeBlob> blobs;
  if (ReadStatus read = parse_tree_listing(run->out, blobs); !read)
    return fail(CommandError::io(read.message()));
  return blobs;
}

Result<void> stream_blobs(const fs::path& root, const std::vector<TreeBlob>& blobs,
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
  ReadStatus read = read_batch_blobs(reader, blobs, sink);
  if (!read) child.kill();
  child.stdout_pipe().reset();
  auto status = child.wait();
  feeder.join();
  if (!read) return fail(CommandError::io(read.message()));
  if (!status || !status->success() || !fed)
    return fail(CommandError::io("git cat-file did not complete the export"));
  return {};
}

Result<void> export_tree(const fs::path& root, std::string_view tree_id,
                         const fs::path& export_root) {
  auto blobs = list_tree_blobs(root, tree_id);
  if (!blobs) return fail(std::move(blobs.error()));
  return stream_blobs(root, *blobs, [&](const TreeBlob& blob, std::string content) -> ReadStatus {
    fs::path target = export_root / blob.path;
    if (!target.has_parent_path()) return ReadStatus::fail("exported path has no parent");
    fs::path parent = target.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return ReadStatus::fail(fmt::format("create {}: {}", parent.string(), ec.message()));
    return write_exported_file(target, content);
  });
}

}  // namespace brackwell
