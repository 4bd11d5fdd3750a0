#pragma once
// Reading derived directories and expanding input globs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/derived/derived_tree.h"
#include "core/support/command_error.h"
#include "core/support/unique_fd.h"

namespace brackwell {

// True when the name's extension is exactly "json" (".json" alone has none).
bool has_json_extension(std::string_view name);

// Whether a reader of committed files goes through symbolic links.
enum class LinkEntries : uint8_t { Follow, Refuse };

// The `.json` entries of a directory with their bytes, sorted by name; a
// missing directory gives none. A name that is not UTF-8 is given as "".
// With Refuse, the directory or an entry being a link is refused.
Result<std::vector<DerivedFile>> list_dir_entries(const std::filesystem::path& dir,
                                                  LinkEntries links = LinkEntries::Follow);

// The same in two steps, for a reader that need not hold every file: the
// `.json` names as they are on disk, sorted, and one entry's bytes read into
// `bytes` (replacing what it held), failing as list_dir_entries does.
Result<std::vector<std::string>> list_json_names(const std::filesystem::path& dir,
                                                 LinkEntries links = LinkEntries::Follow);
Result<void> read_dir_entry(const std::filesystem::path& dir, const std::string& name,
                            std::string& bytes, LinkEntries links = LinkEntries::Follow);

// One entry read a piece at a time, for a reader that compares a large file
// as it goes rather than holding it: opening and reading fail as
// read_dir_entry does.
class DirEntryReader {
 public:
  static Result<DirEntryReader> open(const std::filesystem::path& dir, const std::string& name,
                                     LinkEntries links = LinkEntries::Follow);
  // The next bytes of the file, valid until the next call; empty at its end.
  Result<std::string_view> next();

 private:
  DirEntryReader(std::filesystem::path path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}

  std::filesystem::path path_;
  UniqueFd fd_;
  std::string buffer_;
};

// The refusal of a link where the derived tree holds only written files.
CommandError refuse_linked_entry(const std::filesystem::path& path);

// A committed file's bytes, nothing when it cannot be read; a link is refused.
Result<std::optional<std::string>> read_unlinked_file(const std::filesystem::path& path);

// The regular files (links followed) below root that the glob pattern
// matches, sorted component by component and without repeats; an invalid
// pattern gives none.
std::vector<std::filesystem::path> glob_sorted_paths(const std::filesystem::path& root,
                                                     std::string_view pattern);

}  // namespace brackwell
