#pragma once
// `brackwell-report sarif`: a gate's JSON verdict as SARIF 2.1.0.

#include <filesystem>
#include <optional>
#include <string>

namespace brackwell::report {

struct SarifOptions {
  std::filesystem::path repo;                  // --repo, default current directory
  std::optional<std::string> base;             // --base
  std::optional<std::string> head;             // --head
  std::optional<std::filesystem::path> input;  // FILE; absent = standard input
  std::optional<std::string> rules_url;        // --rules-url
};

// Writes SARIF 2.1.0 to standard output; returns the exit code (0, 3 for an
// unreadable verdict, ...).
int run_sarif(const SarifOptions& options);

}  // namespace brackwell::report
