#pragma once
// The member patterns that workspace manifests list, read from their text
// or their parsed document; no file is opened here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/value.h"

namespace brackwell {

// The file that makes a directory a Cargo package.
inline constexpr std::string_view kCargoManifest = "Cargo.toml";

// The string elements of `workspace.members` of a parsed Cargo.toml, when it
// is an array; taken relative to the repository root.
std::vector<std::string> cargo_workspace_members(const Value& manifest);

// A Cargo member pattern that names the manifest names its directory.
std::string cargo_member_directory(std::string pattern);

struct WorkspaceFileMembers {
  std::vector<std::string> patterns;  // through workspace_member_pattern
  bool has_name = false;              // a package.json with `name`: a package too
};

// A workspace file of `[layout] npm_workspaces`: an entry ending in ".json"
// is read as a package.json (`workspaces`, or `workspaces.packages`), any
// other as a pnpm workspace YAML (`packages`). Nothing when it does not parse.
std::optional<WorkspaceFileMembers> read_workspace_file_members(std::string_view entry,
                                                                std::string_view text);

// A member of a workspace file in a subdirectory is taken relative to it.
std::string workspace_member_pattern(std::string_view workspace_file, std::string_view member);

}  // namespace brackwell
