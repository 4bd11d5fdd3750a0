#include "core/git/git_command.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

// The directory git is not to climb into: the root's parent, so that a root
// without a repository of its own never reads an enclosing one.
std::optional<std::string> ceiling_of(const fs::path& root) {
  std::error_code ec;
  fs::path resolved = fs::canonical(root, ec);
  if (ec || resolved == resolved.root_path()) return std::nullopt;
  return resolved.parent_path().string();
}

ProcessSpec git_spec(const fs::path& root, std::vector<std::string> args, bool confined = true) {
  ProcessSpec spec;
  spec.argv.reserve(args.size() + 3);
  spec.argv.push_back("git");
  spec.argv.push_back("-C");
  spec.argv.push_back(root.string());
  for (std::string& arg : args) spec.argv.push_back(std::move(arg));
  // Where the repository, its objects and its refs are is the root's to say.
  for (const char* name :
       {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY",
        "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE", "GIT_SHALLOW_FILE"})
    spec.env.emplace_back(name, std::nullopt);
  // Replace refs and grafts rewrite history as git reports it: a graft can
  // make any commit an ancestor. The graft file named here cannot exist (its
  // parent is no directory), which git takes silently as no grafts.
  spec.env.emplace_back("GIT_NO_REPLACE_OBJECTS", "1");
  spec.env.emplace_back("GIT_GRAFT_FILE", "/dev/null/no-grafts");
  if (confined) {
    if (auto ceiling = ceiling_of(root)) spec.env.emplace_back("GIT_CEILING_DIRECTORIES", *ceiling);
  }
  // What git starts (filters, hooks, helpers) is ended with it. git never
  // reads the terminal here, so leaving its foreground costs nothing.
  spec.own_process_group = true;
  return spec;
}

}  // namespace

ProcessSpec git_read_spec(const std::filesystem::path& root, std::vector<std::string> args) {
  ProcessSpec spec = git_spec(root, std::move(args));
  spec.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  return spec;
}

ProcessSpec git_index_spec(const std::filesystem::path& root,
                           const std::filesystem::path& index_file, std::vector<std::string> args) {
  ProcessSpec spec = git_spec(root, std::move(args));
  // git resolves a relative index path against -C, not against our directory.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(index_file, ec);
  spec.env.emplace_back("GIT_INDEX_FILE", (ec ? index_file : absolute).string());
  return spec;
}

ProcessOutcome<ProcessResult> run_git(const std::filesystem::path& root,
                                      std::vector<std::string> args) {
  return run_process(git_read_spec(root, std::move(args)));
}

std::string trimmed_stdout(const ProcessResult& result) {
  return std::string(trim_white_space(decode_utf8_lossy(result.out)));
}

std::string trimmed_stderr(const ProcessResult& result) {
  return std::string(trim_white_space(decode_utf8_lossy(result.err)));
}

Result<void> require_work_tree_top(const fs::path& root) {
  ProcessSpec spec = git_spec(root, {"rev-parse", "--show-toplevel"}, false);
  spec.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  auto run = run_process(spec);
  // No work tree around the root at all: git's own failure says so where it is asked.
  if (!run || !run->success()) return {};
  std::string top = trimmed_stdout(*run);
  std::error_code ec_root, ec_top;
  fs::path resolved_root = fs::canonical(root, ec_root);
  fs::path resolved_top = fs::canonical(top, ec_top);
  if (ec_root || ec_top || resolved_root == resolved_top) return {};
  return fail(CommandError::refused(fmt::format(
      "the repository root '{}' is not the top of its git work tree '{}': git would answer for "
      "that enclosing repository, not for this one. Run from the top of the work tree, or make "
      "'{}' a repository of its own (`git init`)",
      root.string(), top, root.string())));
}

CommandError git_spawn_error(std::string_view what, std::string_view reason) {
  return CommandError::io(fmt::format("spawn git {}: {}", what, reason));
}

}  // namespace brackwell
