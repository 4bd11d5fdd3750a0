/*
 * Turns the member lists of Cargo, npm and pnpm workspace manifests into patterns. Cargo members
 * come from an already parsed Value and are returned as written, while read_workspace_file_members
 * parses the text itself and passes each member through workspace_member_pattern. Members that are
 * not strings are passed over without failing the rest.
 */
#include "core/workspace/workspace_members.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"
#include "core/support/yaml_loader.h"

namespace brackwell {
using nlohmann::json;

namespace {

void add_string_members(const json& list, std::string_view entry,
                        std::vector<std::string>& patterns) {
  for (const json& member : list) {
    if (member.is_string())
      patterns.push_back(workspace_member_pattern(entry, member.get_ref<const std::string&>()));
  }
}

}  // namespace

std::vector<std::string> cargo_workspace_members(const Value& manifest) {
  std::vector<std::string> out;
  const Value* workspace = find_member(manifest, "workspace");
  const Value* members = workspace ? find_member(*workspace, "members") : nullptr;
  // A missing workspace, a missing members or one that is not a sequence all give an empty list,
  // with no error.
  if (!members || !members->is_sequence()) return out;
  for (const Value& member : members->items) {
    if (member.is_string()) out.push_back(member.text);
  }
  return out;
}

std::string cargo_member_directory(std::string pattern) {
  if (pattern.ends_with(kCargoManifest)) {
    // "crates/a/Cargo.toml" shrinks to "crates/a/" and then to "crates/a"; a bare "Cargo.toml"
    // becomes the empty string.
    pattern.resize(pattern.size() - kCargoManifest.size());
    while (pattern.ends_with('/')) pattern.pop_back();
  }
  return pattern;
}

std::optional<WorkspaceFileMembers> read_workspace_file_members(std::string_view entry,
                                                                std::string_view text) {
  WorkspaceFileMembers out;
  if (entry.ends_with(".json")) {
    json document;
    // A document that parses but is not an object also counts as unreadable. An object without
    // workspaces is fine and gives no patterns.
    if (!parse_json_document(text, document) || !document.is_object()) return std::nullopt;
    auto workspaces = document.find("workspaces");
    if (workspaces != document.end()) {
      if (workspaces->is_array()) {
        add_string_members(*workspaces, entry, out.patterns);
      } else if (workspaces->is_object()) {
        auto listed = workspaces->find("packages");
        if (listed != workspaces->end() && listed->is_array())
          add_string_members(*listed, entry, out.patterns);
      }
    }
    // Only the presence of the key counts, whatever its value.
    out.has_name = document.contains("name");
    return out;
  }
  Value document;
  if (!load_yaml(text, document)) return std::nullopt;
  // A YAML workspace file is never a package itself.
  const Value* listed = find_member(document, "packages");
  if (listed && listed->is_sequence()) {
    for (const Value& member : listed->items) {
      if (member.is_string()) out.patterns.push_back(workspace_member_pattern(entry, member.text));
    }
  }
  return out;
}

std::string workspace_member_pattern(std::string_view workspace_file, std::string_view member) {
  std::string parent = std::filesystem::path(workspace_file).parent_path().string();
  if (parent.empty()) return std::string(member);
  return parent + "/" + std::string(member);
}

}  // namespace brackwell
