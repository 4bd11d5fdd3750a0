#pragma once
// Putting the site in place whole: written into a directory beside its
// place, then swapped in, so a reader never sees half a site and a failed
// run leaves the old one. A directory the report did not make, and that is
// not empty, is never replaced.

#include <filesystem>
#include <map>
#include <string>

#include "core/support/command_error.h"

namespace brackwell::report {

// The file the report leaves in every site it writes.
inline constexpr std::string_view kSiteMarker = ".brackwell-report";

// Refused (usage) when `out` is a link, not a directory, or a non-empty
// directory without the marker.
Result<void> check_site_place(const std::filesystem::path& out);

// `files` by "/"-separated path below the site's root.
Result<void> write_site(const std::filesystem::path& out,
                        const std::map<std::string, std::string>& files);

}  // namespace brackwell::report
