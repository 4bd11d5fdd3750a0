/*
 * Finds a crate's name, source directory and root file by starting from Cargo's defaults and
 * overriding them from the `[lib]` table. The name and path overrides are independent, so a
 * rejected path still leaves a declared name in force. An unreadable or unparseable manifest is
 * replaced by an empty value, which leaves the defaults standing.
 */
#include "core/workspace/crate_library.h"

#include <algorithm>
#include <vector>

#include "core/support/file_text.h"
#include "core/support/text.h"
#include "core/support/toml_parser.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// The segments of a relative path that stays inside its directory; nothing
// for an absolute one, one with a ".." segment, or one naming no file.
std::optional<std::vector<std::string>> contained_segments(std::string_view path) {
  if (path.starts_with('/')) return std::nullopt;
  std::vector<std::string> segments;
  for (std::string& segment : collect_split_entries(path, '/')) {
    // Refused even where the path would come back inside, as in "a/../lib.rs"; the test is on the
    // text alone.
    if (segment == "..") return std::nullopt;
    if (segment != ".") segments.push_back(std::move(segment));
  }
  // "." leaves no segments, and "src/" names a directory rather than a file.
  if (segments.empty() || path.ends_with('/')) return std::nullopt;
  return segments;
}

}  // namespace

CrateLibrary crate_library_from(const fs::path& package_dir, std::string_view package_name,
                                const Value& manifest) {
  CrateLibrary library{std::string(package_name), package_dir / "src", std::nullopt};
  std::replace(library.crate_name.begin(), library.crate_name.end(), '-', '_');
  const Value* lib = find_member(manifest, "lib");
  if (!lib || !lib->is_mapping()) return library;
  // A declared name is taken as written, without the dash replacement applied to the package name.
  if (const Value* name = find_member(*lib, "name");
      name && name->is_string() && !name->text.empty())
    library.crate_name = name->text;
  const Value* path = find_member(*lib, "path");
  if (!path || !path->is_string()) return library;
  if (auto segments = contained_segments(path->text)) {
    fs::path dir = package_dir;
    // Joins all but the last segment: "lib/core.rs" gives the directory lib, while "lib.rs" leaves
    // the package directory itself.
    for (size_t i = 0; i + 1 < segments->size(); ++i) dir /= (*segments)[i];
    library.root_file = dir / segments->back();
    library.source_dir = std::move(dir);
  }
  return library;
}

CrateLibrary read_crate_library(const fs::path& root, const PackageRecord& package) {
  const fs::path package_dir = root / package.path;
  Value none;
  auto text = read_utf8_file(package_dir / "Cargo.toml");
  if (!text) return crate_library_from(package_dir, package.name, none);
  TomlDocument document = parse_toml(*text);
  return crate_library_from(package_dir, package.name, document.ok() ? document.root : none);
}

}  // namespace brackwell
