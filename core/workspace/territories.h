#pragma once
// Which repository files specs must answer for, and how firmly each is
// claimed: package source files, the governed scope of `[coverage]`, the
// claim strength of a path and the per-package coverage counts. Paths are in
// the relative form; nothing here writes or fails.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/records/index_records.h"
#include "core/workspace/coverage_report.h"
#include "core/workspace/package_paths.h"
#include "core/workspace/path_bypass.h"

namespace brackwell {

struct ClaimStrength {
  enum class Kind : uint8_t { Specific, FloorOnly, None };
  Kind kind = Kind::None;
  std::vector<std::string> floor_specs;  // FloorOnly: distinct, bytewise
  bool operator==(const ClaimStrength&) const = default;
};

// A source extension, and some package holds the path.
bool is_package_source_file(const std::vector<PackageRecord>& packages, std::string_view path);
bool is_package_source_file(const PackagePaths& packages, std::string_view path);

// Specific when an owning unit's location covers the path or a comment
// header names it; else floor-only with the packages' specs that hold it.
ClaimStrength find_specific_claim(const CodebaseIndex& index, std::string_view path);
// The same with the index's owning locations and packages gathered once, for
// many paths.
ClaimStrength find_specific_claim(const OwningLocations& owning, const PackagePaths& packages,
                                  std::string_view path);

// A package source file or a member of scope, with no excluded component,
// and not bypassed.
bool is_governed_path(const Config& config, const CodebaseIndex& index,
                      const std::set<std::string>& scope, std::string_view path);
bool is_governed_path(const Config& config, const OwningLocations& owning,
                      const PackagePaths& packages, const std::set<std::string>& scope,
                      std::string_view path);

// The files `[coverage] governed_scope` matches, less those its exclusions
// match.
std::set<std::string> collect_governed_scope(const Config& config,
                                             const std::filesystem::path& root);

struct PackageListing;  // source_files.h

class GovernedSources;

// The governed source files below every package of the index, bytewise and
// each once. Given `listed`, a package whose directory a walk of the same
// tree has listed there is not walked again.
GovernedSources collect_package_source_files(const Config& config,
                                             const std::filesystem::path& root,
                                             const CodebaseIndex& index,
                                             const std::vector<PackageListing>* listed = nullptr);

// What collect_package_source_files lists, and for which config and index:
// only it makes one, so what it holds need not be judged again.
class GovernedSources {
 public:
  const std::vector<std::string>& paths() const { return paths_; }
  std::vector<std::string> take_paths() && { return std::move(paths_); }
  // Listed with these very objects.
  bool listed_for(const Config& config, const CodebaseIndex& index) const {
    return config_ == &config && index_ == &index;
  }

 private:
  friend GovernedSources collect_package_source_files(const Config&, const std::filesystem::path&,
                                                      const CodebaseIndex&,
                                                      const std::vector<PackageListing>*);
  GovernedSources(std::vector<std::string> paths, const Config& config, const CodebaseIndex& index)
      : paths_(std::move(paths)), config_(&config), index_(&index) {}
  std::vector<std::string> paths_;
  const Config* config_;
  const CodebaseIndex* index_;
};

// Classifies every governed path of scope and paths once. Each package
// source file counts in the row of the innermost package holding it; a
// scope file in no package counts only in the totals.
CoverageReport assign_files_to_packages(const Config& config, const CodebaseIndex& index,
                                        const std::vector<std::string>& paths,
                                        const std::set<std::string>& scope);
// The same over the package sources: listed for this config and index,
// each is governed already and is not asked again.
CoverageReport assign_files_to_packages(const Config& config, const CodebaseIndex& index,
                                        const GovernedSources& sources,
                                        const std::set<std::string>& scope);

// No spec reaches the package: it has no specRef and no claimed path is its
// directory or lies in it. A package at the root is reached only by a claim
// of the root itself.
bool is_outside_claimed_paths(const std::set<std::string>& claimed, const PackageRecord& package);

}  // namespace brackwell
