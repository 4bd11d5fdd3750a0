/*
 * Finds the spec files of a corpus and loads their text in two steps. The listing yields
 * directories with the path each spec.md would have, and list_spec_entries narrows it to those
 * where a regular file is there. read_spec_sources then loads the entries it is given, in their
 * order. A failed listing or read returns an error and drops what was gathered so far.
 */
#include "core/compile/spec_sources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/text.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

Result<std::vector<SpecEntry>> list_spec_dirs_in_order(const fs::path& specs_dir) {
  DIR* stream = ::opendir(specs_dir.c_str());
  if (!stream) {
    return fail(CommandError::io(
        fmt::format("cannot read specs dir {}: {}", specs_dir.string(), std::strerror(errno))));
  }
  std::vector<SpecEntry> out;
  // The empty component leaves a trailing separator, so names can be appended directly: "specs"
  // becomes "specs/", then "specs/001-a".
  std::string prefix = (specs_dir / "").native();
  for (;;) {
    // readdir returns null both at the end and on failure, and only a failure sets errno, so it
    // must be cleared before each call.
    errno = 0;
    dirent* entry = ::readdir(stream);
    if (!entry) {
      // Saved first, because closedir may change errno.
      int error = errno;
      ::closedir(stream);
      if (error != 0) return fail(CommandError::io(std::strerror(error)));
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The path is put together as text and made a path once.
    std::string dir = prefix;
    dir += name;
    struct stat st;
    // The type the listing gives settles it, except for a link (followed)
    // or an entry of no stated type.
    const bool maybe_dir = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    if (entry->d_type != DT_DIR &&
        (!maybe_dir || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      continue;
    dir += "/spec.md";
    // Only the name is decoded; the path keeps the raw bytes, so a directory whose name is not
    // UTF-8 can still be opened.
    out.push_back({decode_utf8_lossy(name), fs::path(std::move(dir))});
  }
  std::stable_sort(out.begin(), out.end(), [](const SpecEntry& a, const SpecEntry& b) {
    return a.directory < b.directory;
  });
  return out;
}

Result<std::vector<SpecEntry>> list_spec_entries(const fs::path& specs_dir) {
  auto dirs = list_spec_dirs_in_order(specs_dir);
  if (!dirs) return fail(std::move(dirs.error()));
  std::erase_if(*dirs, [](const SpecEntry& entry) {
    struct stat st;
    return ::stat(entry.spec_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
  });
  return dirs;
}

Result<std::vector<SpecSource>> read_spec_sources(const fs::path& root,
                                                  const std::vector<SpecEntry>& entries) {
  std::vector<SpecSource> out;
  out.reserve(entries.size());
  for (const SpecEntry& entry : entries) {
    auto text = read_utf8_file(entry.spec_file);
    if (!text) return fail(std::move(text.error()));
    out.push_back(
        {entry.directory, to_repo_relative_path(root, entry.spec_file), std::move(*text)});
  }
  return out;
}

std::string to_repo_relative_path(const fs::path& root, const fs::path& path) {
  return to_repo_relative(root, path);
}

}  // namespace brackwell
