#pragma once
// Whether a change only moves dependency version pins: every changed path a
// dependency manifest (package.json, Cargo.toml, a workflow file) whose two
// revisions differ at most in the version of a dependency entry or the ref
// of a workflow `uses:` action. The texts are compared structurally, so
// formatting, comments and key order never count, while array order does.
// Nothing here reads a file or fails: an answer of no is the safe one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/value.h"

namespace brackwell {

struct ManifestChange {
  std::string path;
  std::optional<std::string> base;  // absent: missing or unreadable there
  std::optional<std::string> head;
};

bool is_dependency_manifest(std::string_view path);

// The waiver reason when every change is dependency-only; nothing for an
// empty list or at the first change that is not.
std::optional<std::string> check_dependency_only(const std::vector<ManifestChange>& changes);

// package.json: the dependency objects keep their package names; a version
// string may change unless either side is a protocol or path form.
bool compare_dependency_tables(std::string_view base, std::string_view head);
// Cargo.toml: a dependency's version requirement may change, nothing else.
bool compare_cargo_manifests(std::string_view base, std::string_view head);
bool compare_toml_values(const Value& base, const Value& head);
// A workflow: a `uses:` ref after '@' may change, the action before it not.
bool compare_workflow_files(std::string_view base, std::string_view head);
bool compare_yaml_values(const Value& base, const Value& head);

// A dependency string that names where the code comes from rather than
// which registry version: a protocol ("file:", "git+https:", "npm:", ...),
// a path, or a GitHub "owner/repo" shorthand.
bool is_npm_source_form(std::string_view spec);

}  // namespace brackwell
