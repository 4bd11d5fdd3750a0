/*
 * Gathers package records into one list, Cargo first and npm second, then reduces it to one record
 * per path. Workspace manifests supply both their own packages and member patterns, the
 * configuration adds standalone patterns, and expand_workspace_members turns each pattern into
 * manifest paths for the readers. The order of appending matters, because it decides which record
 * survives when two share a path. A workspace manifest that cannot be used is passed over
 * silently, whereas a member that fails to parse leaves a diagnostic.
 */
#include "core/workspace/package_discovery.h"

#include <algorithm>

#include "core/support/dir_entries.h"
#include "core/support/file_text.h"
#include "core/support/glob.h"
#include "core/support/toml_parser.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/workspace_members.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNpmManifest = "package.json";

// The workspace manifest's own package and its `workspace.members`.
void read_cargo_workspace(const Config& config, const fs::path& root,
                          std::vector<PackageRecord>& packages,
                          std::vector<std::string>& patterns) {
  fs::path manifest = root / config.layout.cargo_workspace;
  auto text = read_utf8_file(manifest);
  // Returning early leaves both output lists as they were, so discovery continues with the
  // standalone entries.
  if (!text) return;
  TomlDocument document = parse_toml(*text);
  if (!document.ok()) return;
  if (auto package =
          cargo_package_from(root, manifest, document.root, config.manifest.metadata_namespace))
    packages.push_back(std::move(*package));
  // This assignment replaces whatever patterns held, so the call has to come before the standalone
  // patterns are appended. It also runs when the manifest has no package of its own.
  patterns = cargo_workspace_members(document.root);
}

// The member patterns of one `npm_workspaces` entry; a package.json that has
// a `name` is a package of its own as well.
void read_npm_workspace_file(const Config& config, const fs::path& root, const std::string& entry,
                             std::vector<PackageRecord>& packages,
                             std::vector<std::string>& patterns) {
  fs::path file = root / entry;
  if (!names_regular_file(file)) return;
  auto text = read_utf8_file(file);
  if (!text) return;
  std::optional<WorkspaceFileMembers> members = read_workspace_file_members(entry, *text);
  if (!members) return;
  // Patterns are appended because this function runs once per entry and all entries share the
  // list.
  patterns.insert(patterns.end(), std::make_move_iterator(members->patterns.begin()),
                  std::make_move_iterator(members->patterns.end()));
  if (members->has_name) {
    if (auto package = read_npm_package(root, file, config.manifest.metadata_namespace))
      packages.push_back(std::move(*package));
  }
}

// Below the root, in the relative form, and without a ".." component.
bool stays_inside(std::string_view rel) {
  if (rel.starts_with('/')) return false;
  // Whole components are compared, so "a/../b" fails at its second component while "..a/b" passes.
  // After the last component begin lies beyond the size, which ends the loop; an empty path
  // passes.
  for (size_t begin = 0; begin <= rel.size();) {
    size_t end = rel.find('/', begin);
    if (end == std::string_view::npos) end = rel.size();
    if (rel.substr(begin, end - begin) == "..") return false;
    begin = end + 1;
  }
  return true;
}

}  // namespace

std::vector<fs::path> expand_workspace_members(const fs::path& root,
                                               std::string_view member_pattern,
                                               std::string_view manifest_name,
                                               const std::vector<std::string>& exclusions) {
  std::string pattern(member_pattern);
  if (!pattern.empty()) pattern.push_back('/');
  pattern.append(manifest_name);
  std::vector<fs::path> out;
  for (fs::path& match : expand_glob(root, pattern)) {
    if (!stays_inside(to_repo_relative(root, match))) continue;
    if (has_excluded_component(root, match, exclusions)) continue;
    out.push_back(std::move(match));
  }
  // unique removes only adjacent duplicates, so the sort must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string package_manifest_path(const PackageRecord& package) {
  // Every kind not listed here counts as npm, so a new Rust kind has to be added to this test.
  bool rust = package.kind == PackageKind::RustLib || package.kind == PackageKind::RustBin ||
              package.kind == PackageKind::RustLibBin;
  std::string_view file = rust ? kCargoManifest : kNpmManifest;
  if (package.path.empty() || package.path == ".") return std::string(file);
  return package.path + "/" + std::string(file);
}

PackageDiscovery discover_packages(const Config& config, const fs::path& root) {
  PackageDiscovery discovery;
  std::vector<PackageRecord>& packages = discovery.packages;
  const std::string& metadata_namespace = config.manifest.metadata_namespace;
  const std::vector<std::string>& exclusions = config.index.resolver_exclusions;

  std::vector<std::string> cargo_patterns;
  read_cargo_workspace(config, root, packages, cargo_patterns);
  const auto& standalone_rust = config.layout.standalone_rust_workspaces;
  cargo_patterns.insert(cargo_patterns.end(), standalone_rust.begin(), standalone_rust.end());
  // Each pattern is moved from in the loop, so cargo_patterns must not be read afterwards.
  for (std::string& pattern : cargo_patterns) {
    for (const fs::path& manifest : expand_workspace_members(
             root, cargo_member_directory(std::move(pattern)), kCargoManifest, exclusions)) {
      if (auto package =
              read_cargo_package(root, manifest, metadata_namespace, discovery.diagnostics))
        packages.push_back(std::move(*package));
    }
  }

  std::vector<std::string> npm_patterns;
  for (const std::string& entry : config.layout.npm_workspaces)
    read_npm_workspace_file(config, root, entry, packages, npm_patterns);
  const auto& standalone_npm = config.layout.standalone_npm_packages;
  npm_patterns.insert(npm_patterns.end(), standalone_npm.begin(), standalone_npm.end());
  for (const std::string& pattern : npm_patterns) {
    for (const fs::path& manifest :
         expand_workspace_members(root, pattern, kNpmManifest, exclusions)) {
      if (auto package = read_npm_package(root, manifest, metadata_namespace)) {
        packages.push_back(std::move(*package));
      } else {
        // The diagnostic is made here because read_npm_package only returns an empty result. It is
        // added whatever the cause, a missing string name included.
        discovery.diagnostics.push_back(
            {"I-002", "cannot parse package.json", to_repo_relative(root, manifest)});
      }
    }
  }

  // The first found wins a path: Cargo before npm, a workspace's own package
  // before the same directory reached again as a member.
  std::stable_sort(packages.begin(), packages.end(),
                   [](const PackageRecord& a, const PackageRecord& b) { return a.path < b.path; });
  // If tools/gen has both a Cargo and an npm record, the stable sort keeps the Cargo one in front
  // and unique retains the first of the pair. The npm record disappears without a diagnostic.
  packages.erase(
      std::unique(packages.begin(), packages.end(),
                  [](const PackageRecord& a, const PackageRecord& b) { return a.path == b.path; }),
      packages.end());
  return discovery;
}

}  // namespace brackwell
