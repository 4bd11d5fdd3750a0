/*
 * Applies a list of file and directory steps to a tree so that they can be taken back, even by a
 * later process. begin writes the journal and sets the interrupt rollback before run takes the
 * first step; run appends a progress line after each step. Then either finish deletes the
 * set-aside directories, or restore undoes the steps in reverse. resume takes up a journal that is
 * already there, for finish or restore. The in-memory journal and its file record the same
 * progress, and Drop steps are left to finish because they cannot be undone.
 */
#include "core/compact/transaction.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/support/dir_fd.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/interrupt_cleanup.h"
#include "core/support/remove_tree.h"
#include "core/support/step_hook.h"
#include "core/support/unique_fd.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

std::string errno_text(int error) {
  return std::strerror(error);
}

// The directory a step's path lies in, opened without following a link,
// and the path's last component.
struct Parent {
  UniqueFd fd;
  std::string name;
  int error = 0;
};

Parent open_parent(int root_fd, const std::string& path) {
  Parent parent;
  // An absolute path is opened by itself, without regard to the root descriptor.
  if (path.starts_with('/')) {
    const fs::path absolute(path);
    parent.name = absolute.filename().string();
    parent.fd =
        UniqueFd(::open(absolute.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.fd) parent.error = errno;
    return parent;
  }
  std::vector<std::string> parts = path_components(path);
  // The path must have at least one component. "specs/012-a/spec.md" leaves "spec.md" as the name
  // and opens "specs", then "012-a", below the root.
  parent.name = std::move(parts.back());
  parts.pop_back();
  DirChain chain = open_dir_chain(root_fd, parts, false);
  parent.fd = std::move(chain.fd);
  parent.error = chain.error;
  return parent;
}

// What a path holds now: nothing, a regular file with its digest, or
// something else.
struct Current {
  enum Kind : uint8_t { Absent, File, Other } kind = Absent;
  std::string digest;
  std::optional<FileStamp> stamp;
};

// With `digest` false only the stat is done, giving the kind and the stamp without reading the
// file. Failures that do not show absence become Other, so that callers do not take an unreadable
// file for a missing one.
Current current_at(int dir_fd, const std::string& name, bool digest = true) {
  Current now;
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A name the file system refuses names nothing there.
    now.kind = errno == ENOENT || errno == ENAMETOOLONG || errno == ENOTDIR ? Current::Absent
                                                                            : Current::Other;
    return now;
  }
  if (!S_ISREG(st.st_mode)) {
    now.kind = Current::Other;
    return now;
  }
  now.kind = Current::File;
  now.stamp = file_stamp_of(st);
  if (!digest) return now;
  // The name may have changed since the stat: O_NOFOLLOW refuses a link put there, and O_NONBLOCK
  // keeps a FIFO from blocking the open.
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    now.kind = Current::Other;
    return now;
  }
  Sha256 hash;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      now.kind = Current::Other;
      return now;
    }
    if (got == 0) break;
    hash.update(std::string_view(buffer, static_cast<size_t>(got)));
  }
  now.digest = hash.finish_hex();
  return now;
}

// Whether the file is still the one read: the stamp says so, or else the bytes.
bool unchanged(int dir_fd, const std::string& name, const FileRead& read) {
  Current now = current_at(dir_fd, name, false);
  if (now.kind != Current::File) return false;
  // Equal stamps save reading the file. A different stamp alone decides nothing: a file that was
  // only touched still has the same digest and counts as unchanged.
  if (read.stamp && now.stamp == read.stamp) return true;
  now = current_at(dir_fd, name);
  return now.kind == Current::File && now.digest == read.digest;
}

// Copies a file across file systems, where a link or a rename cannot go.
int copy_file(int from_dir, const std::string& from, int to_dir, const std::string& to,
              mode_t mode) {
  UniqueFd in(::openat(from_dir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in) return errno;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  // The source is read whole before the target is written, so a read error leaves the target
  // alone. The source itself stays in place.
  return replace_file_at(to_dir, to, bytes, mode);
}

// Moves a file between two directories, copying when they lie on two file systems.
int move_file(int from_dir, const std::string& from, int to_dir, const std::string& to,
              mode_t mode) {
  // A rename replaces whatever file has the target name in one step. restore relies on this to put
  // a backup over the file a Replace wrote.
  if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0) return 0;
  if (errno != EXDEV) return errno;
  // The source is unlinked only after the copy has succeeded, so a failure in between leaves two
  // copies rather than none.
  if (int error = copy_file(from_dir, from, to_dir, to, mode); error != 0) return error;
  return ::unlinkat(from_dir, from.c_str(), 0) == 0 ? 0 : errno;
}

// Two listings that hold the same names of the same types.
bool same_names(const std::vector<DirEntryRead>& a, const std::vector<DirEntryRead>& b) {
  // Only path and type are compared, in listing order, so a difference in the entries' other
  // fields does not count.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const DirEntryRead& x, const DirEntryRead& y) {
                      return x.path == y.path && x.type == y.type;
                    });
}

bool exists_at(int dir_fd, const std::string& name) {
  struct stat st;
  // The name itself is tested, so a dangling link exists. Any stat failure reads as absent.
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string_view kind_word(JournalStepKind kind) {
  switch (kind) {
    case JournalStepKind::Ensure:
    case JournalStepKind::RemoveDir:
    case JournalStepKind::SetAside:
    case JournalStepKind::RenameIn:
    case JournalStepKind::Drop:
      return "directory";
    default:
      return "file";
  }
}

}  // namespace

void reached_transaction_step() {
  // A restore that a signal started runs on the thread that takes signals,
  // so the run goes on after its own signal rather than waiting for it.
  reached_step("BRACKWELL_TEST_COMPACT_STEP", AfterStepSignal::GoOn);
}

struct Transaction::State {
  fs::path root;
  UniqueFd root_fd;
  UniqueFd backups_fd;
  UniqueFd journal_fd;  // open for appending
  // Runs parallel to the journal's steps: run reads inputs[i] for step i.
  std::vector<StepInput> inputs;
  bool journal_kept = false;
  std::set<std::string> swept;  // directories whose dead writers' temporary files are gone
};

Transaction::Transaction(const fs::path& root, JournalPlace place)
    : state_(std::make_unique<State>()), place_(std::move(place)) {
  state_->root = root;
  // A failed open is not reported here; begin and resume test the descriptor before they do
  // anything else.
  state_->root_fd = UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Transaction::~Transaction() {
  InterruptHold hold;
  // The rollback callback captures `this`, so it must be gone before the members are destroyed.
  clear_interrupt_rollback();
}

namespace {

std::string signal_name(int sig) {
  // sigabbrev_np gives "INT" without the prefix, and null for a number it does not know, which is
  // then printed as a number.
  if (const char* abbrev = ::sigabbrev_np(sig)) return fmt::format("SIG{}", abbrev);
  return fmt::format("signal {}", sig);
}

void write_stderr(const std::string& line) {
  size_t at = 0;
  while (at < line.size()) {
    ssize_t put = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
    if (put < 0 && errno == EINTR) continue;
    // A failed write is dropped without a report, since standard error is the only place this
    // could be told.
    if (put <= 0) return;
    at += static_cast<size_t>(put);
  }
}

}  // namespace

// `inputs` must have one entry per step, in the same order. No step is taken here: on return the
// journal is on disk and the rollback is set.
Result<void> Transaction::begin(std::vector<JournalStep> steps, std::vector<StepInput> inputs) {
  if (!state_->root_fd)
    return fail(CommandError::io(
        fmt::format("compact: opening {}: {}", state_->root.string(), errno_text(errno))));
  journal_ = Journal{};
  journal_.pid = static_cast<int>(::getpid());
  journal_.steps = std::move(steps);
  journal_.begun = true;
  journal_.done.assign(journal_.steps.size(), StepOutcome::Pending);
  journal_.undone.assign(journal_.steps.size(), false);
  state_->inputs = std::move(inputs);
  const auto journal_error = [this](int error) {
    return fail(CommandError::io(fmt::format("compact: writing the journal {}: {}",
                                             place_.journal.string(), errno_text(error))));
  };
  std::error_code ec;
  // The error code is not looked at, as a directory that is still missing makes the open of the
  // journal's parent below fail.
  fs::create_directories(place_.journal.parent_path(), ec);
  // Left by a run that died before its journal was written.
  remove_tree(place_.backups);
  // mkdir fails if the directory still exists, so leftovers that could not be removed stop the run
  // instead of mixing with new backups. Mode 0700 keeps the saved files to their owner.
  if (::mkdir(place_.backups.c_str(), 0700) != 0) return journal_error(errno);
  state_->backups_fd =
      UniqueFd(::open(place_.backups.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!state_->backups_fd) return journal_error(errno);
  UniqueFd dir(::open(place_.journal.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return journal_error(errno);
  const std::string name = place_.journal.filename().string();
  {
    // One hold spans the writing of the journal and the setting of the rollback, so that the two
    // come into force together.
    InterruptHold hold;
    if (int error = replace_file_at(dir.get(), name, render_journal_head(journal_), 0600);
        error != 0) {
      remove_tree(place_.backups);
      return journal_error(error);
    }
    state_->journal_fd =
        UniqueFd(::openat(dir.get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!state_->journal_fd) return journal_error(errno);
    set_interrupt_rollback([this](int sig) {
      // The complete mark decides the direction. Once it is set, set-aside directories may already
      // be deleted, so the only way is forward through finish; before that, every step taken can
      // still be undone.
      if (journal_.complete) {
        std::vector<std::string> left = finish();
        write_stderr(fmt::format(
            "compact: interrupted by {} after the rewrite was applied; it was finished{}\n",
            signal_name(sig), left.empty() ? "" : " (some set-aside directories remain)"));
        return;
      }
      RestoreReport report = restore();
      std::string line = fmt::format("compact: interrupted by {}; ", signal_name(sig));
      if (!report.failed.empty()) {
        line += fmt::format(
            "the tree could not be wholly restored ({} path(s): {}); the journal {} was kept, and "
            "the next compact run restores the rest",
            report.failed.size(), report.failed.front(), place_.journal.string());
      } else if (!report.changed.empty()) {
        line += fmt::format(
            "the tree was restored to where the run started, except {} file(s) changed during "
            "the run, left as they are (first: {})",
            report.changed.size(), report.changed.front());
      } else {
        line += "the tree was restored to where the run started";
      }
      write_stderr(line + "\n");
      // The lock goes with the run, as it would at its end.
      ::unlink(place_.lock.c_str());
    });
  }
  return {};
}

Result<void> Transaction::resume(Journal journal) {
  if (!state_->root_fd)
    return fail(CommandError::io(
        fmt::format("compact: opening {}: {}", state_->root.string(), errno_text(errno))));
  journal_ = std::move(journal);
  // The contents and listings the first process read are gone, so the inputs are empty. finish and
  // restore work from the journal's steps alone.
  state_->inputs.assign(journal_.steps.size(), StepInput{});
  // A failure to open the backups is not an error here. restore tests for a negative descriptor
  // and reports the files whose earlier bytes it cannot fetch.
  state_->backups_fd =
      UniqueFd(::open(place_.backups.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  state_->journal_fd =
      UniqueFd(::open(place_.journal.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  if (!state_->journal_fd)
    return fail(CommandError::io(fmt::format("compact: opening the journal {}: {}",
                                             place_.journal.string(), errno_text(errno))));
  InterruptHold hold;
  set_interrupt_rollback([this](int) {
    if (journal_.complete) {
      finish();
    } else {
      restore();
    }
  });
  return {};
}

namespace {

// Appends one progress line; no fsync: the threat is a killed process.
int append_line(int fd, const std::string& line) {
  return write_all_fd(fd, line);
}

}  // namespace

Result<void> Transaction::run() {
  State& s = *state_;
  for (size_t i = 0; i < journal_.steps.size(); ++i) {
    const JournalStep& step = journal_.steps[i];
    // The loop ends at the first Drop, so Drop steps have to come after all the others; a step
    // behind one would not be taken.
    if (step.kind == JournalStepKind::Drop) break;
    if (journal_.done[i] != StepOutcome::Pending) continue;
    const StepInput& input = s.inputs[i];
    {
      // The hold covers both the step and its progress line, so that a rollback started by a
      // signal does not see one without the other.
      InterruptHold hold;
      Parent parent = open_parent(s.root_fd.get(), step.path);
      const auto io = [&](int error) {
        return fail(
            CommandError::io(fmt::format("compact: {}: {}", input.action, errno_text(error))));
      };
      const auto refuse = [&](std::string why) {
        return fail(CommandError::refused(fmt::format("compact: `{}` {}", step.path, why)));
      };
      if (!parent.fd) return io(parent.error);
      const int dir = parent.fd.get();
      const std::string& name = parent.name;
      // A dead writer's temporary file in a directory this run writes goes,
      // as every writer of the tree sweeps the directories it writes.
      if ((step.kind == JournalStepKind::Create || step.kind == JournalStepKind::Replace) &&
          s.swept.insert(fs::path(step.path).parent_path().string()).second)
        remove_dead_temp_files(dir);
      StepOutcome outcome = StepOutcome::Acted;
      switch (step.kind) {
        case JournalStepKind::Ensure:
          // A directory that is already there makes the step Idle, and restore then leaves it
          // alone. The stat does not follow links, so a link to a directory is an error like a
          // plain file.
          if (::mkdirat(dir, name.c_str(), 0777) != 0) {
            struct stat st;
            if (errno != EEXIST || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(st.st_mode))
              return io(errno == EEXIST ? ENOTDIR : errno);
            outcome = StepOutcome::Idle;
          }
          break;
        case JournalStepKind::Create:
          // A name taken since the tree was read stops the run, as writing there would replace a
          // file that no backup holds.
          if (exists_at(dir, name)) return refuse("appeared after the tree was read");
          if (int error = replace_file_at(dir, name, input.content, step.mode); error != 0)
            return io(error);
          break;
        case JournalStepKind::Replace:
        case JournalStepKind::Remove: {
          // Without a recorded read there is nothing to compare, and the step goes ahead
          // unchecked.
          if (input.read && !unchanged(dir, name, *input.read))
            return refuse("changed after the compaction read it");
          // A removal can also depend on its directory's listing, so a file added beside it since
          // the read refuses the step.
          if (step.kind == JournalStepKind::Remove && input.entries &&
              list_dir_entries(dir, false) != *input.entries)
            return fail(CommandError::refused(
                fmt::format("compact: `{}` holds other files than when the compaction read it",
                            fs::path(step.path).parent_path().generic_string())));
          const int backups = s.backups_fd.get();
          if (step.kind == JournalStepKind::Replace) {
            // The old file is saved before the new one is written. A hard link does this without
            // copying, but it needs replace_file_at to put a new file at the name: writing into
            // the old one would change the backup too. If linking fails for whatever reason, the
            // bytes are copied.
            if (::linkat(dir, name.c_str(), backups, step.backup.c_str(), 0) != 0)
              if (int error = copy_file(dir, name, backups, step.backup, step.mode); error != 0)
                return io(error);
            if (int error = replace_file_at(dir, name, input.content, step.mode); error != 0)
              return io(error);
          } else if (int error = move_file(dir, name, backups, step.backup, step.mode);
                     error != 0) {
            return io(error);
          }
          break;
        }
        case JournalStepKind::RemoveDir:
          // Any failure, such as a directory that still has entries, leaves it standing and is
          // recorded as Idle, so restore does not try to create it again.
          if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) outcome = StepOutcome::Idle;
          break;
        case JournalStepKind::SetAside: {
          UniqueFd below = open_dir_nofollow(dir, name.c_str());
          if (!below) return io(errno);
          // With a list of files, each is checked by stamp or digest, so the listing needs to
          // agree only in names and types. Without one, the listing is the only evidence and is
          // compared in full.
          if (!input.files.empty()) {
            // Every file below it moved: each must still be what was read.
            for (const auto& [file, read] : input.files) {
              Parent inner = open_parent(below.get(), file);
              if (!inner.fd || !unchanged(inner.fd.get(), inner.name, *read))
                return fail(CommandError::refused(fmt::format(
                    "compact: `{}/{}` changed after the compaction read it", step.path, file)));
            }
            if (input.entries && !same_names(list_dir_entries(below.get(), true), *input.entries))
              return refuse("holds other files than when the compaction read it");
          } else if (input.entries && list_dir_entries(below.get(), true) != *input.entries) {
            return refuse("holds other entries than when the compaction read it");
          }
          // Only the last component is used, so the set-aside name must lie in the same directory
          // as the path. RENAME_NOREPLACE makes the rename fail rather than take over an existing
          // name.
          const std::string aside = fs::path(step.aside).filename().string();
          if (::renameat2(dir, name.c_str(), dir, aside.c_str(), RENAME_NOREPLACE) != 0)
            return io(errno);
          break;
        }
        case JournalStepKind::RenameIn: {
          // Filled beside it, the directory appears whole in one rename.
          const std::string filled = fs::path(step.aside).filename().string();
          // A name that is already taken is a refusal, since someone else made it; other errors
          // are reported as I/O.
          if (::renameat2(dir, filled.c_str(), dir, name.c_str(), RENAME_NOREPLACE) != 0)
            return errno == EEXIST || errno == ENOTEMPTY
                       ? refuse("appeared after the tree was read")
                       : io(errno);
          break;
        }
        case JournalStepKind::Drop:
          // Not reached, as the loop stops before a Drop; it keeps the switch complete.
          break;
      }
      // Memory is updated before the file. If the append fails, restore in this process still
      // knows that the step was taken; a process killed in between leaves it unmarked on disk,
      // which restore allows for by starting one step further on.
      journal_.done[i] = outcome;
      if (int error = append_line(s.journal_fd.get(), render_done_line(i, outcome)); error != 0)
        return fail(CommandError::io(fmt::format("compact: writing the journal {}: {}",
                                                 place_.journal.string(), errno_text(error))));
    }
    reached_transaction_step();
  }
  return {};
}

std::vector<std::string> Transaction::finish(std::vector<std::string>* deleted) {
  State& s = *state_;
  std::vector<std::string> left;
  {
    InterruptHold hold;
    // The mark is written before the first deletion, so a run that stops among the deletions is
    // carried forward. The test keeps a second call from writing the line again.
    if (!journal_.complete) {
      journal_.complete = true;
      append_line(s.journal_fd.get(), render_complete_line());
    }
  }
  for (size_t i = 0; i < journal_.steps.size(); ++i) {
    const JournalStep& step = journal_.steps[i];
    if (step.kind != JournalStepKind::Drop || journal_.done[i] != StepOutcome::Pending) continue;
    {
      InterruptHold hold;
      // A directory that cannot be removed is returned to the caller, yet its step is still marked
      // done, so it is not tried again. An absolute set-aside path replaces the root in this join.
      if (!remove_tree(s.root / fs::path(step.aside)))
        left.push_back(step.aside);
      else if (deleted)
        deleted->push_back(step.aside);
      journal_.done[i] = StepOutcome::Acted;
      append_line(s.journal_fd.get(), render_done_line(i, StepOutcome::Acted));
    }
    reached_transaction_step();
  }
  InterruptHold hold;
  // The journal goes after the backups. A process killed between the two leaves a complete
  // journal, from which finish can run again without needing any backup.
  remove_tree(place_.backups);
  ::unlink(place_.journal.c_str());
  clear_interrupt_rollback();
  return left;
}

RestoreReport Transaction::restore() {
  State& s = *state_;
  RestoreReport report;
  {
    InterruptHold hold;
    // A restore taken up again finds the mark set and does not repeat the line.
    if (!journal_.restoring) {
      journal_.restoring = true;
      append_line(s.journal_fd.get(), render_restoring_line());
    }
  }
  std::vector<std::string_view> filled;  // the directories filled aside
  for (const JournalStep& step : journal_.steps)
    if (step.kind == JournalStepKind::RenameIn) filled.push_back(step.aside);
  const auto inside_filled = [&](std::string_view path) {
    return std::any_of(filled.begin(), filled.end(), [&](std::string_view dir) {
      // The '/' test keeps "specs/ab" from counting as inside "specs/a".
      return path == dir ||
             (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
    });
  };
  size_t reached = 0;  // the first step not marked done may have been taken too
  while (reached < journal_.steps.size() && journal_.done[reached] != StepOutcome::Pending)
    ++reached;
  // With five steps and the first two done, `reached` is 2 and the indexes run 2, 1, 0. The
  // minimum keeps the start in range when every step is done. Going backwards empties a directory
  // before the step that created it is undone.
  for (size_t i = std::min(reached + 1, journal_.steps.size()); i-- > 0;) {
    const JournalStep& step = journal_.steps[i];
    // Steps settled by an earlier restore are skipped, which lets an interrupted one go on where
    // it stopped.
    if (journal_.undone[i] || step.kind == JournalStepKind::Drop) continue;
    // Pending here means that the step may or may not have happened, so the cases below look at
    // the disk before they call something a failure.
    const StepOutcome outcome = journal_.done[i];
    const size_t failures_before = report.failed.size();
    {
      InterruptHold hold;
      Parent parent = open_parent(s.root_fd.get(), step.path);
      const auto failed = [&](std::string why) {
        report.failed.push_back(fmt::format("{} ({})", step.path, why));
      };
      const auto changed = [&] { report.changed.push_back(step.path); };
      bool acted = false;
      if (!parent.fd) {
        // Nothing below a directory that is gone was made by this step.
        if (outcome == StepOutcome::Acted && step.kind != JournalStepKind::Ensure &&
            step.kind != JournalStepKind::Create)
          failed(fmt::format("its {} cannot be reached: {}", kind_word(step.kind),
                             errno_text(parent.error)));
      } else {
        const int dir = parent.fd.get();
        const std::string& name = parent.name;
        const int backups = s.backups_fd.get();
        switch (step.kind) {
          case JournalStepKind::Ensure:
            // Idle means that the directory was there before the run, so it stays.
            if (outcome == StepOutcome::Idle) break;
            // This removes only an empty directory. If others have put files in it, it stays and
            // is reported as changed.
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) {
              acted = true;
            } else if (errno != ENOENT && outcome == StepOutcome::Acted) {
              changed();
            }
            break;
          case JournalStepKind::Create: {
            Current now = current_at(dir, name);
            if (now.kind == Current::Absent) break;
            // The file is deleted only while it holds the bytes this step wrote; anything else was
            // edited since, and is kept and reported.
            if (now.kind == Current::File && now.digest == step.new_digest) {
              if (::unlinkat(dir, name.c_str(), 0) == 0)
                acted = true;
              else
                failed(errno_text(errno));
            } else {
              changed();
            }
            break;
          }
          case JournalStepKind::Replace:
          case JournalStepKind::Remove: {
            Current now = current_at(dir, name);
            // There are three states to tell apart. Bytes as the step left them get the backup,
            // the old bytes mean that nothing needs doing, and anything else is someone's later
            // change and stays.
            const bool as_before = now.kind == Current::File && now.digest == step.old_digest;
            // What the step left there: the bytes it wrote, or nothing.
            const bool as_left = step.kind == JournalStepKind::Replace
                                     ? now.kind == Current::File && now.digest == step.new_digest
                                     : now.kind == Current::Absent;
            if (as_left) {
              if (backups < 0 || !exists_at(backups, step.backup)) {
                // A removal not marked done may never have been taken.
                if (step.kind == JournalStepKind::Replace || outcome == StepOutcome::Acted)
                  failed("its earlier bytes are gone");
              } else if (int error = move_file(backups, step.backup, dir, name, step.mode);
                         error != 0) {
                failed(errno_text(error));
              } else {
                acted = true;
              }
            } else if (!as_before) {
              changed();
            }
            break;
          }
          case JournalStepKind::RemoveDir:
            // A directory that is there needs nothing, whether it was never removed or was made
            // again since.
            if (outcome == StepOutcome::Idle || exists_at(dir, name)) break;
            if (::mkdirat(dir, name.c_str(), step.mode) == 0)
              acted = true;
            else
              failed(errno_text(errno));
            break;
          case JournalStepKind::SetAside: {
            const std::string aside = fs::path(step.aside).filename().string();
            // Which of the two names exists tells what to do. Only the set-aside one: rename it
            // back. Both or neither: a failure, as no rename can settle it. Only the original: the
            // step was not taken or is already undone.
            const bool there = exists_at(dir, name);
            const bool set_aside = exists_at(dir, aside);
            if (set_aside && !there) {
              if (::renameat2(dir, aside.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
                acted = true;
              else
                failed(errno_text(errno));
            } else if (set_aside) {
              failed(fmt::format("`{}` is there again beside `{}`", step.path, step.aside));
            } else if (!there) {
              failed(fmt::format("neither it nor `{}` is there", step.aside));
            }
            break;
          }
          case JournalStepKind::RenameIn: {
            const std::string filled = fs::path(step.aside).filename().string();
            const bool there = exists_at(dir, name);
            const bool beside = exists_at(dir, filled);
            // The directory goes back to its set-aside name, not away, because the earlier steps
            // that filled it recorded their paths there and are undone next. If both names exist
            // and the step is not marked done, the one in the tree is not this run's and stays.
            if (there && !beside) {
              if (::renameat2(dir, name.c_str(), dir, filled.c_str(), RENAME_NOREPLACE) == 0)
                acted = true;
              else
                failed(errno_text(errno));
            } else if (there && outcome == StepOutcome::Acted) {
              failed(fmt::format("`{}` is there again beside it", step.aside));
            }
            break;
          }
          case JournalStepKind::Drop:
            break;
        }
      }
      if (acted) {
        ++report.undone;
        // What was filled aside never stood at a name of the tree.
        if (!inside_filled(step.path)) {
          // Undoing a step that made something withdraws it from the tree; undoing the other kinds
          // brings back what was there.
          const bool made = step.kind == JournalStepKind::Ensure ||
                            step.kind == JournalStepKind::Create ||
                            step.kind == JournalStepKind::RenameIn;
          (made ? report.withdrawn : report.restored).push_back(step.path);
        }
      }
      // A step that could not be put back is tried again by the next run.
      if (report.failed.size() == failures_before) {
        journal_.undone[i] = true;
        append_line(s.journal_fd.get(), render_undone_line(i));
      }
    }
    reached_transaction_step();
  }
  InterruptHold hold;
  // With a failure left, the backups and the journal both stay, as a later restore needs the saved
  // bytes as well as the record of what is still to be undone.
  if (report.failed.empty()) {
    remove_tree(place_.backups);
    ::unlink(place_.journal.c_str());
  }
  clear_interrupt_rollback();
  return report;
}

}  // namespace brackwell
