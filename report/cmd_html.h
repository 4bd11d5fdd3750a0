#pragma once
// `brackwell-report html`: a static site of the committed registry and index.

#include <filesystem>
#include <optional>
#include <string>

#include "core/config/config.h"
#include "core/support/command_error.h"

namespace brackwell::report {

struct HtmlOptions {
  std::filesystem::path repo;             // --repo, default current directory
  std::filesystem::path out;              // --out
  std::optional<std::string> source_url;  // --source-url template
};

class SiteStaging;

// Every file of the site, read from the repository, written into `staging`
// as each is made; without `lay_out` no graph is laid out and the corpus
// graph's page is left out, so that layout can be timed apart. Returns the
// corpus graph before its layout. The model it reads is left to the
// process's end (freeing it record by record costs a run a measurable part).
Result<std::string> build_site(const Config& config, const HtmlOptions& options, bool lay_out,
                               SiteStaging& staging);

// Writes the site into `out`; returns the exit code.
int run_html(const HtmlOptions& options);

}  // namespace brackwell::report
