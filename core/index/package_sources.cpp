#include "core/index/package_sources.h"

#include <algorithm>

#include "core/support/file_text.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/source_files.h"

namespace brackwell {
namespace fs = std::filesystem;

std::vector<PackageSourceFile> read_package_sources(const Config& config, const fs::path& root,
                                                    std::span<const PackageRecord> packages) {
  std::vector<PackageSourceFile> out;
  std::vector<fs::path> files;
  for (const PackageRecord& package : packages) {
    files.clear();
    collect_source_files(root / package.path, root, config.index.resolver_exclusions, config.layout,
                         files);
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      auto text = read_utf8_file(file);
      if (text) out.push_back({to_repo_relative(root, file), std::move(*text)});
    }
  }
  return out;
}

}  // namespace brackwell
