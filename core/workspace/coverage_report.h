#pragma once
// The coverage figures of `index coverage`: how firmly specs claim the
// governed source files, in total and per package.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brackwell {

// Where a governed-scope file list came from.
enum class CoverageSource : uint8_t { Tracked, Supplied, Walk };

enum class NearMissReason : uint8_t { OutsideWindow, UnknownSpec, DocCommentMarker };

// A comment header that claimed nothing.
struct NearMissHeader {
  std::string path;
  uint64_t line = 0;
  NearMissReason reason = NearMissReason::OutsideWindow;
  std::optional<std::string> spec_id;
  bool operator==(const NearMissHeader&) const = default;
};

struct PackageCoverage {
  std::string path;
  std::optional<std::string> floor_spec;
  uint64_t source_files = 0;
  uint64_t claimed_files = 0;
  uint64_t floor_only = 0;
  uint64_t unclaimed = 0;
  bool operator==(const PackageCoverage&) const = default;
};

struct CoverageReport {
  uint64_t source_files = 0;
  uint64_t claimed_files = 0;
  std::vector<std::string> floor_only_files;
  std::vector<std::string> unclaimed_files;
  std::vector<PackageCoverage> packages;  // by path
  std::vector<std::string> planned_territory;
  std::vector<NearMissHeader> near_miss_headers;
  std::optional<std::vector<std::string>> declared_scope_files;
  std::optional<CoverageSource> enumeration;
  bool operator==(const CoverageReport&) const = default;
};

}  // namespace brackwell
