#include "core/git/name_status.h"

#include <fmt/format.h>

#include "core/git/git_command.h"
#include "core/support/text.h"

namespace brackwell {

Result<std::vector<NameStatusEntry>> parse_name_status(std::string_view output) {
  std::vector<NameStatusEntry> entries;
  std::string text = decode_utf8_lossy(output);
  std::string_view rest = text;
  // The next NUL-ended field; the last one may lack its NUL.
  auto next_field = [&](std::string_view& field) {
    if (rest.empty()) return false;
    size_t end = rest.find('\0');
    field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return true;
  };
  std::string_view status;
  while (next_field(status)) {
    if (status.empty()) continue;
    std::string_view path;
    bool found = next_field(path);
    if (found && (status.front() == 'R' || status.front() == 'C')) found = next_field(path);
    if (!found || path.empty()) {
      return fail(CommandError::io(fmt::format("git diff --name-status: status \"{}\" with no path",
                                               escape_quoted(status))));
    }
    entries.push_back({std::string(status), std::string(path)});
  }
  return entries;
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
  return parse_name_status(run->out);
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

std::set<std::string> collect_entry_paths(const std::vector<NameStatusEntry>& entries) {
  std::set<std::string> paths;
  for (const NameStatusEntry& entry : entries)
    if (entry.status == "D") paths.insert(entry.path);
  return paths;
}

}  // namespace brackwell
