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

CommandError read_error(const fs::path& path, int error) {
  return CommandError::io(fmt::format("read {}: {}", path.string(), std::strerror(error)));
}

Result<void> read_whole(const fs::path& path, std::string& bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(read_error(path, errno));
  struct stat st;
  size_t size = ::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (int error = read_fd_to_end(fd.get(), size, bytes); error != 0)
    return fail(read_error(path, error));
  return {};
}

}  // namespace

bool has_json_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

Result<std::vector<std::string>> list_json_names(const fs::path& dir) {
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return fail(read_error(dir, errno));
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(stream))
    if (has_json_extension(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(stream);
  std::sort(names.begin(), names.end());
  return names;
}

Result<void> read_dir_entry(const fs::path& dir, const std::string& name, std::string& bytes) {
  return read_whole(dir / name, bytes);
}

Result<std::vector<DerivedFile>> list_dir_entries(const fs::path& dir) {
  auto names = list_json_names(dir);
  if (!names) return fail(std::move(names.error()));
  std::vector<DerivedFile> out;
  out.reserve(names->size());
  for (std::string& name : *names) {
    std::string bytes;
    if (auto read = read_whole(dir / name, bytes); !read) return fail(std::move(read.error()));
    if (!is_valid_utf8(name)) name.clear();
    out.push_back({std::move(name), std::move(bytes)});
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
