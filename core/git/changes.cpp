#include "core/git/changes.h"

#include <fmt/format.h>

#include "core/git/git_command.h"
#include "core/support/text.h"

namespace brackwell {

Result<std::string> run_git_diff_u0(const std::filesystem::path& root, std::string_view spec) {
  // The options pin the output the parser reads, whatever the user's
  // configuration: no external or text-converting drivers, the a/ and b/
  // prefixes, and hunks that are never fused across untouched lines.
  auto run = run_git(
      root, {"-c", "core.quotepath=false", "diff", "--no-color", "--no-ext-diff", "--no-textconv",
             "--src-prefix=a/", "--dst-prefix=b/", "--inter-hunk-context=0", "-U0", "--no-renames",
             "--end-of-options", std::string(spec), "--"});
  if (!run) return fail(git_spawn_error("diff", run.error()));
  if (!run->success()) {
    return fail(CommandError::io(
        fmt::format("git diff exited {}: {}", exit_code_text(*run), decode_utf8_lossy(run->err))));
  }
  return decode_utf8_lossy(run->out);
}

Result<std::vector<NameStatusEntry>> run_git_name_status(const std::filesystem::path& root,
                                                         const std::vector<std::string>& args) {
  std::vector<std::string> argv = {
      "-c",           "core.quotepath=false", "diff", "--name-status", "-z",
      "--no-renames", "--end-of-options"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Without it, a file named like a revision makes the revision ambiguous.
  argv.push_back("--");
  auto run = run_git(root, std::move(argv));
  if (!run) return fail(git_spawn_error("diff", run.error()));
  if (!run->success()) {
    return fail(CommandError::io(fmt::format("git diff --name-status exited {}: {}",
                                             exit_code_text(*run), trimmed_stderr(*run))));
  }
  std::vector<NameStatusEntry> entries;
  if (ReadStatus read = parse_name_status(run->out, entries); !read)
    return fail(CommandError::io(read.message()));
  return entries;
}

Result<std::vector<std::string>> list_changed_paths(const std::filesystem::path& root,
                                                    std::string_view a, std::string_view b) {
  auto entries = run_git_name_status(root, {std::string(a), std::string(b)});
  if (!entries) return fail(std::move(entries.error()));
  std::vector<std::string> paths;
  paths.reserve(entries->size());
  for (NameStatusEntry& entry : *entries) paths.push_back(std::move(entry.path));
  return paths;
}

}  // namespace brackwell
