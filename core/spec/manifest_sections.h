#pragma once
// Sections of package manifests: the tables and top-level keys of a Cargo.toml,
// and the keys of the first two object levels of a package.json. Anchors are
// key paths joined with '.', as written (not slugified).

#include <string_view>
#include <vector>

#include "core/spec/markdown.h"

namespace brackwell {

// Empty for a text that is not valid TOML.
std::vector<MarkdownSection> cargo_manifest_sections(std::string_view text);
// A byte scan, not a JSON parse: malformed text gives the keys finished so far.
std::vector<MarkdownSection> package_json_sections(std::string_view text);

}  // namespace brackwell
