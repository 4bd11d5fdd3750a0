// The manifest readers of workspace discovery and their projections: any
// text gives a result or none, and every result is compact JSON that reads
// back and is a fixed point of its own masking; a crate's library never lies
// outside its package.
//
// The first byte picks the reader, the rest is the file's text: 0 a
// Cargo.toml, 1 a package.json, 2 a YAML workflow or pnpm workspace file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/support/toml_parser.h"
#include "core/workspace/crate_library.h"
#include "core/workspace/manifest_projections.h"
#include "core/workspace/workspace_members.h"

namespace {

using brackwell::Value;

// A projection is only hashed, never read back by the tool, and TOML lets a
// manifest nest as deep as the JSON reader's limit: any JSON parser will do.
void check_json(const std::optional<std::string>& text) {
  if (!text) return;
  nlohmann::json back = nlohmann::json::parse(*text, nullptr, false);
  if (back.is_discarded()) std::abort();
  if (back.dump() != *text) std::abort();  // compact and in key order already
}

void cargo(std::string_view text) {
  auto versions = brackwell::normalize_cargo_manifest_versions(text);
  auto stripped = brackwell::strip_cargo_dependency_tables(text);
  if (versions.has_value() != stripped.has_value()) std::abort();
  check_json(versions);
  check_json(stripped);
  auto dependencies = brackwell::collect_cargo_dependencies(text);
  if (dependencies.has_value() != stripped.has_value()) std::abort();
  check_json(dependencies);
  brackwell::TomlDocument document = brackwell::parse_toml(text);
  if (document.ok()) {
    for (const std::string& member : brackwell::cargo_workspace_members(document.root))
      (void)brackwell::cargo_member_directory(member);
    // The library's sources never lie outside the package.
    const brackwell::CrateLibrary library =
        brackwell::crate_library_from("pkg", "my-crate", document.root);
    if (library.crate_name.empty() || *library.source_dir.begin() != "pkg") std::abort();
    for (const auto& part : library.source_dir)
      if (part == "..") std::abort();
    if (library.root_file && library.root_file->parent_path() != library.source_dir) std::abort();
  }
}

void npm(std::string_view text) {
  auto versions = brackwell::normalize_npm_manifest_versions(text);
  check_json(versions);
  if (versions && brackwell::normalize_npm_manifest_versions(*versions) != versions) std::abort();
  auto fields = brackwell::read_npm_manifest_fields(text, "brackwell");
  check_json(fields);
  if (fields && brackwell::read_npm_manifest_fields(*fields, "brackwell") != fields) std::abort();
  if (versions.has_value() != fields.has_value()) std::abort();
  auto members = brackwell::read_workspace_file_members("web/package.json", text);
  if (members.has_value() != versions.has_value()) std::abort();
  if (members) {
    for (const std::string& pattern : members->patterns)
      if (!std::string_view(pattern).starts_with("web/")) std::abort();
  }
}

void yaml(std::string_view text) {
  check_json(brackwell::normalize_workflow_text(text));
  (void)brackwell::read_workspace_file_members("pnpm-workspace.yaml", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      cargo(text);
      break;
    case 1:
      npm(text);
      break;
    default:
      yaml(text);
      break;
  }
  return 0;
}
