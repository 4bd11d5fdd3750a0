/*
 * Runs two git commands on one private index file: read-tree fills it with the revision's entries,
 * then checkout-index writes those entries out as files. Both go through run_git_with_index, which
 * turns a failed start or a failing exit into an io error.
 */
#include "core/git/materialise.h"

#include <fmt/format.h>

#include "core/git/git_command.h"

namespace brackwell {

Result<void> run_git_with_index(const std::filesystem::path& root,
                                const std::filesystem::path& index_file,
                                const std::vector<std::string>& args) {
  std::string first = args.empty() ? std::string() : args.front();
  auto run = run_process(git_index_spec(root, index_file, args));
  if (!run) return fail(git_spawn_error(first, run.error()));
  if (!run->success()) {
    return fail(CommandError::io(
        fmt::format("git {} exited {}: {}", first, exit_code_text(*run), trimmed_stderr(*run))));
  }
  return {};
}

Result<void> materialise_tree(const std::filesystem::path& root,
                              const std::filesystem::path& index_file, std::string_view rev,
                              const std::filesystem::path& destination) {
  auto read =
      run_git_with_index(root, index_file, {"read-tree", "--end-of-options", std::string(rev)});
  // checkout-index writes whatever the index holds, so after a failed read nothing may be checked
  // out.
  if (!read) return read;
  // checkout-index takes a relative prefix from -C, which would write into the repository.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(destination, ec);
  // git puts the prefix before each path as plain text, so the final slash is needed: "/tmp/x" and
  // "a.c" would otherwise give "/tmp/xa.c".
  return run_git_with_index(root, index_file,
                            {"checkout-index", "--all", "--force",
                             "--prefix=" + (ec ? destination : absolute).string() + "/"});
}

}  // namespace brackwell
