#pragma once
// The source files of every discovered package with their texts, read for
// the comment headers and the coverage report.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/index/comment_headers.h"
#include "core/records/package_record.h"
#include "core/support/worker_pool.h"
#include "core/workspace/source_files.h"

namespace brackwell {

struct PackageSourceFile {
  std::string path;  // repository-relative
  std::string text;
  bool operator==(const PackageSourceFile&) const = default;
};

// Package by package in the given order, each package's files sorted by
// path; a file inside two packages appears once for each. Files that cannot
// be read as UTF-8 text are left out. Never fails. Given `listing`, each
// package's walk is kept there too, every file listed, read or not.
std::vector<PackageSourceFile> read_package_sources(const Config& config,
                                                    const std::filesystem::path& root,
                                                    std::span<const PackageRecord> packages,
                                                    WorkerPool& pool = shared_worker_pool(),
                                                    std::vector<PackageListing>* listing = nullptr);

struct HeaderClaim {
  std::string path;
  std::string spec_id;
  auto operator<=>(const HeaderClaim&) const = default;
};

// The files whose comment header names a spec, by (path, spec id), each once.
std::vector<HeaderClaim> collect_header_claims(const std::vector<PackageSourceFile>& sources,
                                               const SpecIdSet& ids);

}  // namespace brackwell
