#pragma once
// `brackwell-report html`: a static site of the committed registry and index.

#include <filesystem>
#include <optional>
#include <string>

namespace brackwell::report {

struct HtmlOptions {
  std::filesystem::path repo;             // --repo, default current directory
  std::filesystem::path out;              // --out
  std::optional<std::string> source_url;  // --source-url template
};

// Writes the site into `out`; returns the exit code.
int run_html(const HtmlOptions& options);

}  // namespace brackwell::report
