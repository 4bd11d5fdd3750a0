/*
 * Lists the `.json` names of a directory, reads entries whole or a piece at a time, and expands
 * globs to regular files. Entry reads share open_entry, which turns a refused link into its own
 * error, while listing checks the directory itself with lstat. Names are sorted before any file is
 * read, so results and the first failure reported follow name order. A failure ends the call with
 * no partial list.
 */
#include "core/derived/listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/glob.h"
#include "core/support/unique_fd.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// The error number is a parameter so that building the path text cannot overwrite errno first.
CommandError read_error(const fs::path& path, int error) {
  return CommandError::io(fmt::format("read {}: {}", path.string(), std::strerror(error)));
}

Result<UniqueFd> open_entry(const fs::path& path, LinkEntries links) {
  const int nofollow = links == LinkEntries::Refuse ? O_NOFOLLOW : 0;
  // Non-blocking, so that a FIFO in a file's place cannot hang the run.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | nofollow));
  // O_NOFOLLOW fails on a link with ELOOP, so a link swapped in after a check is caught too.
  if (!fd && errno == ELOOP && nofollow) return fail(refuse_linked_entry(path));
  // Under Follow, ELOOP means a chain of links that cannot be resolved, and is an ordinary read
  // error.
  if (!fd) return fail(read_error(path, errno));
  return fd;
}

Result<void> read_whole(const fs::path& path, LinkEntries links, std::string& bytes) {
  auto fd = open_entry(path, links);
  if (!fd) return fail(std::move(fd.error()));
  struct stat st;
  // A failed fstat or an empty size gives 0 and is not an error here; the read below decides the
  // outcome.
  size_t size =
      ::fstat(fd->get(), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (int error = read_regular_fd_to_end(fd->get(), size, bytes); error != 0)
    return fail(read_error(path, error));
  return {};
}

// 256 * 1024 = 262144 bytes, the most one next() returns.
constexpr size_t kReadPiece = size_t{256} << 10;

}  // namespace

bool has_json_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  // The last dot decides: "a.b.json" passes, "a.json.bak" and "a.JSON" do not.
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

CommandError refuse_linked_entry(const fs::path& path) {
  return CommandError::refused(fmt::format(
      "refused to read `{}`: it is a symbolic link, and the derived tree holds only the files "
      "brackwell writes there (spec 127). Remove it and run the verb that writes it",
      path.string()));
}

Result<std::vector<std::string>> list_json_names(const fs::path& dir, LinkEntries links) {
  struct stat st;
  // lstat, since stat would follow the link and never report one. When lstat fails, opendir below
  // reports the reason.
  if (links == LinkEntries::Refuse && ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return fail(refuse_linked_entry(dir));
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return fail(read_error(dir, errno));
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(stream))
    if (has_json_extension(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(stream);
  // readdir promises no order, so sorting keeps the result the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

Result<void> read_dir_entry(const fs::path& dir, const std::string& name, std::string& bytes,
                            LinkEntries links) {
  return read_whole(dir / name, links, bytes);
}

Result<DirEntryReader> DirEntryReader::open(const fs::path& dir, const std::string& name,
                                            LinkEntries links) {
  fs::path path = dir / name;
  auto fd = open_entry(path, links);
  if (!fd) return fail(std::move(fd.error()));
  return DirEntryReader(std::move(path), std::move(*fd));
}

Result<std::string_view> DirEntryReader::next() {
  buffer_.resize(kReadPiece);
  while (true) {
    const ssize_t n = ::read(fd_.get(), buffer_.data(), buffer_.size());
    // A short read is not the end of the file; only a read of 0 bytes gives the empty view.
    if (n >= 0) return std::string_view(buffer_.data(), static_cast<size_t>(n));
    if (errno != EINTR) return fail(read_error(path_, errno));
  }
}

Result<std::vector<DerivedFile>> list_dir_entries(const fs::path& dir, LinkEntries links) {
  auto names = list_json_names(dir, links);
  if (!names) return fail(std::move(names.error()));
  std::vector<DerivedFile> out;
  out.reserve(names->size());
  for (std::string& name : *names) {
    std::string bytes;
    if (auto read = read_whole(dir / name, links, bytes); !read)
      return fail(std::move(read.error()));
    // Cleared only after the read, which needs the name as it is on disk. The order still follows
    // the disk names, so a "" can stand anywhere in the list, more than once.
    if (!is_valid_utf8(name)) name.clear();
    out.push_back({std::move(name), std::move(bytes)});
  }
  return out;
}

Result<std::optional<std::string>> read_unlinked_file(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::optional<std::string>{};
  if (S_ISLNK(st.st_mode)) return fail(refuse_linked_entry(path));
  std::string bytes;
  if (auto read = read_whole(path, LinkEntries::Refuse, bytes); !read) {
    // A link put in place after the lstat above is still refused; other read failures become
    // nothing.
    if (read.error().kind() == ErrorKind::Refused) return fail(std::move(read.error()));
    return std::optional<std::string>{};
  }
  return std::optional<std::string>(std::move(bytes));
}

std::vector<fs::path> glob_sorted_paths(const fs::path& root, std::string_view pattern) {
  std::vector<fs::path> paths = expand_glob(root, pattern);
  std::erase_if(paths, [](const fs::path& path) {
    struct stat st;
    // stat follows links, so a link to a regular file stays, while a dangling link or a directory
    // is dropped.
    return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
  });
  // unique removes only neighbouring repeats, so the sort must come first. Paths compare by
  // component: "a/b" sorts before "a.b", unlike their plain text.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace brackwell
