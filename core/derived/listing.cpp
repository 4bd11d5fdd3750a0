#include "core/derived/listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/support/glob.h"
#include "core/support/unique_fd.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

CommandError read_error(const fs::path& path, int error) {
  return CommandError::io(fmt::format("read {}: {}", path.string(), std::strerror(error)));
}

Result<std::string> read_whole(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(read_error(path, errno));
  std::string bytes;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(read_error(path, errno));
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

bool has_json_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

Result<std::vector<DerivedFile>> list_dir_entries(const fs::path& dir) {
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) {
    if (errno == ENOENT) return std::vector<DerivedFile>{};
    return fail(read_error(dir, errno));
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(stream))
    if (has_json_extension(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(stream);
  std::sort(names.begin(), names.end());

  std::vector<DerivedFile> out;
  out.reserve(names.size());
  for (std::string& name : names) {
    auto bytes = read_whole(dir / name);
    if (!bytes) return fail(std::move(bytes.error()));
    if (!is_valid_utf8(name)) name.clear();
    out.push_back({std::move(name), std::move(*bytes)});
  }
  return out;
}

std::vector<fs::path> glob_sorted_paths(const fs::path& root, std::string_view pattern) {
  std::vector<fs::path> paths = expand_glob(root, pattern);
  std::erase_if(paths, [](const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
  });
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace brackwell
