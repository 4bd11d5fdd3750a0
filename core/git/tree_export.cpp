#include "core/git/tree_export.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/git/export_writer.h"
#include "core/git/git_command.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// An unnamed file for git's answers: created private and unlinked at once,
// so it goes with its descriptor whatever happens.
Result<UniqueFd> open_spool(const fs::path& dir) {
  std::string name = (dir / "brackwell-spool-XXXXXX").string();
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return fail(CommandError::io(fmt::format("create {}: {}", name, std::strerror(errno))));
  ::unlink(name.c_str());
  return fd;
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
                          const BlobSink& sink, const fs::path& spool_dir) {
  if (blobs.empty()) return {};
  auto spool = open_spool(spool_dir);
  if (!spool) return fail(std::move(spool.error()));
  auto started = ChildProcess::start(
      git_read_spec(root, {"cat-file", "--batch"}),
      {StreamMode::Pipe, StreamMode::Descriptor, StreamMode::Null, spool->get()});
  if (!started) return fail(git_spawn_error("cat-file", started.error()));
  ChildProcess& child = *started;

  // git reads the requests while it writes the answers, and its output
  // never waits on this process, so the requests go out from here.
  bool fed = true;
  std::string chunk;
  for (size_t next = 0; fed && next < blobs.size();) {
    chunk.clear();
    while (next < blobs.size() && chunk.size() < 65536) {
      chunk += blobs[next++].object_id;
      chunk += '\n';
    }
    fed = write_to_pipe(child.stdin_pipe().get(), chunk).has_value();
  }
  child.stdin_pipe().reset();
  auto status = child.wait();
  if (!status || !status->success() || !fed)
    return fail(CommandError::io("git cat-file did not complete the export"));

  const int in = spool->get();
  if (::lseek(in, 0, SEEK_SET) != 0)
    return fail(CommandError::io(fmt::format("read git cat-file: {}", std::strerror(errno))));
  BufferedReader reader([in](char* buffer, size_t n) { return ::read(in, buffer, n); });
  if (ReadStatus read = read_batch_blobs(reader, blobs, sink); !read)
    return fail(CommandError::io(read.message()));
  return {};
}

Result<std::vector<std::string>> export_tree(const fs::path& root, std::string_view tree_id,
                                             const fs::path& export_root) {
  auto blobs = list_tree_blobs(root, tree_id);
  if (!blobs) return fail(std::move(blobs.error()));
  const fs::path spool_dir =
      export_root.has_parent_path() ? export_root.parent_path() : export_root;
  auto writer = ExportWriter::open(export_root);
  if (!writer) return fail(std::move(writer.error()));
  auto write = [&](const TreeBlob& blob, std::string content) {
    return writer->write(blob, content);
  };
  if (auto streamed = stream_blobs(root, *blobs, write, spool_dir); !streamed)
    return fail(std::move(streamed.error()));
  std::vector<std::string> links;
  for (const TreeBlob& blob : *blobs)
    if (blob.link) links.push_back(blob.path);
  return links;
}

}  // namespace brackwell
