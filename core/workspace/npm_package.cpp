/*
 * Builds a package record from one package.json by reading it, parsing it and copying out its
 * string members. Only a string name is required; an unreadable file, invalid JSON or a missing
 * name gives no record.
 */
#include <nlohmann/json.hpp>

#include "core/support/file_text.h"
#include "core/support/json_reader.h"
#include "core/workspace/package_discovery.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<std::string> string_member(const json& object, std::string_view key) {
  // This check lets callers pass JSON of any type. A document that is an array therefore ends at
  // the name lookup, and a namespace member that is not an object simply gives no spec.
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<PackageRecord> read_npm_package(const fs::path& root, const fs::path& manifest,
                                              std::string_view metadata_namespace) {
  auto text = read_utf8_file(manifest);
  if (!text) return std::nullopt;
  json document;
  if (!parse_json_document(*text, document)) return std::nullopt;
  std::optional<std::string> name = string_member(document, "name");
  if (!name) return std::nullopt;
  auto ours = document.find(metadata_namespace);
  fs::path dir = manifest.parent_path();
  // A manifest path without a directory part has an empty parent, for which root stands in.
  return PackageRecord{
      .name = std::move(*name),
      .path = to_repo_relative(root, dir.empty() ? root : dir),
      .kind = document.contains("workspaces") ? PackageKind::NpmWorkspace : PackageKind::NpmPackage,
      .version = string_member(document, "version"),
      .edition = std::nullopt,
      .spec_ref = ours == document.end() ? std::nullopt : string_member(*ours, "spec"),
  };
}

}  // namespace brackwell
