#pragma once
// What proves a directory was made by a run of brackwell or brackwell-report,
// so that nothing else is ever removed in its place.
//
// A run marker is the file ".brackwell-run" a run makes (O_EXCL) in its
// scratch directory right after making it: the program, the directory's
// name, the run's pid and clock, and where the run's lock is (".lock"
// inside, or "{name}.lock" beside the directory). Its name must be exactly
// "brackwell-{word}-{pid}-{clock}-{attempt}" with the marker's pid and clock.
//
// A site manifest is the file ".brackwell-report" of a site: each file the
// report wrote there, with its SHA-256, and nothing else. A site is replaced
// only when it holds exactly those files with those bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brackwell {

inline constexpr std::string_view kRunMarkerName = ".brackwell-run";
inline constexpr std::string_view kSiteManifestName = ".brackwell-report";

enum class LockPlace : uint8_t { Inside, Beside };

struct RunMarker {
  std::string program;  // "brackwell" or "brackwell-report"
  std::string word;     // the directory's word: "couple", "delta", "report", ...
  uint64_t pid = 0;
  uint64_t clock = 0;
  unsigned attempt = 0;  // 0 to 15
  LockPlace lock = LockPlace::Inside;

  bool operator==(const RunMarker&) const = default;
};

// "brackwell-{word}-{pid}-{clock}-{attempt}".
std::string run_dir_name(const RunMarker& marker);
// The lock's file name: ".lock" inside, "{dir name}.lock" beside.
std::string run_lock_name(const RunMarker& marker);

std::string format_run_marker(const RunMarker& marker);
// Nothing unless the text is exactly what format_run_marker writes for some
// marker: every line in place, numbers without leading zeros, a word of
// small letters, digits and '_', a program of the two.
std::optional<RunMarker> parse_run_marker(std::string_view text);

// Path ("/"-separated, below the site's root) to the hex SHA-256 of its bytes.
using SiteFiles = std::map<std::string, std::string, std::less<>>;

std::string format_site_manifest(const SiteFiles& files);
// Nothing unless the text is exactly what format_site_manifest writes: the
// paths sorted and unique, each relative with no empty, "." or ".."
// segment nor one that starts or ends with a space, no control character
// or backslash, none of them the manifest itself,
// each digest 64 small hex digits.
std::optional<SiteFiles> parse_site_manifest(std::string_view text);

// Why the directory open at dir_fd is not exactly the files listed (its
// manifest aside): the first entry, as a path below it, that is a link, not
// a regular file or directory, unlisted, a directory no listed file is in,
// or a file whose bytes are not the listed ones. Nothing when it holds only
// those (a listed file that is gone loses nothing). Nothing is followed.
struct UnlistedEntry {
  std::string path;
  std::string why;  // "is a link", "is not listed", ...
};
std::optional<UnlistedEntry> find_unlisted_entry(int dir_fd, const SiteFiles& files);

}  // namespace brackwell
