#pragma once
// Where the library of a Cargo package lies and what Rust code calls it:
// `[lib] path` may put the crate root anywhere in the package (large
// workspaces often keep it at the crate's top, without `src`), and
// `[lib] name` renames the crate.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/package_record.h"
#include "core/support/value.h"

namespace brackwell {

struct CrateLibrary {
  // `[lib] name` when it is a string, else the package name with every "-"
  // turned into "_".
  std::string crate_name;
  // The directory that holds the declared root file, else <package>/src.
  std::filesystem::path source_dir;
  // The declared root file, which stands for the crate whatever its name.
  std::optional<std::filesystem::path> root_file;
};

// The library as the manifest declares it. A `[lib] path` that is absolute
// or has a ".." segment is ignored, so the sources never leave the package;
// so is one in a manifest that cannot be read or parsed.
CrateLibrary read_crate_library(const std::filesystem::path& root, const PackageRecord& package);

// The same from the manifest's parsed document.
CrateLibrary crate_library_from(const std::filesystem::path& package_dir,
                                std::string_view package_name, const Value& manifest);

}  // namespace brackwell
