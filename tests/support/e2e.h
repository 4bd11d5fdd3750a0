#pragma once
// Helpers for tests that run the real binary on small repositories made in
// temporary directories.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brackwell::testing {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  // Writes a file, creating its parent directories.
  void write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  fs::path path_;
};

// A temporary directory that is a git repository.
class GitRepo : public TempDir {
 public:
  GitRepo();  // git init with a fixed identity and branch "main"
  // Runs git in the repository; fails the test on a non-zero exit.
  std::string git(const std::vector<std::string>& args) const;
  // git add -A and commit; returns the new commit id.
  std::string commit_all(const std::string& message) const;
};

struct CliOutput {
  std::string out;
  std::string err;
  int status = -1;
};

struct CliOptions {
  std::optional<fs::path> cwd;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string stdin_data;
};

// Runs the built brackwell binary.
CliOutput run_brackwell(const std::vector<std::string>& args, const CliOptions& options = {});
// Runs the built companion program, brackwell-report.
CliOutput run_report(const std::vector<std::string>& args, const CliOptions& options = {});
// Runs it with `--repo` naming `repo` ahead of `args`.
CliOutput run_in_repo(const TempDir& repo, std::vector<std::string> args);
// Runs it with stdout on a pipe whose reading end is already closed; the
// exit status (128 + the signal for a killed run), standard error in err.
int run_into_closed_pipe(const std::vector<std::string>& args, std::string& err);

// The conformance suites' folder, or an empty path when it is not on this machine.
fs::path conformance_dir();
fs::path source_dir();

}  // namespace brackwell::testing
