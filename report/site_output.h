#pragma once
// Putting the site in place whole: written into a directory beside its
// place, then swapped in, so a reader never sees half a site and a failed
// run leaves the old one. A directory the report did not make, and that is
// not empty, is never replaced.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/git/scratch_dir.h"
#include "core/support/command_error.h"

namespace brackwell::report {

// The file the report leaves in every site it writes.
inline constexpr std::string_view kSiteMarker = ".brackwell-report";

// Refused (usage) when `out` is a link, not a directory, or a non-empty
// directory without the marker.
Result<void> check_site_place(const std::filesystem::path& out);

// A site being written: each file goes into a directory beside `out` as
// soon as it is made (from any thread), and finish() swaps the whole into
// place. Dropped unfinished, it leaves nothing.
class SiteStaging {
 public:
  // Refused as check_site_place refuses; io when the directory cannot be made.
  static Result<std::unique_ptr<SiteStaging>> open(const std::filesystem::path& out);

  // `relative` is "/"-separated below the site's root.
  Result<void> write(std::string_view relative, const std::string& bytes);
  size_t written() const { return written_; }
  Result<void> finish();

 private:
  SiteStaging(std::filesystem::path out, std::filesystem::path absolute, ScratchDir scratch)
      : out_(std::move(out)), absolute_(std::move(absolute)), scratch_(std::move(scratch)) {}
  std::filesystem::path out_;
  std::filesystem::path absolute_;
  ScratchDir scratch_;
  std::mutex folders_mutex_;
  std::set<std::string, std::less<>> folders_;  // made below the staging directory
  std::atomic<size_t> written_ = 0;
};

}  // namespace brackwell::report
