#pragma once
// The write plan for everything below the derived directory. A verb describes
// all it will write, prune and remove, then applies the plan once: every
// entry is checked before anything is touched, so a refusal writes nothing.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

// Bytes not held for the whole run, made afresh each time they are read:
// pieces() hands them to `take` in order, and stops early when `take`
// returns false. A failure to make them is its error.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual Result<void> pieces(const std::function<bool(std::string_view)>& take) const = 0;
  // When they are few enough to hold at once: the bytes made whole in a
  // buffer of the calling thread, valid until it makes the next; nothing
  // leaves them to pieces().
  virtual Result<std::optional<std::string_view>> whole() const { return std::nullopt; }
};

// A file name and its bytes, held or (with a source) made as they are
// compared and written, so that a directory of many files is never held
// whole.
struct DerivedFile {
  std::string name;
  std::string bytes;
  std::shared_ptr<const ByteSource> source;  // when set, `bytes` is unused

  bool operator==(const DerivedFile&) const = default;
};

// Created if needed; every other `.json` file in it is pruned.
struct ShardDirEntry {
  std::filesystem::path dir;
  std::vector<DerivedFile> files;
};

struct FileWriteEntry {
  std::filesystem::path dir;
  DerivedFile file;
};

// Removed if it exists.
struct FileRemovalEntry {
  std::filesystem::path dir;
  std::string name;
};

using DerivedEntry = std::variant<ShardDirEntry, FileWriteEntry, FileRemovalEntry>;

struct DerivedTree {
  // Every target must be this directory or lie below it.
  std::filesystem::path run_dir;
  // Applied in the order they were added.
  std::vector<DerivedEntry> entries;
};

DerivedTree new_derived_tree(std::filesystem::path run_dir);
DerivedTree plan_shard_dir(DerivedTree plan, std::filesystem::path dir,
                           std::vector<DerivedFile> files);
DerivedTree plan_file_write(DerivedTree plan, std::filesystem::path dir, std::string_view name,
                            std::string bytes);
DerivedTree plan_file_removal(DerivedTree plan, std::filesystem::path dir, std::string_view name);

// Applies the plan: refused when a name, a target or an existing entry on
// the way is unsafe (nothing written); io when the writing itself fails
// (what was written stays). Files are written through a temporary file in
// their directory and renamed into place, and no directory is entered
// through a link, so a link planted after the checks is never followed.
Result<void> write_derived_tree(DerivedTree plan);
// The same, the files of a shard directory checked and written on `workers`
// threads (0: one per core); the first failure in file order is returned.
Result<void> write_derived_tree(DerivedTree plan, size_t workers);

// One plain file name: not empty, no leading '.', no trailing '.' or space,
// no '/', '\\', ':' or NUL, not a reserved Windows device name.
bool is_plain_file_name(std::string_view name);
// The checks of single names and targets, for callers that refuse early.
Result<void> check_spec_file_name(std::string_view name, const std::filesystem::path& dir);
Result<void> ensure_below_run_dir(const std::filesystem::path& run_dir,
                                  const std::filesystem::path& target);

}  // namespace brackwell
