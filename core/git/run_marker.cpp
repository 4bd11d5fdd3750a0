/*
 * Writes and reads back two small text formats, the marker of a run and the manifest of a report
 * site, and compares a directory with such a manifest. The parsers are strict: fields come in one
 * fixed order, numbers have one spelling, and a line without its newline fails. A run's directory
 * name is built from the marker's fields, so parse_run_marker can rebuild it and compare.
 * find_unlisted_entry walks the site through descriptors and reports the first entry that does not
 * match.
 */
#include "core/git/run_marker.h"

#include <charconv>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/dir_fd.h"
#include "core/support/hash.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace {

constexpr std::string_view kRunHeader = "brackwell run 1";
constexpr std::string_view kSiteHeader = "brackwell-report site 1";
constexpr std::string_view kDirPrefix = "brackwell-";
constexpr size_t kMaxMarkerBytes = 1024;

// The next line without its '\n'; nothing when no '\n' ends it.
std::optional<std::string_view> take_line(std::string_view& text) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return line;
}

// With the key "pid", the line "pid 42" gives "42", while "pid" alone and "pidx 42" give nothing.
// The size test comes before the index, so the byte after the key exists when it is read. The line
// is consumed even when it does not match.
std::optional<std::string_view> take_field(std::string_view& text, std::string_view key) {
  auto line = take_line(text);
  if (!line || !line->starts_with(key) || line->size() <= key.size() || (*line)[key.size()] != ' ')
    return std::nullopt;
  return line->substr(key.size() + 1);
}

// Decimal digits as format writes them: no sign, no leading zero.
std::optional<uint64_t> canonical_number(std::string_view digits) {
  // Twenty digits is the length of the largest 64-bit value, 18446744073709551615; from_chars
  // reports a larger number of that length as out of range. "0" passes and "007" does not, so each
  // value has one spelling.
  if (digits.empty() || digits.size() > 20 || (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A dash is not allowed, because the first dash after the word is what ends it in a run's
// directory name.
bool is_dir_word(std::string_view word) {
  if (word.empty() || word.size() > 32) return false;
  for (char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool is_hex_digest(std::string_view digest) {
  if (digest.size() != 64) return false;
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Accepts a relative path with plain segments. A leading, trailing or doubled slash shows up as an
// empty segment and is refused, as are "." and "..". Control bytes are refused because a newline
// would split the manifest's line; bytes from 0x80 up pass, which is why the comparison is made
// unsigned.
bool is_site_path(std::string_view path) {
  if (path.empty() || path.size() > 4096 || path == kSiteManifestName) return false;
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return false;
  size_t at = 0;
  while (true) {
    const size_t slash = path.find('/', at);
    // In the last segment slash is npos, and substr cuts the oversized count down to what is left.
    const std::string_view segment = path.substr(at, slash - at);
    if (segment.empty() || segment == "." || segment == ".." || segment.front() == ' ' ||
        segment.back() == ' ')
      return false;
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return true;
}

// Reads from the descriptor's current position in blocks of 64 KiB, so a large file is never held
// whole. An interrupted read is tried again.
std::string digest_of_file(int fd) {
  Sha256 digest;
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "";
    if (got == 0) break;
    digest.update(std::string_view(buffer, static_cast<size_t>(got)));
  }
  return digest.finish_hex();
}

// The state of one walk over the site. found keeps the first fault and later ones are dropped. The
// walk goes from the disk to the list, so a listed file that is absent from the disk is not a
// finding.
struct ListedWalk {
  const SiteFiles& files;
  std::optional<UnlistedEntry> found;

  bool below_listed_dir(const std::string& dir) const {
    // The slash keeps similar names apart: for "css" the search starts at "css/", so it passes
    // over "css-old/a" and finds "css/main.css". If the first key from there on lacks that prefix,
    // no key has it.
    auto it = files.lower_bound(dir + "/");
    return it != files.end() && it->first.starts_with(dir + "/");
  }

  void fault(std::string path, std::string why) {
    if (!found) found = UnlistedEntry{std::move(path), std::move(why)};
  }

  // An empty prefix marks the top directory. The walk descends only into directories that lead to
  // a listed file, so the recursion is no deeper than the deepest listed path.
  void enter(int dir_fd, const std::string& prefix) {
    std::optional<std::vector<std::string>> names = list_names_at(dir_fd);
    if (!names) return fault(prefix.empty() ? "." : prefix, "cannot be listed");
    for (const std::string& name : *names) {
      if (found) return;
      const std::string path = prefix.empty() ? name : prefix + "/" + name;
      // The manifest cannot list itself, so at the top it needs only to be a regular file and its
      // content is not compared. The same name in a subdirectory is treated like any other file.
      if (prefix.empty() && name == kSiteManifestName) {
        struct stat info;
        if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
          fault(path, "is not a regular file");
        continue;
      }
      struct stat info;
      if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        fault(path, "cannot be read");
      } else if (S_ISLNK(info.st_mode)) {
        fault(path, "is a link");
      } else if (S_ISDIR(info.st_mode)) {
        if (!below_listed_dir(path)) {
          fault(path, "is a directory the site does not list");
          continue;
        }
        // The entry can be replaced between the stat and this open, so the open itself must refuse
        // a link too.
        UniqueFd sub = open_dir_nofollow(dir_fd, name.c_str());
        if (!sub) {
          fault(path, "cannot be opened");
          continue;
        }
        enter(sub.get(), path);
      } else if (!S_ISREG(info.st_mode)) {
        fault(path, "is not a regular file");
      } else {
        auto listed = files.find(path);
        if (listed == files.end()) {
          fault(path, "is not listed");
          continue;
        }
        // O_NOFOLLOW refuses a link put here since the stat, and O_NONBLOCK keeps the open from
        // waiting if a FIFO has taken the file's place.
        UniqueFd file(
            ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file || digest_of_file(file.get()) != listed->second) {
          fault(path, "was changed since the report wrote it");
        }
      }
    }
  }
};

}  // namespace

// The word "export", pid 4711, clock 99 and attempt 0 give "brackwell-export-4711-99-0".
// parse_run_marker takes this form apart again, so the two must change together.
std::string run_dir_name(const RunMarker& marker) {
  return fmt::format("brackwell-{}-{}-{}-{}", marker.word, marker.pid, marker.clock,
                     marker.attempt);
}

std::string run_lock_name(const RunMarker& marker) {
  return marker.lock == LockPlace::Inside ? std::string(".lock") : run_dir_name(marker) + ".lock";
}

// The order of the lines is the order in which parse_run_marker takes them. The attempt and the
// word have no line of their own and are carried by the name.
std::string format_run_marker(const RunMarker& marker) {
  return fmt::format("{}\nprogram {}\nname {}\npid {}\nclock {}\nlock {}\n", kRunHeader,
                     marker.program, run_dir_name(marker), marker.pid, marker.clock,
                     marker.lock == LockPlace::Inside ? "inside" : "beside");
}

std::optional<RunMarker> parse_run_marker(std::string_view text) {
  if (text.size() > kMaxMarkerBytes) return std::nullopt;
  auto header = take_line(text);
  if (!header || *header != kRunHeader) return std::nullopt;
  auto program = take_field(text, "program");
  auto name = take_field(text, "name");
  auto pid_text = take_field(text, "pid");
  auto clock_text = take_field(text, "clock");
  auto lock = take_field(text, "lock");
  // A field that failed is noticed only here, and bytes left after the lock line are refused as
  // well.
  if (!program || !name || !pid_text || !clock_text || !lock || !text.empty()) return std::nullopt;
  RunMarker marker;
  if (*program != "brackwell" && *program != "brackwell-report") return std::nullopt;
  marker.program = *program;
  if (*lock == "inside")
    marker.lock = LockPlace::Inside;
  else if (*lock == "beside")
    marker.lock = LockPlace::Beside;
  else
    return std::nullopt;
  auto pid = canonical_number(*pid_text);
  auto clock = canonical_number(*clock_text);
  if (!pid || !clock) return std::nullopt;
  marker.pid = *pid;
  marker.clock = *clock;
  // The name is the word and the three numbers; the numbers must be the
  // marker's own.
  std::string_view rest = *name;
  if (!rest.starts_with(kDirPrefix)) return std::nullopt;
  rest.remove_prefix(kDirPrefix.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !is_dir_word(rest.substr(0, dash))) return std::nullopt;
  marker.word = rest.substr(0, dash);
  // For "brackwell-export-4711-99-3" the suffix is "4711-99-3". With pid 4711 and clock 99 it must
  // start with "4711-99-", which leaves "3" as the attempt.
  const std::string_view suffix = rest.substr(dash + 1);
  const std::string numbers = fmt::format("{}-{}-", marker.pid, marker.clock);
  if (!suffix.starts_with(numbers)) return std::nullopt;
  auto attempt = canonical_number(suffix.substr(numbers.size()));
  if (!attempt || *attempt > 15) return std::nullopt;
  marker.attempt = static_cast<unsigned>(*attempt);
  // Building the name again from the parsed fields proves that nothing in the marker's name was
  // lost or read differently.
  if (run_dir_name(marker) != *name) return std::nullopt;
  return marker;
}

std::string format_site_manifest(const SiteFiles& files) {
  std::string out(kSiteHeader);
  out += '\n';
  for (const auto& [path, digest] : files) out += digest + " " + path + "\n";
  return out;
}

// A manifest with a header and no entries is valid and gives an empty list. One bad line rejects
// the whole text.
std::optional<SiteFiles> parse_site_manifest(std::string_view text) {
  auto header = take_line(text);
  if (!header || *header != kSiteHeader) return std::nullopt;
  SiteFiles files;
  std::string_view last;
  while (!text.empty()) {
    auto line = take_line(text);
    // 64 digest digits, one space and at least one byte of path make 66.
    if (!line || line->size() < 66 || (*line)[64] != ' ') return std::nullopt;
    const std::string_view digest = line->substr(0, 64);
    const std::string_view path = line->substr(65);
    if (!is_hex_digest(digest) || !is_site_path(path)) return std::nullopt;
    // last is empty only before the first entry, since is_site_path refuses an empty path.
    if (!last.empty() && path <= last) return std::nullopt;  // sorted and unique
    last = path;
    files.emplace(std::string(path), std::string(digest));
  }
  return files;
}

// Nothing returned means that each entry met was the manifest, a directory leading to a listed
// file, or a listed file with its listed digest.
std::optional<UnlistedEntry> find_unlisted_entry(int dir_fd, const SiteFiles& files) {
  ListedWalk walk{files};
  walk.enter(dir_fd, "");
  return walk.found;
}

}  // namespace brackwell
