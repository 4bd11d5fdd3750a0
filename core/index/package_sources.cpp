/*
 * Walks each package for its source files, reads them through the worker pool, and picks out the
 * spec claims in their comment headers. Listing and reading stay aligned by position: the files
 * are flattened in package order, and a failed read leaves an empty slot. collect_header_claims
 * then works on the texts already read.
 */
#include "core/index/package_sources.h"

#include <algorithm>
#include <optional>

#include "core/support/file_text.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/source_files.h"

namespace brackwell {
namespace fs = std::filesystem;

std::vector<PackageSourceFile> read_package_sources(const Config& config, const fs::path& root,
                                                    std::span<const PackageRecord> packages,
                                                    WorkerPool& pool,
                                                    std::vector<PackageListing>* listing) {
  std::vector<std::vector<fs::path>> listed = pool.map(packages.size(), [&](size_t i) {
    std::vector<fs::path> files;
    collect_source_files(root / packages[i].path, root, config.index.resolver_exclusions,
                         config.layout, files, pool);
    std::sort(files.begin(), files.end());
    return files;
  });
  // Pointers into listed, which must stay unchanged until the reads and the listing are done. One
  // flat list lets the pool share out files, not whole packages.
  std::vector<const fs::path*> files;
  for (const std::vector<fs::path>& package : listed)
    for (const fs::path& file : package) files.push_back(&file);
  std::vector<std::optional<PackageSourceFile>> read =
      pool.map(files.size(), [&](size_t i) -> std::optional<PackageSourceFile> {
        auto text = read_utf8_file(*files[i]);
        if (!text) return std::nullopt;
        return PackageSourceFile{to_repo_relative(root, *files[i]), std::move(*text)};
      });
  // This must run before the results are moved into out, since it copies the paths from them.
  if (listing) {
    // A file read has its relative path already; only the others need one.
    listing->clear();
    listing->reserve(packages.size());
    size_t k = 0;  // `files` and `read` hold the packages' files in this order
    for (size_t i = 0; i < packages.size(); ++i) {
      PackageListing& one = listing->emplace_back();
      one.package_path = packages[i].path;
      one.files.reserve(listed[i].size());
      for (const fs::path& file : listed[i]) {
        // k advances for unreadable files too, or the files after one would take a neighbour's
        // path.
        const std::optional<PackageSourceFile>& source = read[k++];
        one.files.push_back(source ? source->path : to_repo_relative(root, file));
      }
    }
  }
  std::vector<PackageSourceFile> out;
  out.reserve(read.size());
  for (std::optional<PackageSourceFile>& file : read)
    if (file) out.push_back(std::move(*file));
  return out;
}

std::vector<HeaderClaim> collect_header_claims(const std::vector<PackageSourceFile>& sources,
                                               const SpecIdSet& ids) {
  std::vector<HeaderClaim> claims;
  for (const PackageSourceFile& source : sources)
    if (auto id = scan_comment_header(source.text, ids)) claims.push_back({source.path, *id});
  // A file inside two packages yields the same claim twice; sorting brings the two together for
  // std::unique.
  std::sort(claims.begin(), claims.end());
  claims.erase(std::unique(claims.begin(), claims.end()), claims.end());
  return claims;
}

}  // namespace brackwell
