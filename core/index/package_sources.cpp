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

std::vector<HeaderClaim> collect_header_claims(const std::vector<PackageSourceFile>& sources,
                                               const SpecIdSet& ids) {
  std::vector<HeaderClaim> claims;
  for (const PackageSourceFile& source : sources)
    if (auto id = scan_comment_header(source.text, ids)) claims.push_back({source.path, *id});
  std::sort(claims.begin(), claims.end());
  claims.erase(std::unique(claims.begin(), claims.end()), claims.end());
  return claims;
}

}  // namespace brackwell
