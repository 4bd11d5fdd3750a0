#include "core/git/git_command.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {
namespace {

ProcessSpec git_spec(const std::filesystem::path& root, std::vector<std::string> args) {
  ProcessSpec spec;
  spec.argv.reserve(args.size() + 3);
  spec.argv.push_back("git");
  spec.argv.push_back("-C");
  spec.argv.push_back(root.string());
  for (std::string& arg : args) spec.argv.push_back(std::move(arg));
  spec.env = {
      {"GIT_DIR", std::nullopt}, {"GIT_WORK_TREE", std::nullopt}, {"GIT_INDEX_FILE", std::nullopt}};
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

CommandError git_spawn_error(std::string_view what, std::string_view reason) {
  return CommandError::io(fmt::format("spawn git {}: {}", what, reason));
}

}  // namespace brackwell
