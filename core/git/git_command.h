#pragma once
// Starting git: every child runs as "git -C <root> ...", with the repository
// overrides a caller may have inherited (GIT_DIR, GIT_WORK_TREE,
// GIT_INDEX_FILE, the object and namespace variables) removed, replace refs
// and grafts off, and no climbing above the root to find a repository, so
// that the root alone says which repository and which history are read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"
#include "core/support/process.h"

namespace brackwell {

// A child that only reads: it also takes no optional locks, so it never
// races a git command the user is running.
ProcessSpec git_read_spec(const std::filesystem::path& root, std::vector<std::string> args);
// A child whose index is the given private file instead of the repository's
// (a relative path is taken from this process's directory).
ProcessSpec git_index_spec(const std::filesystem::path& root,
                           const std::filesystem::path& index_file, std::vector<std::string> args);

// run_process of git_read_spec.
ProcessOutcome<ProcessResult> run_git(const std::filesystem::path& root,
                                      std::vector<std::string> args);

// The child's stdout or stderr decoded (invalid UTF-8 replaced) and trimmed.
std::string trimmed_stdout(const ProcessResult& result);
std::string trimmed_stderr(const ProcessResult& result);

// Refused when the root lies inside a git work tree whose top is another
// directory (both named): every verb that reads git asks this first. A root
// in no work tree passes; the git question it asks next fails on its own.
Result<void> require_work_tree_top(const std::filesystem::path& root);

// io "spawn git {what}: {reason}".
CommandError git_spawn_error(std::string_view what, std::string_view reason);

}  // namespace brackwell
