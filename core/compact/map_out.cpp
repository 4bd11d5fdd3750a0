/*
 * Turns the value of --map-out into a place where the corpus map may be written, or into a refusal
 * that gives the reason. locate_map_out walks the path component by component, from the canonical
 * repository or from `/`, and yields a path below the root or one outside it. check_map_out starts
 * from that result, looks at what is there now, then asks misplaced about a path in the repository
 * and unwritable about both kinds. Those two return a reason or nothing, and refuse puts the
 * reason into the command's wording. The file system is only read, so a refusal leaves nothing to
 * undo.
 */
#include "core/compact/map_out.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/compact/spec_directories.h"
#include "core/support/dir_fd.h"
#include "core/support/portable_path.h"
#include "core/support/unique_fd.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// Holds a reference and a view, so the path as given and the string behind `relative` must outlive
// it.
struct Shown {
  const fs::path& map_out;
  std::string_view relative;  // empty outside the repository
};

// The refusal of --map-out as given, with the repository path it names when
// that reads differently.
CommandError refuse(const Shown& shown, std::string_view reason) {
  const std::string given = shown.map_out.string();
  std::string where = fmt::format("`{}`", given);
  if (!shown.relative.empty() && shown.relative != given)
    where += fmt::format(" (the repository's `{}`)", shown.relative);
  return CommandError::refused(fmt::format(
      "compact: --map-out {} {}; name another file with --map-out, and nothing was written", where,
      reason));
}

// What the first line of an existing regular file says: whether it begins
// a corpus map. Read without following a link and without blocking on a FIFO.
std::optional<bool> begins_corpus_map(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  // A heading longer than these 64 bytes could never match, and every earlier map would then be
  // refused.
  char buffer[64];
  size_t held = 0;
  while (held < sizeof buffer) {
    ssize_t got = ::read(fd.get(), buffer + held, sizeof buffer - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    held += static_cast<size_t>(got);
  }
  std::string_view head(buffer, held);
  // Without a newline in what was read, find gives npos and the whole head is compared, so a map
  // that holds just its heading still counts.
  std::string_view line = head.substr(0, head.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line == kCorpusMapHeading;
}

// Why a map path inside the repository may not be written, or nothing.
std::optional<std::string> misplaced(const LayoutConfig& layout, const CompactionResult& result,
                                     std::string_view path, bool earlier_map) {
  // Compared with each component, not just the first, so `vendor/lib/.git/map.md` is refused as
  // well.
  for (const std::string& part : path_components(path))
    if (part == ".git") return "lies inside `.git`, where git keeps the repository";
  const std::string specs_dir = normalize_specs_dir(layout.specs_dir);
  // An empty specs directory skips this test and leaves it to spec_directory_of to find a spec
  // directory around the path.
  if (!specs_dir.empty() && path_within_dir(specs_dir, path))
    return fmt::format("lies inside the specs directory `{}`", specs_dir);
  if (auto dir = spec_directory_of(specs_dir, path))
    return fmt::format("lies inside the spec directory `{}`", join_specs_path(specs_dir, *dir));
  // The configured directory as it may be spelled ("././.derived"), made plain.
  if (path_within_dir(fs::path(layout.derived_dir).lexically_normal().generic_string(), path))
    return fmt::format("lies inside the derived directory `{}`", layout.derived_dir);
  for (const std::string& dir : result.removed_directories)
    if (path_within_dir(dir, path))
      return fmt::format("lies inside `{}`, which this compaction removes", dir);
  for (const RewrittenFile& file : result.writes) {
    // A move from `docs/a.md` to `notes/a.md` refuses both paths, even when an earlier map is
    // there; a file rewritten in place is refused only when it is not an earlier map.
    const bool moves = file.path != file.previous_path;
    if (moves && file.previous_path == path) return "is a file this compaction moves";
    if (moves && file.path == path)
      return fmt::format("is where this compaction moves `{}`", file.previous_path);
    // An earlier map that the rewrite touched is replaced by the new one.
    if (file.path == path && !earlier_map) return "is a file this compaction rewrites";
  }
  if (auto reason = check_portable_path(path)) return std::string(*reason);
  return std::nullopt;
}

// Why the map could not be written there, asked of the nearest directory
// that exists now (the others are made by the apply): it must be one this
// process may write into. Nothing is created to find out.
std::optional<std::string> unwritable(const fs::path& file) {
  fs::path dir = file.parent_path();
  bool made = false;
  // `made` turns true with the first climb, so at the end it tells whether directories are missing
  // between `dir` and the file.
  for (;; made = true) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        return fmt::format("needs the directory `{}`, which is a file", dir.string());
      break;
    }
    // ENOTDIR means that a file stands somewhere above, so the climb goes on until stat reaches
    // it: for `/a/file/x/map.md`, `/a/file/x` fails with ENOTDIR and `/a/file` is then reported as
    // a file.
    if (errno != ENOENT && errno != ENOTDIR)
      return fmt::format("lies under `{}`, which cannot be read ({})", dir.string(),
                         std::strerror(errno));
    if (!dir.has_parent_path() || dir.parent_path() == dir)
      return fmt::format("lies under `{}`, which does not exist", dir.string());
    dir = dir.parent_path();
  }
  // Making an entry in a directory takes both write and search permission.
  if (::access(dir.c_str(), W_OK | X_OK) == 0) return std::nullopt;
  if (made)
    return fmt::format("needs directories made in `{}`, where this process cannot write ({})",
                       dir.string(), std::strerror(errno));
  return fmt::format("lies in `{}`, where this process cannot write ({})", dir.string(),
                     std::strerror(errno));
}

}  // namespace

Result<MapLocation> locate_map_out(const fs::path& root, const fs::path& map_out) {
  std::error_code ec;
  // The walk replaces links outside the repository by their canonical targets, so the repository
  // must be canonical too, or a path that leads into it through such a link would count as
  // outside.
  const fs::path repo = fs::canonical(root, ec);
  if (ec)
    return fail(CommandError::io(
        fmt::format("compact: cannot resolve the repository {}: {}", root.string(), ec.message())));
  const Shown shown{map_out, {}};
  if (map_out.empty()) return fail(refuse(shown, "names no file"));
  if (const std::string given = map_out.string(); given.ends_with('/') || given.ends_with("/."))
    return fail(refuse(shown, "ends with `/`, so it names a directory, not the map's file"));
  const std::vector<std::string> parts = path_components(map_out.string());
  const bool relative = map_out.is_relative();
  fs::path current = relative ? repo : fs::path("/");
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == "..") {
      // `docs/../x` comes back to the repository and goes on, while `docs/../../x` is refused at
      // its second `..`.
      if (relative && current == repo)
        return fail(refuse(shown,
                           "leads out of the repository (an absolute path may name a file "
                           "outside it)"));
      current = current.parent_path();
      continue;
    }
    fs::path next = current / part;
    const bool last = i + 1 == parts.size();
    struct stat st;
    // Nothing can be looked up here, so the name is taken as spelled and the walk goes on; a map
    // in directories yet to be made is located this way.
    if (::lstat(next.c_str(), &st) != 0) {
      current = std::move(next);
      continue;
    }
    // Asked of the directory that holds this step, not of the step itself: where a link stands
    // decides whether it is refused or followed, not where it points.
    const bool in_repo = is_within_directory(repo, current);
    const std::string step =
        in_repo ? next.lexically_relative(repo).generic_string() : next.string();
    if (!last && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))
      return fail(refuse(shown, fmt::format("lies under `{}`, which is not a directory", step)));
    if (S_ISLNK(st.st_mode)) {
      if (last) return fail(refuse(shown, "is a symbolic link"));
      if (in_repo)
        return fail(refuse(shown, fmt::format("lies under `{}`, a symbolic link", step)));
      // Outside the repository a link is followed as the system would, and
      // may lead into it.
      if (fs::path target = fs::canonical(next, ec); !ec) next = std::move(target);
    }
    current = std::move(next);
  }
  if (!is_within_directory(repo, current)) return MapLocation{"", current};
  std::string inside = current.lexically_relative(repo).generic_string();
  if (inside.empty() || inside == ".") return fail(refuse(shown, "names the repository itself"));
  return MapLocation{std::move(inside), {}};
}

Result<MapLocation> check_map_out(const fs::path& root, const LayoutConfig& layout,
                                  const CompactionResult& result, const fs::path& map_out) {
  auto located = locate_map_out(root, map_out);
  if (!located) return located;
  const Shown shown{map_out, located->relative};
  const fs::path file = located->relative.empty() ? located->outside : root / located->relative;
  struct stat st;
  // Stays empty when nothing is at the path; a file that is there sets it to true or false, or is
  // refused below as unreadable.
  std::optional<bool> earlier_map;
  if (::lstat(file.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(refuse(shown, "is a directory"));
    if (!S_ISREG(st.st_mode)) return fail(refuse(shown, "is not a regular file"));
    earlier_map = begins_corpus_map(file);
    if (!earlier_map)
      return fail(refuse(shown, "cannot be read to tell whether it is an earlier corpus map"));
  }
  // Asked before the refusal of a file that is not a map, so that a corpus file is refused for
  // where it lies and not for its first line.
  if (!located->relative.empty())
    if (auto reason = misplaced(layout, result, located->relative, earlier_map.value_or(false)))
      return fail(refuse(shown, *reason));
  // An empty optional does not equal false, so a path with nothing there passes.
  if (earlier_map == false)
    return fail(refuse(shown, fmt::format("is a file that is not an earlier corpus map (its first "
                                          "line is not `{}`)",
                                          kCorpusMapHeading)));
  if (auto reason = unwritable(file)) return fail(refuse(shown, *reason));
  return located;
}

}  // namespace brackwell
