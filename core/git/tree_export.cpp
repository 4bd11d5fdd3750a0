#include "core/git/tree_export.h"

#include <cerrno>
#include <cstring>
#include <functional>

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

namespace {

// Runs one `git cat-file --batch` over the blobs into a spool, then hands a
// reader of the spool to `read`.
Result<void> spool_blobs(const fs::path& root, const std::vector<TreeBlob>& blobs,
                         const fs::path& spool_dir,
                         const std::function<ReadStatus(BufferedReader&)>& read) {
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
  // A large buffer: an export copies every byte of the tree through it.
  BufferedReader reader([in](char* buffer, size_t n) { return ::read(in, buffer, n); },
                        size_t{1} << 20);
  if (ReadStatus done = read(reader); !done) return fail(CommandError::io(done.message()));
  return {};
}

// Each blob written as it arrives, so that memory never follows a file's size.
class ExportPieces final : public BlobPieceSink {
 public:
  explicit ExportPieces(ExportWriter& writer) : writer_(writer) {}
  ReadStatus begin(const TreeBlob& blob) override { return writer_.begin(blob); }
  ReadStatus piece(std::string_view bytes) override { return writer_.append(bytes); }
  ReadStatus end() override { return writer_.finish(); }

 private:
  ExportWriter& writer_;
};

}  // namespace

Result<void> stream_blobs(const fs::path& root, const std::vector<TreeBlob>& blobs,
                          const BlobSink& sink, const fs::path& spool_dir) {
  return spool_blobs(root, blobs, spool_dir,
                     [&](BufferedReader& reader) { return read_batch_blobs(reader, blobs, sink); });
}

Result<std::vector<std::string>> export_tree(const fs::path& root, std::string_view tree_id,
                                             const fs::path& export_root) {
  auto blobs = list_tree_blobs(root, tree_id);
  if (!blobs) return fail(std::move(blobs.error()));
  const fs::path spool_dir =
      export_root.has_parent_path() ? export_root.parent_path() : export_root;
  auto writer = ExportWriter::open(export_root);
  if (!writer) return fail(std::move(writer.error()));
  ExportPieces pieces(*writer);
  if (auto streamed = spool_blobs(
          root, *blobs, spool_dir,
          [&](BufferedReader& reader) { return read_batch_blob_pieces(reader, *blobs, pieces); });
      !streamed)
    return fail(std::move(streamed.error()));
  std::vector<std::string> links;
  for (const TreeBlob& blob : *blobs)
    if (blob.link) links.push_back(blob.path);
  return links;
}

}  // namespace brackwell
