#pragma once
// Comment headers that come close to claiming their file for a spec and
// claim nothing: a header that names no known spec, a known spec named
// below the header window, or a header behind the "//!" doc marker.

#include <string_view>

#include "core/index/comment_headers.h"
#include "core/index/package_sources.h"
#include "core/workspace/coverage_report.h"

namespace brackwell {

// Headers are looked for down to this line; a header lower down is never
// reported.
inline constexpr size_t kNearMissLastLine = 64;

// The rows of one file in line order. A header in the window that names a
// known spec claims the file, and the rows found before it are all.
std::vector<NearMissHeader> find_near_miss_headers(std::string_view path, std::string_view text,
                                                   const SpecIdSet& ids);

// The rows of all of them, by path and line, each row once.
std::vector<NearMissHeader> find_package_near_misses(const std::vector<PackageSourceFile>& sources,
                                                     const SpecIdSet& ids);

}  // namespace brackwell
