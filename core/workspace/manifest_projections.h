#pragma once
// Package manifests and CI workflow files as compact JSON texts that depend
// only on their content, with part of it masked or removed: what the index
// hashes in place of their bytes. Each function takes a file's text; no
// result means the text does not parse, and the caller hashes it raw.

#include <optional>
#include <string>
#include <string_view>

#include "core/support/value.h"

namespace brackwell {

// What every masked version requirement becomes.
inline constexpr std::string_view kVersionPlaceholder = "<version>";

// At any depth, in each "dependencies", "dev-dependencies" or
// "build-dependencies" table: a bare requirement, or the string `version` of
// a dependency's table, becomes the placeholder.
void mask_cargo_dependency_versions(Value& value);

// The manifest with its dependency versions masked: a version bump leaves
// the text as it was, a new dependency changes it.
std::optional<std::string> normalize_cargo_manifest_versions(std::string_view text);

// The manifest without its dependency tables (top level, `workspace` and
// each `target` section): no dependency change alters it.
std::optional<std::string> strip_cargo_dependency_tables(std::string_view text);

// The four top-level dependency objects of a package.json with every string
// value masked.
std::optional<std::string> normalize_npm_manifest_versions(std::string_view text);

// Only `name`, `version`, `workspaces` and the member named by the
// namespace, those that are present.
std::optional<std::string> read_npm_manifest_fields(std::string_view text,
                                                    std::string_view metadata_namespace);

// At any depth, a string "uses" value OWNER/NAME@REF becomes OWNER/NAME@;
// tagged sequences and mappings are not searched.
void mask_workflow_action_refs(Value& value);

// A workflow whose top level is a mapping, with its action refs masked.
std::optional<std::string> normalize_workflow_text(std::string_view text);

}  // namespace brackwell
