/*
 * Turns the text of a package manifest or CI workflow into compact JSON that keeps only the
 * content a caller cares about. The Cargo masking and stripping and the workflow masking edit a
 * parsed Value tree in place and convert it to JSON afterwards, while the npm functions and
 * collect_cargo_dependencies pick or mask on the JSON itself. All of them end in compact, which
 * gives the final text. A text that does not parse or has an unsuitable top level yields no
 * result, and no state is kept between calls.
 */
#include "core/workspace/manifest_projections.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"
#include "core/support/toml_parser.h"
#include "core/support/value_json.h"
#include "core/support/yaml_loader.h"

namespace brackwell {
using nlohmann::json;

namespace {

// Masking, stripping and collecting all use this list, so a name added here changes the text that
// each of them produces.
constexpr std::array<std::string_view, 3> kCargoDependencyTables = {
    "dependencies", "dev-dependencies", "build-dependencies"};
constexpr std::array<std::string_view, 4> kNpmDependencyMembers = {
    "dependencies", "devDependencies", "peerDependencies", "optionalDependencies"};

bool is_cargo_dependency_table(std::string_view key) {
  return std::find(kCargoDependencyTables.begin(), kCargoDependencyTables.end(), key) !=
         kCargoDependencyTables.end();
}

// An indent of -1 puts everything on one line, and nlohmann's json keeps object keys sorted, so
// reordering members leaves the text unchanged while reordering an array does not. The strict
// handler throws on invalid UTF-8, which becomes an empty result here instead of an exception.
std::optional<std::string> compact(const json& value) {
  try {
    return value.dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

void remove_members(Value& table, auto&& should_remove) {
  std::erase_if(table.entries,
                [&](const MapEntry& entry) { return should_remove(entry.key.text); });
}

// Both `serde = "1.0"` and `serde = { version = "1.0" }` lose their number but keep their shape,
// so switching between the two forms still changes the output. A table without a string version,
// such as one with only a path, is left as it is.
void mask_dependency_table(Value& table) {
  for (MapEntry& dependency : table.entries) {
    Value& spec = dependency.value;
    if (spec.is_string()) {
      spec.text = kVersionPlaceholder;
    } else if (spec.is_mapping()) {
      if (Value* version = find_member(spec, "version"); version && version->is_string())
        version->text = kVersionPlaceholder;
    }
  }
}

std::optional<json> parse_json_object(std::string_view text) {
  json document;
  if (!parse_json_document(text, document) || !document.is_object()) return std::nullopt;
  return document;
}

}  // namespace

// The recursion reaches workspace and target tables without naming them. It stops at a dependency
// table, so a dependency that happens to be called "dependencies" is masked as an entry and not
// searched as another table.
void mask_cargo_dependency_versions(Value& value) {
  if (value.is_sequence()) {
    for (Value& item : value.items) mask_cargo_dependency_versions(item);
  } else if (value.is_mapping()) {
    for (MapEntry& entry : value.entries) {
      if (!is_cargo_dependency_table(entry.key.text)) {
        mask_cargo_dependency_versions(entry.value);
      } else if (entry.value.is_mapping()) {
        mask_dependency_table(entry.value);
      }
    }
  }
}

std::optional<std::string> normalize_cargo_manifest_versions(std::string_view text) {
  TomlDocument document = parse_toml(text);
  if (!document.ok()) return std::nullopt;
  mask_cargo_dependency_versions(document.root);
  return compact(toml_to_json_value(document.root));
}

std::optional<std::string> strip_cargo_dependency_tables(std::string_view text) {
  TomlDocument document = parse_toml(text);
  if (!document.ok()) return std::nullopt;
  Value& root = document.root;
  // This comes before the find_member calls because erasing entries of root may shift the
  // remaining ones, which would leave pointers into them stale.
  remove_members(root, is_cargo_dependency_table);
  if (Value* workspace = find_member(root, "workspace"); workspace && workspace->is_mapping())
    remove_members(*workspace, [](std::string_view key) { return key == "dependencies"; });
  if (Value* target = find_member(root, "target"); target && target->is_mapping()) {
    for (MapEntry& section : target->entries) {
      if (section.value.is_mapping()) remove_members(section.value, is_cargo_dependency_table);
    }
  }
  return compact(toml_to_json_value(root));
}

// Requirements are copied unmasked, so a version bump changes this text. A manifest without
// dependencies gives "{}", which is distinct from the empty result of a failed parse.
std::optional<std::string> collect_cargo_dependencies(std::string_view text) {
  TomlDocument document = parse_toml(text);
  if (!document.ok()) return std::nullopt;
  const json manifest = toml_to_json_value(document.root);
  auto dependency_tables = [](const json& table) {
    json kept = json::object();
    for (std::string_view name : kCargoDependencyTables) {
      auto found = table.find(name);
      if (found != table.end()) kept[std::string(name)] = *found;
    }
    return kept;
  };
  json out = dependency_tables(manifest);
  if (auto target = manifest.find("target"); target != manifest.end() && target->is_object()) {
    json sections = json::object();
    for (const auto& [cfg, section] : target->items()) {
      if (!section.is_object()) continue;
      json kept = dependency_tables(section);
      // A target section without dependency tables is left out, so its other keys cannot influence
      // the text.
      if (!kept.empty()) sections[cfg] = std::move(kept);
    }
    if (!sections.empty()) out["target"] = std::move(sections);
  }
  if (auto workspace = manifest.find("workspace");
      workspace != manifest.end() && workspace->is_object()) {
    if (auto deps = workspace->find("dependencies"); deps != workspace->end())
      out["workspace"] = json{{"dependencies", *deps}};
  }
  return compact(out);
}

std::optional<std::string> normalize_npm_manifest_versions(std::string_view text) {
  std::optional<json> document = parse_json_object(text);
  if (!document) return std::nullopt;
  for (std::string_view name : kNpmDependencyMembers) {
    auto found = document->find(name);
    if (found == document->end() || !found->is_object()) continue;
    // Only direct string values are replaced: `"react": "^18.0.0"` becomes `"react": "<version>"`,
    // and the package names stay visible.
    for (json& requirement : *found) {
      if (requirement.is_string()) requirement = kVersionPlaceholder;
    }
  }
  return compact(*document);
}

std::optional<std::string> read_npm_manifest_fields(std::string_view text,
                                                    std::string_view metadata_namespace) {
  std::optional<json> document = parse_json_object(text);
  if (!document) return std::nullopt;
  json out = json::object();
  for (std::string_view name : {std::string_view("name"), std::string_view("version"),
                                std::string_view("workspaces"), metadata_namespace}) {
    auto found = document->find(name);
    // An absent member is omitted, while one that is explicitly null is copied as null, so the two
    // cases give different texts.
    if (found != document->end()) out[std::string(name)] = *found;
  }
  return compact(out);
}

void mask_workflow_action_refs(Value& value) {
  if (value.is_tagged()) return;
  if (value.is_sequence()) {
    for (Value& item : value.items) mask_workflow_action_refs(item);
    return;
  }
  if (!value.is_mapping()) return;
  for (MapEntry& entry : value.entries) {
    if (!(entry.key.is_string() && entry.key.text == "uses")) {
      mask_workflow_action_refs(entry.value);
      continue;
    }
    // A "uses" value that is not a string is neither changed nor searched further.
    if (!entry.value.is_string()) continue;
    std::string& ref = entry.value.text;
    size_t at = ref.find('@');
    // Cutting just after the first '@' turns "actions/checkout@v4" into "actions/checkout@": the
    // '@' is at index 16 and 17 characters remain. Keeping it distinguishes a reference with a
    // version from one without, and a value that starts with '@' is untouched.
    if (at != std::string::npos && at > 0) ref.resize(at + 1);
  }
}

std::optional<std::string> normalize_workflow_text(std::string_view text) {
  Value document;
  if (!load_yaml(text, document) || !document.is_mapping()) return std::nullopt;
  mask_workflow_action_refs(document);
  return compact(yaml_to_json_value(document));
}

}  // namespace brackwell
