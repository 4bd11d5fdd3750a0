// The bounded reader of outside documents over any bytes and any bound,
// from a regular file, a pipe named as process substitution names it
// (/dev/fd/N) and a descriptor: a document within the bound is read whole
// and exactly; one past it is refused, holding no more than one byte past
// the bound, and what it holds is the document's beginning. The path list's
// count bound over the same bytes: past it no path is kept, and below it
// every counted line is kept or the list is refused.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/index/paths_list.h"
#include "core/support/file_text.h"
#include "core/support/request_bounds.h"
#include "core/support/text.h"

namespace {

using namespace brackwell;

void check_read(std::string_view bytes, uint64_t bound,
                const std::expected<bool, std::string>& read, const std::string& out) {
  if (!read) std::abort();
  if (*read != (bytes.size() <= bound)) std::abort();
  if (*read && out != bytes) std::abort();
  if (!*read && (out.size() > bound + 1 || !bytes.starts_with(out))) std::abort();
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

void check_pipe(std::string_view bytes, uint64_t bound) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  const bool written = write_all(fds[1], bytes);
  ::close(fds[1]);
  if (written) {
    std::string out = "stale";
    check_read(bytes, bound, read_bounded_input("/dev/fd/" + std::to_string(fds[0]), bound, out),
               out);
  }
  ::close(fds[0]);
}

void check_file(std::string_view bytes, uint64_t bound) {
  const int fd = ::memfd_create("bounded", MFD_CLOEXEC);
  if (fd < 0) return;
  if (write_all(fd, bytes) && ::lseek(fd, 0, SEEK_SET) == 0) {
    std::string out;
    check_read(bytes, bound, read_bounded_fd(fd, bound, out), out);
    // The whole document through the outside reader, as text.
    OutsideDocument doc = outside_document("a fuzzed document", "fuzzed input", bound);
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    auto read = read_outside_document("/proc/self/fd/" + std::to_string(fd), doc, text);
    if (read.has_value() != (bytes.size() <= bound && is_valid_utf8(bytes))) std::abort();
    if (read && text != bytes) std::abort();
  }
  ::close(fd);
}

void check_paths(std::string_view bytes, size_t max_paths) {
  const PathsList all = parse_paths_list(bytes, static_cast<size_t>(-1));
  const PathsList list = parse_paths_list(bytes, max_paths);
  if (list.count > max_paths) {
    if (!list.paths.empty()) std::abort();
    if (!all.refusal && list.count != all.count) std::abort();
    return;
  }
  if (list.refusal != all.refusal || list.paths != all.paths || list.count != all.count)
    std::abort();
  if (!list.refusal && list.paths.size() != list.count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint64_t bound = static_cast<uint64_t>(data[0]) * 7;
  const size_t max_paths = data[1] % 16;
  // Within a pipe's buffer, so that it is written whole before it is read.
  std::string_view bytes(reinterpret_cast<const char*>(data + 2),
                         std::min<size_t>(size - 2, 60000));
  check_pipe(bytes, bound);
  check_file(bytes, bound);
  check_paths(bytes, max_paths);
  return 0;
}
