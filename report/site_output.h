#pragma once
// Putting the site in place whole: written into a directory beside its
// place, then swapped in, so a reader never sees half a site and a failed
// run leaves the old one. What is at the place is replaced only when it is
// provably a site the report wrote: every entry in it is a file its
// manifest (".brackwell-report") lists, with the listed bytes.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/run_marker.h"
#include "core/git/scratch_dir.h"
#include "core/support/command_error.h"

namespace brackwell::report {

// Refused (usage, naming why) when `out` is ".", ".." or ends in either, a
// link, inside a ".git" directory, the repository `repo` or one of its
// ancestors, not a directory, holding ".git", on another file system than
// its parent, or a non-empty directory that is not exactly a site the
// report wrote.
Result<void> check_site_place(const std::filesystem::path& out, const std::filesystem::path& repo);

// A site being written: each file goes into a directory beside `out` as
// soon as it is made (from any thread), and finish() writes the manifest
// and swaps the whole into place. Dropped unfinished, it leaves nothing,
// not even the parents of `out` it made.
class SiteStaging {
 public:
  // Refused as check_site_place refuses, before anything is made; io when
  // a directory cannot be made.
  static Result<std::unique_ptr<SiteStaging>> open(const std::filesystem::path& out,
                                                   const std::filesystem::path& repo);
  ~SiteStaging();

  // `relative` is "/"-separated below the site's root.
  Result<void> write(std::string_view relative, const std::string& bytes);
  size_t written() const { return written_; }
  Result<void> finish();

 private:
  SiteStaging(std::filesystem::path out, std::filesystem::path repo, std::filesystem::path absolute,
              std::vector<std::filesystem::path> made_parents)
      : out_(std::move(out)),
        repo_(std::move(repo)),
        absolute_(std::move(absolute)),
        made_parents_(std::move(made_parents)) {}
  std::filesystem::path out_;
  std::filesystem::path repo_;
  std::filesystem::path absolute_;
  std::vector<std::filesystem::path> made_parents_;  // outermost first; removed unless finished
  std::unique_ptr<ScratchDir> scratch_;
  std::filesystem::path site_;  // the site being written, inside scratch_
  bool finished_ = false;
  std::mutex mutex_;
  std::set<std::string, std::less<>> folders_;  // made below site_
  SiteFiles files_;
  std::atomic<size_t> written_ = 0;
};

}  // namespace brackwell::report
