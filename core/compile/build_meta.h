#pragma once
// build-meta.json beside the registry shards. Unlike every other document it
// is written member by member in declared order, not sorted by key.

#include <chrono>
#include <string>
#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

inline constexpr std::string_view kBuildMetaFileName = "build-meta.json";
inline constexpr std::string_view kBuildMetaSchemaVersion = "0.1.0";

// RFC 3339 in UTC with the sub-second part only when it is not zero, its
// trailing zeros dropped; "unknown" when the year leaves 0..9999.
std::string format_built_at(std::chrono::system_clock::time_point time);

// The file's bytes; internal error when a text cannot be written as JSON.
Result<std::string> render_build_meta(std::string_view built_at, std::string_view compiler_id,
                                      std::string_view compiler_version);

}  // namespace brackwell
