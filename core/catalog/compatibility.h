#pragma once
// The version axes: every JSON document family this build writes, with the
// version of its version member.

#include <map>
#include <string>
#include <string_view>

namespace brackwell {

// The marker of an output without a version member; never an axis.
inline constexpr std::string_view kUnversionedAxis = "unversioned";

// Where the published schemas live; a file name follows directly.
inline constexpr std::string_view kSchemaUrlBase = "https://brackwell.dev/schemas/";

std::map<std::string, std::string> compatibility();

// The axis's version, or the empty text for an axis that is not a row.
std::string axis_version(std::string_view axis);

}  // namespace brackwell
