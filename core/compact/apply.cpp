/*
 * Carries out a finished compaction on the file tree through a journal, so that a failed run can
 * be put back. apply_compaction() first inspects the paths inside the root and refuses before any
 * change, then has StepList turn the result into ordered steps, and last hands these to a
 * Transaction to run, restore or finish. StepList only plans: it reads the disk but changes
 * nothing, and tracks what earlier steps will have written, removed or set aside, because a later
 * step must fit the tree as it will be by then. Set-asides are planned first, then moves and
 * rewrites, the map, and the drops.
 */
#include "core/compact/apply.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/compact/map_out.h"
#include "core/compact/transaction.h"
#include "core/support/dir_fd.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/portable_path.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

// The suffix is joined to the message, so callers pass text without a final stop, and may use this
// only while nothing has been changed.
CommandError refused(std::string message) {
  return CommandError::refused(message + ", and nothing was written");
}

// A created file is one the apply writes at a new path: a moved file's
// target or the map. Only such a path must be portable; the others exist.
enum class Role : uint8_t { RemovedDirectory, CreatedFile, RewrittenFile, OldFile };

// What a path below the root holds now, checked component by component
// without following links. The mode of an existing regular file is kept.
struct Inspected {
  // Empty when nothing exists at the path yet; also filled for a directory that is to be removed.
  std::optional<mode_t> mode;
};

// Walks from the root one component at a time with lstat, so a link in the middle of the path is
// seen and not passed through. The role decides how strict the path check is and what type the
// last component must have.
Result<Inspected> inspect(const fs::path& root, std::string_view path, Role role) {
  if (role == Role::CreatedFile) {
    if (auto reason = check_portable_path(path))
      return fail(refused(fmt::format("compact: `{}` {}", path, *reason)));
  } else if (!stays_in_repository(path)) {
    // Paths that already exist need not be portable, but must still not lead out of the root.
    return fail(refused(fmt::format("compact: `{}` is not a path inside the repository", path)));
  }
  std::vector<std::string> parts = path_components(path);
  // Later code takes the last component without asking, as set_aside() does with parts.back(), so
  // an empty path has to stop here.
  if (parts.empty()) return fail(refused(fmt::format("compact: `{}` names no file", path)));
  fs::path current = root;
  std::string relative;
  for (size_t i = 0; i < parts.size(); ++i) {
    current /= parts[i];
    if (!relative.empty()) relative += '/';
    relative += parts[i];
    struct stat st;
    // The walk ends at the first component that is not there: nothing below it can be in the way,
    // and the empty mode tells the caller that no file exists.
    if (::lstat(current.c_str(), &st) != 0) return Inspected{};
    const bool last = i + 1 == parts.size();
    if (S_ISLNK(st.st_mode)) {
      if (last)
        return fail(refused(fmt::format(
            "compact: `{}` is a symbolic link; the rewrite neither follows nor replaces one",
            path)));
      // Names both the full path and the component reached so far, so the user can see which
      // parent is the link.
      return fail(refused(fmt::format(
          "compact: `{}` lies under `{}`, a symbolic link; the rewrite never goes through one",
          path, relative)));
    }
    if (!last && !S_ISDIR(st.st_mode))
      return fail(refused(fmt::format("compact: `{}` is in the way of `{}`: it is not a directory",
                                      relative, path)));
    if (last) {
      // A directory that is already gone has passed above; only something else standing at its
      // name is refused.
      if (role == Role::RemovedDirectory && !S_ISDIR(st.st_mode))
        return fail(refused(fmt::format("compact: `{}` is no longer a directory", path)));
      if (role != Role::RemovedDirectory && !S_ISREG(st.st_mode))
        return fail(refused(fmt::format(
            "compact: `{}` is not a regular file, where the rewrite writes or removes one", path)));
      // The mask drops the file type and keeps the permission and special bits: 0100644 becomes
      // 0644.
      return Inspected{static_cast<mode_t>(st.st_mode & 07777)};
    }
  }
  return Inspected{};
}

// The directory whose name a file's move changes, with the rest of the
// path kept: "specs/002-b" for specs/002-b/x/a.md -> specs/001-b/x/a.md.
struct MovedDirectory {
  std::string from;
  std::string to;
};

std::optional<MovedDirectory> moved_directory(const RewrittenFile& file) {
  const std::vector<std::string> was = path_components(file.previous_path);
  const std::vector<std::string> is = path_components(file.path);
  if (was.size() != is.size()) return std::nullopt;
  size_t at = 0;
  while (at < was.size() && was[at] == is[at]) ++at;
  // Stops both when the paths are the same and when only the last component differs, which is a
  // renamed file and not a renamed directory.
  if (at + 1 >= was.size()) return std::nullopt;
  for (size_t i = at + 1; i < was.size(); ++i)
    if (was[i] != is[i]) return std::nullopt;
  MovedDirectory out;
  // Includes the component that differs, so both names have the same parent and the same depth.
  for (size_t i = 0; i <= at; ++i) {
    out.from += (i ? "/" : "") + was[i];
    out.to += (i ? "/" : "") + is[i];
  }
  return out;
}

// The empty string stands for no moved directory. It can't match a key of the moves map, whose
// keys have at least one component.
std::string moved_from(const RewrittenFile& file) {
  auto dir = moved_directory(file);
  return dir ? dir->from : std::string();
}

// Strictly below: a directory is not within itself. The slash check keeps specs/002-bc/a.md from
// counting as within specs/002-b, and the size check makes that index valid.
bool within(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

// The writes of one directory that moves whole, in the order of the result.
struct DirectoryMove {
  std::string to;
  // Indexes into CompactionResult::writes in rising order, so front() is the first write of the
  // group that apply_compaction() meets.
  std::vector<size_t> writes;
};

// The directories every file of which moves to one new name, by their old
// name; one that any other write or the map touches is left out.
std::map<std::string, DirectoryMove> collect_directory_moves(const CompactionResult& result,
                                                             std::string_view map_path) {
  std::map<std::string, DirectoryMove> moves;
  std::set<std::string> mixed;
  for (size_t i = 0; i < result.writes.size(); ++i) {
    const RewrittenFile& file = result.writes[i];
    if (file.path == file.previous_path) continue;
    auto dir = moved_directory(file);
    if (!dir) continue;
    auto [at, added] = moves.try_emplace(dir->from, DirectoryMove{dir->to, {}});
    // try_emplace keeps the first new name seen, so a file of the same old directory with another
    // new name marks the whole group as mixed. Such groups are erased only after the loop, or a
    // later file could start the group afresh.
    if (at->second.to != dir->to) mixed.insert(dir->from);
    at->second.writes.push_back(i);
  }
  for (const std::string& dir : mixed) moves.erase(dir);
  for (auto it = moves.begin(); it != moves.end();) {
    const std::string& from = it->first;
    const std::string& to = it->second.to;
    // The map would be an extra file in a directory whose contents must match the moved files
    // exactly, so it rules out the group under either name.
    bool touched = within(map_path, from) || within(map_path, to);
    for (size_t i = 0; !touched && i < result.writes.size(); ++i) {
      const RewrittenFile& file = result.writes[i];
      // The group's own files lie within both names by nature and must not count against it.
      if (moved_from(file) == from) continue;
      // Looks at the old and the new path of each other write. In a chain 003-b -> 002-b -> 001-b
      // both groups drop out, since each has the other's files under 002-b.
      touched = within(file.path, from) || within(file.path, to) ||
                within(file.previous_path, from) || within(file.previous_path, to);
    }
    it = touched ? moves.erase(it) : std::next(it);
  }
  return moves;
}

// The steps of the apply, in the order they are taken, with what each
// needs. Directories a write needs are made first, each once.
class StepList {
 public:
  // Keeps references only, so the root and the read record must outlive the list.
  StepList(const fs::path& root, const ReadRecord& read) : root_(root), read_(read) {}

  // Plans a rename to a hidden sibling instead of a deletion, so the contents remain until
  // drops(). With process id 4242, specs/002-b goes to specs/.002-b.brackwell-removed-4242, in the
  // same parent directory.
  void set_aside(const std::string& dir) {
    std::vector<std::string> parts = path_components(dir);
    const std::string name = parts.back();
    parts.pop_back();
    std::string aside;
    for (const std::string& part : parts) aside += part + "/";
    aside += fmt::format(".{}.brackwell-removed-{}", name, ::getpid());
    JournalStep step{JournalStepKind::SetAside, dir, {}, aside, {}, {}, 0};
    StepInput input;
    // The listing the compaction read goes along with the step, if there is one, as the record of
    // what the directory held.
    if (auto listed = read_.dirs.find(dir); listed != read_.dirs.end())
      input.entries = &listed->second;
    input.action = fmt::format("removing {}", dir);
    add(std::move(step), std::move(input));
    drops_.push_back(aside);
    // Lets a later move_directory() take this name although the directory is still on disk while
    // planning.
    set_aside_.insert(dir);
  }

  // A file written where one is (Replace) or where none is (Create).
  // A moved file's target is new: whatever is there was not read, and is
  // refused when the step comes.
  void write(const std::string& path, std::string_view content, std::optional<mode_t> mode,
             const std::string& creating, const std::string& writing, bool moved_to = false) {
    // Comes before the file's own step, because steps run in the order they are added.
    ensure_parents(path, creating);
    // A leading slash marks a map outside the root; other paths are relative to it.
    const fs::path file = path.starts_with('/') ? fs::path(path) : root_ / fs::path(path);
    struct stat st {};
    const bool there =
        !moved_to && ::lstat(file.c_str(), &st) == 0 && !written_away_.contains(path);
    // The disk shows the tree before the run, so it is corrected by the plan: a path an earlier
    // step removes counts as free, and one an earlier step writes counts as taken.
    if (there || written_.contains(path)) {
      JournalStep step{JournalStepKind::Replace,
                       path,
                       backup_name(),
                       {},
                       {},
                       sha256_hex(content),
                       static_cast<uint32_t>(mode.value_or(st.st_mode & 07777))};
      StepInput input{content, nullptr, nullptr, {}, writing};
      if (written_.contains(path)) {
        // By the time this step runs the file holds what the earlier step wrote, so that digest is
        // the one to expect, not the one on disk now.
        step.old_digest = written_[path];
      } else if (auto known = read_.files.find(path); known != read_.files.end()) {
        step.old_digest = known->second.digest;
        input.read = &known->second;
      } else {
        // Not read by the compaction (an earlier map): taken as it is now.
        auto bytes = read_unlinked_file_bytes(file);
        // Held by pointer so that the address given to the step stays valid when the vector grows.
        extra_.push_back(std::make_unique<FileRead>(
            note_file_read(file_stamp_of(st), bytes ? *bytes : std::string())));
        step.old_digest = extra_.back()->digest;
        input.read = extra_.back().get();
      }
      add(std::move(step), std::move(input));
    } else {
      JournalStep step{JournalStepKind::Create,
                       path,
                       {},
                       {},
                       {},
                       sha256_hex(content),
                       static_cast<uint32_t>(mode.value_or(0))};
      add(std::move(step), StepInput{content, nullptr, nullptr, {}, writing});
    }
    // These two updates are what later calls go by: the path now exists in the plan with this
    // content, even if an earlier step had removed it.
    written_[path] = sha256_hex(content);
    written_away_.erase(path);
  }

  // A moved file's old path, then each directory that its move may leave
  // empty, up to the one whose name the move changed.
  void remove_old(const std::string& path, const std::string& moved_to, mode_t mode) {
    const std::string action = fmt::format("removing {}", path);
    JournalStep step{JournalStepKind::Remove,    path, backup_name(), {}, {}, {},
                     static_cast<uint32_t>(mode)};
    StepInput input{{}, nullptr, nullptr, {}, action};
    if (auto known = written_.find(path); known != written_.end()) {
      step.old_digest = known->second;
    } else if (auto read = read_.files.find(path); read != read_.files.end()) {
      step.old_digest = read->second.digest;
      input.read = &read->second;
    } else {
      auto bytes = read_unlinked_file_bytes(root_ / fs::path(path));
      step.old_digest = sha256_hex(bytes ? *bytes : std::string());
    }
    // The first file to leave a directory checks that no other came meanwhile,
    // which would be left behind.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
      if (auto listed = read_.dirs.find(path.substr(0, slash));
          listed != read_.dirs.end() && left_from_.insert(listed->first).second)
        input.entries = &listed->second;
    add(std::move(step), std::move(input));
    written_.erase(path);
    written_away_.insert(path);
    std::vector<std::string> parts = path_components(path);
    const std::vector<std::string> target = path_components(moved_to);
    size_t shared = 0;
    // Counts the leading components both paths share, which are directories the new path still
    // needs.
    while (shared < parts.size() && shared < target.size() && parts[shared] == target[shared])
      ++shared;
    parts.pop_back();
    // Goes from the deepest directory upwards. For specs/002-b/x/a.md -> specs/001-b/x/a.md one
    // component is shared, so specs/002-b/x and then specs/002-b get a step, and specs stays.
    while (parts.size() > shared) {
      std::string dir;
      for (const std::string& part : parts) dir += (dir.empty() ? "" : "/") + part;
      struct stat st;
      // The mode is noted so that the journal can tell how the directory was; 0755 stands in when
      // it can't be read now.
      const mode_t dir_mode =
          ::lstat((root_ / fs::path(dir)).c_str(), &st) == 0 ? st.st_mode & 07777 : 0755;
      add({JournalStepKind::RemoveDir, dir, {}, {}, {}, {}, static_cast<uint32_t>(dir_mode)},
          StepInput{{}, nullptr, nullptr, {}, action});
      parts.pop_back();
    }
  }

  // A directory that moves whole: its files are written into a directory
  // filled beside the new name, the old one is set aside (checked to hold
  // what was read), and the filled one is renamed in, so that no directory
  // stands half-filled at its final name. False, with nothing added, when
  // the directory cannot move so: something in it stays, or its new name is
  // taken by what no earlier step sets aside; the files then move one by one.
  bool move_directory(const std::string& from, const std::string& to,
                      const std::vector<const RewrittenFile*>& files,
                      const std::vector<mode_t>& modes) {
    // Both names need a parent part, because the rfind and substr calls below rely on a slash. A
    // directory directly under the root therefore moves file by file.
    if (from.find('/') == std::string::npos || to.find('/') == std::string::npos) return false;
    const std::string parent = from.substr(0, from.rfind('/'));
    if (to.substr(0, to.rfind('/')) != parent) return false;
    struct stat st;
    // A new name in use is acceptable only if an earlier step moves it away before the rename
    // comes.
    if (::lstat((root_ / fs::path(to)).c_str(), &st) == 0 && !set_aside_.contains(to)) return false;
    const std::string to_name = to.substr(to.rfind('/') + 1);
    const std::string filled = fmt::format("{}/.{}.brackwell-new-{}", parent, to_name, ::getpid());
    // The filling place must be new, or what already lies there would be renamed in with the moved
    // files.
    if (::lstat((root_ / fs::path(filled)).c_str(), &st) == 0) return false;
    UniqueFd root_fd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return false;
    DirChain chain = open_dir_chain(root_fd.get(), path_components(from), false);
    if (!chain.fd) return false;
    // Lists the directory as it is now, not as the compaction read it, so a file added since then
    // makes the whole move impossible.
    auto listing =
        std::make_unique<std::vector<DirEntryRead>>(list_dir_entries(chain.fd.get(), true));
    // Every file below it moves, with a record of its read; every directory
    // below it is made again on the way to one.
    std::set<std::string> moving;
    std::set<std::string> dirs;
    std::vector<std::pair<std::string, const FileRead*>> reads;
    for (const RewrittenFile* file : files) {
      // The set-aside step takes a read record for each file, so one file without a record rules
      // out the whole move.
      auto read = read_.files.find(file->previous_path);
      if (read == read_.files.end()) return false;
      // With `from` as specs/002-b, specs/002-b/x/y/a.md becomes x/y/a.md, and the loop below adds
      // x and x/y to the directories.
      std::string below = file->previous_path.substr(from.size() + 1);
      for (size_t slash = below.find('/'); slash != std::string::npos;
           slash = below.find('/', slash + 1))
        dirs.insert(below.substr(0, slash));
      reads.emplace_back(below, &read->second);
      moving.insert(std::move(below));
    }
    size_t found = 0;
    for (const DirEntryRead& entry : *listing) {
      if (entry.type == 'f' && moving.contains(entry.path)) {
        ++found;
      } else if (entry.type != 'd' || !dirs.contains(entry.path)) {
        // A file that does not move, an entry of another type or a directory that leads to no
        // moved file would be lost when the old directory is dropped.
        return false;
      }
    }
    // The loop above finds entries too many; this count finds files that should move but are no
    // longer there.
    if (found != moving.size()) return false;

    const std::string creating = fmt::format("creating {}", files.front()->path);
    ensure_parents(to, creating);
    add({JournalStepKind::Ensure, filled, {}, {}, {}, {}, 0755},
        StepInput{{}, nullptr, nullptr, {}, creating});
    // Without this, ensure_parents() would plan the same directory again for each file inside it.
    ensured_.insert(filled);
    for (size_t i = 0; i < files.size(); ++i) {
      const RewrittenFile& file = *files[i];
      // Swaps the new name for the filling place: specs/001-b/x/a.md goes to
      // specs/.001-b.brackwell-new-4242/x/a.md.
      const std::string inside = filled + file.path.substr(to.size());
      ensure_parents(inside, fmt::format("creating {}", file.path));
      add({JournalStepKind::Create,
           inside,
           {},
           {},
           {},
           sha256_hex(file.content),
           static_cast<uint32_t>(modes[i])},
          StepInput{file.content, nullptr, nullptr, {}, fmt::format("writing {}", file.path)});
      // Notes the final path and not the one in the filling place, since later steps see the tree
      // after the rename.
      written_[file.path] = sha256_hex(file.content);
      written_away_.erase(file.path);
      written_.erase(file.previous_path);
      written_away_.insert(file.previous_path);
    }
    const std::vector<std::string> parts = path_components(from);
    const std::string aside =
        fmt::format("{}/.{}.brackwell-removed-{}", parent, parts.back(), ::getpid());
    StepInput input;
    input.entries = listing.get();
    input.files = std::move(reads);
    input.action = fmt::format("removing {}", from);
    // Comes after all files are written and before the rename, so the old directory is checked
    // before the new name appears.
    add({JournalStepKind::SetAside, from, {}, aside, {}, {}, 0}, std::move(input));
    drops_.push_back(aside);
    set_aside_.insert(from);
    add({JournalStepKind::RenameIn, to, {}, filled, {}, {}, 0},
        StepInput{{}, nullptr, nullptr, {}, fmt::format("renaming {} into place", to)});
    // Moves only the owning pointer. The listing stays at its address, so the pointer in the input
    // above remains valid.
    listings_.push_back(std::move(listing));
    return true;
  }

  // The set-aside directories go last, once the rewrite is complete.
  void drops() {
    // Must be the last call that adds steps: until a set-aside directory is dropped, its contents
    // can still be renamed back.
    for (const std::string& aside : drops_)
      add({JournalStepKind::Drop, {}, {}, aside, {}, {}, 0}, StepInput{});
  }

  // Steps and inputs run in parallel: inputs[i] belongs to steps[i]. Both are moved out into the
  // transaction.
  std::vector<JournalStep> steps;
  std::vector<StepInput> inputs;

 private:
  // The only place that adds to either list, which keeps the two at the same length.
  void add(JournalStep step, StepInput input) {
    steps.push_back(std::move(step));
    inputs.push_back(std::move(input));
  }

  // Gives "0", "1", "2" and so on, so no two steps of one run share a backup name.
  std::string backup_name() { return std::to_string(backups_++); }

  // Plans the missing directories from the top down, without the last component. For
  // specs/001-b/x/a.md it looks at specs, specs/001-b and specs/001-b/x in turn.
  void ensure_parents(const std::string& path, const std::string& creating) {
    const bool outside = path.starts_with('/');
    std::vector<std::string> parts = path_components(path);
    parts.pop_back();
    std::string dir = outside ? "" : std::string();
    for (const std::string& part : parts) {
      if (outside) {
        dir += "/" + part;
      } else {
        dir += (dir.empty() ? "" : "/") + part;
      }
      if (ensured_.contains(dir)) continue;
      const fs::path on_disk = outside ? fs::path(dir) : root_ / fs::path(dir);
      struct stat st;
      // What is there now and stays needs no step; what an earlier step
      // removes may have to be made again.
      if (::lstat(on_disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !may_vanish(dir)) continue;
      ensured_.insert(dir);
      add({JournalStepKind::Ensure, dir, {}, {}, {}, {}, 0755},
          StepInput{{}, nullptr, nullptr, {}, creating});
    }
  }

  // True when a step planned so far removes or sets aside this directory or one above it. If
  // specs/002-b is set aside, a file written below it later needs the directory made again, though
  // it is on disk now.
  bool may_vanish(const std::string& dir) const {
    for (const JournalStep& step : steps) {
      if (step.kind != JournalStepKind::RemoveDir && step.kind != JournalStepKind::SetAside)
        continue;
      if (dir == step.path || (dir.size() > step.path.size() && dir.starts_with(step.path) &&
                               dir[step.path.size()] == '/'))
        return true;
    }
    return false;
  }

  const fs::path& root_;
  const ReadRecord& read_;
  size_t backups_ = 0;
  std::vector<std::string> drops_;
  std::set<std::string> ensured_;
  // Decides between Create and Replace, and gives the expected old digest for a second step on the
  // same path.
  std::map<std::string, std::string> written_;  // path -> digest of what a step wrote there
  // Paths an earlier step removes: still on disk while planning, but free when a later step runs.
  std::set<std::string> written_away_;
  // Directories whose listing has already been given to a Remove step.
  std::set<std::string> left_from_;
  std::set<std::string> set_aside_;  // directories an earlier step sets aside
  std::vector<std::unique_ptr<FileRead>> extra_;
  std::vector<std::unique_ptr<std::vector<DirEntryRead>>> listings_;

 public:
  // Kept alive with the inputs that point into it.
  std::vector<std::unique_ptr<FileRead>>& extra() { return extra_; }
};

}  // namespace

// For example, the action `writing a.md` with the error `disk full` gives `compact: writing a.md:
// disk full`.
CommandError compaction_io_error(std::string_view action, std::string_view error) {
  return CommandError::io(fmt::format("compact: {}: {}", action, error));
}

Result<void> apply_compaction(const fs::path& root, const CompactionResult& result,
                              const fs::path& map_out, const JournalPlace& place) {
  // Every refusal comes before the first change.
  for (const std::string& dir : result.removed_directories)
    if (auto checked = inspect(root, dir, Role::RemovedDirectory); !checked)
      return fail(std::move(checked.error()));
  // Parallel to result.writes: modes[i] belongs to writes[i], and the group lookup below relies on
  // that.
  std::vector<std::optional<mode_t>> modes;
  modes.reserve(result.writes.size());
  for (const RewrittenFile& file : result.writes) {
    const bool moves = file.path != file.previous_path;
    auto target = inspect(root, file.path, moves ? Role::CreatedFile : Role::RewrittenFile);
    if (!target) return fail(std::move(target.error()));
    std::optional<mode_t> mode = target->mode;
    if (moves) {
      auto old = inspect(root, file.previous_path, Role::OldFile);
      if (!old) return fail(std::move(old.error()));
      // A moved file keeps the permissions of its old path, as the new one normally has none to
      // take over.
      mode = old->mode;
    }
    modes.push_back(mode);
  }
  const std::string map_text = map_out.string();
  auto map = locate_map_out(root, map_out);
  if (!map) return fail(std::move(map.error()));
  const bool map_inside = !map->relative.empty();
  // An existing map is allowed, but must be a regular file at a portable path, like a new one.
  if (map_inside)
    if (auto checked = inspect(root, map->relative, Role::CreatedFile); !checked)
      return fail(std::move(checked.error()));

  // The absolute form of an outside map is what StepList::write() recognises by its leading slash.
  const std::string map_path = map_inside ? map->relative : map->outside.string();
  StepList list(root, result.read);
  // Comes before the moves so that a moved directory can take the name of a removed one.
  for (const std::string& dir : result.removed_directories) list.set_aside(dir);
  const std::map<std::string, DirectoryMove> moves = collect_directory_moves(result, map_path);
  std::set<std::string> moved_whole;  // the old directories that moved in one rename
  for (size_t i = 0; i < result.writes.size(); ++i) {
    const RewrittenFile& file = result.writes[i];
    if (file.path != file.previous_path) {
      const std::string from = moved_from(file);
      if (auto group = moves.find(from); group != moves.end()) {
        // The first write of the group has already planned the steps for all its files, so the
        // others add nothing.
        if (moved_whole.contains(from)) continue;
        std::vector<const RewrittenFile*> files;
        std::vector<mode_t> group_modes;
        for (size_t j : group->second.writes) {
          files.push_back(&result.writes[j]);
          group_modes.push_back(modes[j].value_or(0644));
        }
        // The whole move is tried only at the group's first write. If it fails, that file moves
        // alone and the directory is no longer whole, so the later files must not try again.
        if (group->second.writes.front() == i &&
            list.move_directory(from, group->second.to, files, group_modes)) {
          moved_whole.insert(from);
          continue;
        }
      }
    }
    list.write(file.path, file.content, modes[i], fmt::format("creating {}", file.path),
               fmt::format("writing {}", file.path), file.path != file.previous_path);
    if (file.path != file.previous_path)
      list.remove_old(file.previous_path, file.path, modes[i].value_or(0644));
  }
  // The map follows the file changes it belongs to. It passes no mode, so an existing map keeps
  // its own permissions.
  list.write(map_path, result.map_text, std::nullopt, "creating the map directory",
             fmt::format("writing {}", map_text));
  list.drops();

  // The list is declared earlier and so outlives the transaction, which matters because the inputs
  // point to reads and listings the list owns.
  Transaction transaction(root, place);
  if (auto begun = transaction.begin(std::move(list.steps), std::move(list.inputs)); !begun)
    return begun;
  if (auto ran = transaction.run(); !ran) {
    // Tells whether the first step was at least started. It is taken before restore(), so it
    // describes the run and not the undoing.
    const bool any = !transaction.journal().done.empty() &&
                     transaction.journal().done.front() != StepOutcome::Pending;
    // A failed path could not be put back; a changed path was altered by something else during the
    // run and is left alone. The message lists both kinds.
    RestoreReport report = transaction.restore();
    CommandError error = std::move(ran.error());
    std::string message = error.message();
    // A step can also refuse while running, for instance when a target has appeared. The kind is
    // kept in the returned error, and only the wording depends on the outcome.
    if (error.kind() == ErrorKind::Refused) {
      message += report.failed.empty() ? "; every change already made was undone, and nothing "
                                         "was written"
                                       : "; nothing more was written";
    } else if (!any && report.failed.empty()) {
      message += "\nnothing had been changed yet";
    } else if (report.failed.empty()) {
      message += "\nevery change already made was undone; the tree is as it was";
    }
    if (!report.failed.empty()) {
      message += fmt::format(
          "\nthe changes already made were undone, except these, which could not be put back "
          "(the journal {} was kept; the next compact run tries again):",
          transaction.journal_path().string());
      for (const std::string& path : report.failed) message += "\n  " + path;
    }
    for (const std::string& path : report.changed)
      message += fmt::format("\nleft as it is, changed during the run: {}", path);
    return fail(error.kind() == ErrorKind::Refused ? CommandError::refused(std::move(message))
                                                   : CommandError::io(std::move(message)));
  }
  // From here on nothing is undone: the rewrite stands, and what comes back are set-aside
  // directories that are still there. They are reported as an I/O error although the files are in
  // place.
  std::vector<std::string> left = transaction.finish();
  if (left.empty()) return {};
  std::string message =
      "compact: the rewrite was applied, but the removed specs' directories set aside could "
      "not all be deleted; delete these by hand:";
  for (const std::string& dir : left) message += "\n  " + dir;
  return fail(CommandError::io(std::move(message)));
}

Result<void> apply_compaction(const fs::path& root, const CompactionResult& result,
                              const fs::path& map_out) {
  // Uses the journal place that belongs to this root; the other overload lets the caller choose
  // one.
  return apply_compaction(root, result, map_out, locate_journal(root));
}

}  // namespace brackwell
