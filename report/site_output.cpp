/*
 * Builds a generated site in a scratch directory beside its destination, then renames it into
 * place. SiteStaging::open checks the destination and makes the directories, write stores files
 * and collects their SHA-256 digests, and finish turns those digests into the manifest and swaps.
 * An old site's manifest decides whether it may be replaced, and it is consulted again at each
 * stage, because the place can change between looks. The destructor clears away whatever finish
 * did not complete.
 */
#include "report/site_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/git/scratch_dir.h"
#include "core/support/dir_fd.h"
#include "core/support/hash.h"
#include "core/support/interrupt_cleanup.h"
#include "core/support/step_hook.h"
#include "core/support/unique_fd.h"

namespace brackwell::report {
namespace fs = std::filesystem;
namespace {

// The points a test may end a run at: the parents of --out made, the
// staging directory made, the manifest written, the site in place.
constexpr std::string_view kStepHook = "BRACKWELL_TEST_REPORT_STEP";

CommandError io_error(std::string_view what, const fs::path& path, int error) {
  return CommandError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)));
}

// errno of the first failure, 0 when the file is written whole.
int write_file(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as EIO rather than retried without
    // end. A short write only advances done, and the loop writes the rest.
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      ::close(fd);
      return error;
    }
    done += static_cast<size_t>(wrote);
  }
  // Some file systems report a failed write only on close, so its result counts too.
  return ::close(fd) == 0 ? 0 : errno;
}

// Folds ASCII letters only, whatever the locale: ".GIT" equals ".git" because 'G' (71) becomes 'g'
// (103), while other bytes are compared as they are.
bool equals_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Missing means no entry by that name could be inspected, Unreadable that one is there but was not
// accepted. Callers refuse both for a directory that is not empty.
enum class ManifestState : uint8_t { Missing, Unreadable, Read };
struct Manifest {
  ManifestState state = ManifestState::Missing;
  SiteFiles files;
};

// The site manifest of the directory open at dir_fd: a regular file, not
// a link, of a sane size, in this release's form.
Manifest read_manifest(int dir_fd) {
  Manifest manifest;
  const std::string name(kSiteManifestName);
  struct stat info;
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return manifest;
  // From here an entry exists, so every early return below reports Unreadable until parsing
  // succeeds.
  manifest.state = ManifestState::Unreadable;
  if (!S_ISREG(info.st_mode) || info.st_size > (64 << 20)) return manifest;
  // The entry may have been swapped since fstatat: O_NOFOLLOW refuses a link, and O_NONBLOCK keeps
  // the open from waiting on a FIFO without a writer.
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return manifest;
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return manifest;
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > (64u << 20)) return manifest;
  }
  if (auto files = parse_site_manifest(text)) {
    manifest.state = ManifestState::Read;
    manifest.files = std::move(*files);
  }
  return manifest;
}

// What was swapped out of the place, now inside the run's own directory:
// empty, or still only what its manifest lists.
Result<void> swapped_out_is_a_site(const fs::path& dir_path) {
  UniqueFd dir(::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return fail(io_error("open", dir_path, errno));
  std::optional<std::vector<std::string>> names = list_names_at(dir.get());
  if (names && names->empty()) return {};
  Manifest manifest = read_manifest(dir.get());
  if (manifest.state != ManifestState::Read)
    return fail(CommandError::usage("--out changed while the site was written; it is left alone"));
  if (auto entry = find_unlisted_entry(dir.get(), manifest.files))
    return fail(CommandError::usage(
        fmt::format("--out changed while the site was written ({} {}); it is left alone",
                    entry->path, entry->why)));
  return {};
}

}  // namespace

// Only looks and changes nothing, so open and finish can both call it. Tests on the path's
// spelling come first, then those on its resolved form, then those on what lies there.
Result<void> check_site_place(const fs::path& out, const fs::path& repo) {
  const std::string shown = out.string();
  auto refused = [&](std::string_view why) {
    return fail(CommandError::usage(fmt::format("--out {} {}", shown, why)));
  };
  if (out.empty()) return fail(CommandError::usage("--out is empty; name the site's directory"));
  fs::path named = out;
  if (named.filename().empty()) named = named.parent_path();  // "site/"
  const std::string last = named.filename().string();
  if (last == "." || last == ".." || named.empty() || named.lexically_normal() == ".")
    return refused("names the current directory or one above it; name the site's own directory");
  std::error_code ec;
  const fs::path absolute = fs::absolute(named, ec).lexically_normal();
  if (ec) return fail(io_error("resolve", out, ec.value()));
  const fs::path real = fs::weakly_canonical(absolute, ec);
  // Both forms are searched, the normalised one and the one with links resolved, so a link leading
  // into a .git directory is caught too. If resolving failed, the first is searched twice.
  for (const fs::path& form : {absolute, ec ? absolute : real})
    for (const fs::path& part : form)
      if (equals_folded(part.string(), ".git"))
        return refused("is inside a .git directory; name a directory outside it");
  const fs::path real_repo = fs::weakly_canonical(fs::absolute(repo, ec), ec);
  if (!ec && !real.empty()) {
    // The repository's path as seen from the site. With the repository at /w/repo, a site at /w
    // gives "repo" and is refused, the repository itself gives ".", and /w/repo/site gives "..",
    // which is allowed.
    const std::string inside = real_repo.lexically_relative(real).generic_string();
    if (inside == "." || (!inside.empty() && !inside.starts_with("..")))
      return refused(
          "is the repository the report reads, or holds it; name a directory for the site alone");
  }

  struct stat info;
  if (::lstat(absolute.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(io_error("inspect", out, errno));
  }
  if (S_ISLNK(info.st_mode)) return refused("is a symbolic link; name the directory itself");
  if (!S_ISDIR(info.st_mode))
    return refused(
        "exists and is not a directory; name a new or empty directory, or one brackwell-report "
        "wrote");
  struct stat parent;
  // A rename cannot cross file systems, and the staging directory is made in the parent, so a
  // mount point could not be swapped.
  if (::stat(absolute.parent_path().c_str(), &parent) == 0 && parent.st_dev != info.st_dev)
    return refused(
        "is on another file system than the directory it is in (a mount point); name a "
        "directory inside it");
  UniqueFd dir(::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return fail(io_error("open", out, errno));
  struct stat git;
  if (::fstatat(dir.get(), ".git", &git, AT_SYMLINK_NOFOLLOW) == 0)
    return refused("holds .git; a repository is never replaced by a site");
  std::optional<std::vector<std::string>> names = list_names_at(dir.get());
  if (!names) return fail(io_error("list", out, errno));
  if (names->empty()) return {};
  auto manifest = read_manifest(dir.get());
  if (manifest.state == ManifestState::Missing)
    return refused(
        "is a directory brackwell-report did not write, and it is not empty; it is left alone "
        "(name a new or empty directory)");
  if (manifest.state == ManifestState::Unreadable)
    return refused(fmt::format(
        "holds a {} that is not a site manifest of this release (a site of an earlier release "
        "is left alone: remove it yourself, or name a new or empty directory)",
        kSiteManifestName));
  if (auto entry = find_unlisted_entry(dir.get(), manifest.files))
    return refused(fmt::format(
        "holds {} which {}; a site is replaced only when it holds just what the report wrote "
        "(it is left alone: name a new or empty directory)",
        entry->path, entry->why));
  return {};
}

Result<std::unique_ptr<SiteStaging>> SiteStaging::open(const fs::path& out, const fs::path& repo) {
  if (auto place = check_site_place(out, repo); !place) return fail(std::move(place.error()));
  std::error_code ec;
  fs::path absolute = fs::absolute(out, ec).lexically_normal();
  if (ec) return fail(io_error("resolve", out, ec.value()));
  if (absolute.filename().empty()) absolute = absolute.parent_path();
  // The missing parents are made now, and taken away again if the run
  // does not finish.
  std::vector<fs::path> missing;
  // Collected innermost first: for /w/a/b/site with only /w present, missing is /w/a/b, /w/a. The
  // loop below walks it backwards, so /w/a is made before /w/a/b.
  for (fs::path at = absolute.parent_path(); !at.empty() && at != at.parent_path();
       at = at.parent_path()) {
    struct stat info;
    if (::lstat(at.c_str(), &info) == 0) break;
    missing.push_back(at);
  }
  // The object exists before the first mkdir, so each early return below runs the destructor,
  // which removes the parents made so far.
  std::unique_ptr<SiteStaging> staging(new SiteStaging(out, repo, absolute, {}));
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // A signal's cleanup finds each parent registered or not yet made.
    InterruptHold hold;
    if (::mkdir(it->c_str(), 0777) != 0) return fail(io_error("create", *it, errno));
    register_made_dir(*it);
    staging->made_parents_.push_back(*it);
  }
  reached_step(kStepHook);
  auto scratch = create_scratch_dir({.word = "report",
                                     .exhausted = "cannot make a directory beside " + out.string(),
                                     .parent = absolute.parent_path(),
                                     .lock = LockPlace::Beside});
  if (!scratch) return fail(std::move(scratch.error()));
  staging->scratch_ = std::make_unique<ScratchDir>(std::move(*scratch));
  auto site = staging->scratch_->make_subdir("site");
  if (!site) return fail(std::move(site.error()));
  staging->site_ = std::move(*site);
  reached_step(kStepHook);
  return staging;
}

// The scratch directory goes first, since it lies in the innermost parent and rmdir removes only
// empty directories. The first failing rmdir ends the loop, as a parent that remains keeps those
// outside it non-empty. Registration is dropped last, so a signal's cleanup still knows the
// parents during the removal.
SiteStaging::~SiteStaging() {
  scratch_.reset();
  if (!finished_)
    for (auto it = made_parents_.rbegin(); it != made_parents_.rend(); ++it)
      if (::rmdir(it->c_str()) != 0) break;
  for (const fs::path& parent : made_parents_) unregister_made_dir(parent);
}

// The mutex guards files_ and folders_; hashing and writing the bytes happen outside it, so
// threads wait only for the bookkeeping. Writing the same relative path again replaces its digest.
Result<void> SiteStaging::write(std::string_view relative, const std::string& bytes) {
  const fs::path path = site_ / relative;
  std::string digest = sha256_hex(bytes);
  {
    std::lock_guard lock(mutex_);
    files_.insert_or_assign(std::string(relative), std::move(digest));
    const size_t slash = relative.rfind('/');
    if (slash != std::string_view::npos) {
      const std::string_view folder = relative.substr(0, slash);
      // For "a/b/c.html" the folder is "a/b". It is created under the lock and remembered only
      // after success, so a thread that finds it in folders_ can write into it at once.
      if (!folders_.contains(folder)) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return fail(io_error("create", path.parent_path(), ec.value()));
        folders_.emplace(folder);
      }
    }
  }
  if (int error = write_file(path, bytes); error != 0) return fail(io_error("write", path, error));
  ++written_;
  return {};
}

// Call it after every write has returned: files_ is read here without the mutex.
Result<void> SiteStaging::finish() {
  const fs::path manifest = site_ / kSiteManifestName;
  if (int error = write_file(manifest, format_site_manifest(files_)); error != 0)
    return fail(io_error("write", manifest, error));
  ++written_;
  reached_step(kStepHook);
  // The place is checked again: another run may have made it meanwhile.
  if (auto place = check_site_place(out_, repo_); !place) return place;
  // umask() reports the mask only by replacing it, and the mask belongs to the whole process, so
  // no other thread may create files between the two calls. With 022 the site gets mode 0755, as a
  // plain mkdir would give.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(site_.c_str(), 0777 & ~mask) != 0) return fail(io_error("chmod", site_, errno));

  // The old site, if any, ends up where the new one was written, inside
  // the run's own directory, which then removes it: it is looked at once
  // more there, and put back unless it still holds only what the report
  // wrote.
  const fs::path& absolute = absolute_;
  // Exchanges the two names in one step, so a reader finds either the old directory or the new
  // one. Afterwards site_ is the path of the old one, which is why that path is inspected.
  if (::renameat2(AT_FDCWD, site_.c_str(), AT_FDCWD, absolute.c_str(), RENAME_EXCHANGE) == 0) {
    if (auto old = swapped_out_is_a_site(site_); !old) {
      if (::renameat2(AT_FDCWD, site_.c_str(), AT_FDCWD, absolute.c_str(), RENAME_EXCHANGE) != 0) {
        // Neither can be put back: the run's directory is kept, and said.
        const fs::path kept = scratch_->path();
        (void)scratch_->release();
        return fail(CommandError::io(
            fmt::format("{}; what was at --out {} is now at {} and was not removed",
                        old.error().message(), out_.string(), kept.string())));
      }
      return old;
    }
    // Set only once the new site is in place: the destructor then keeps the parents, and the old
    // site goes with the scratch directory.
    finished_ = true;
    reached_step(kStepHook);
    return {};
  }
  // The exchange needs both names, so ENOENT here means nothing is at the destination and a plain
  // rename is enough. If a directory appears meanwhile, rename replaces it only when it is empty.
  if (errno == ENOENT) {
    if (::rename(site_.c_str(), absolute.c_str()) == 0) {
      finished_ = true;
      reached_step(kStepHook);
      return {};
    }
    return fail(io_error("rename into", absolute, errno));
  }
  // A file system without the exchange: the old site is moved aside into
  // the run's directory first.
  const fs::path aside = scratch_->path() / "old";
  if (::rename(absolute.c_str(), aside.c_str()) != 0)
    return fail(io_error("move aside", absolute, errno));
  if (auto old = swapped_out_is_a_site(aside); !old) {
    if (::rename(aside.c_str(), absolute.c_str()) != 0) {
      const fs::path kept = scratch_->path();
      (void)scratch_->release();
      return fail(CommandError::io(
          fmt::format("{}; what was at --out {} is now at {} and was not removed",
                      old.error().message(), out_.string(), (kept / "old").string())));
    }
    return old;
  }
  if (::rename(site_.c_str(), absolute.c_str()) != 0) {
    // Kept before the old site is moved back, since that call may change errno.
    int error = errno;
    ::rename(aside.c_str(), absolute.c_str());
    return fail(io_error("rename into", absolute, error));
  }
  finished_ = true;
  return {};
}

}  // namespace brackwell::report
