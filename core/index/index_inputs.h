#pragma once
// The repository files besides specs and package manifests whose change must
// stale the committed index: the configuration file and the matches of
// `[index] extra_hashed_inputs`, manifests and workflows among them hashed
// through their normalised texts.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config.h"

namespace brackwell {

struct IndexInput {
  std::string path;  // repository-relative
  std::string text;  // the file's text, or its projection
  bool operator==(const IndexInput&) const = default;
};

// brackwell.toml first, then every glob's matches outside the state
// directory that read as UTF-8; sorted by path, the first of equal paths
// kept. Never fails.
std::vector<IndexInput> collect_index_inputs(const Config& config,
                                             const std::filesystem::path& root);

// What an index input hashes for the file at this repository-relative path:
// a workflow's, Cargo manifest's or package.json's normalised text, else the
// text itself (also when the normalisation finds no document).
std::string project_index_input(std::string_view path, std::string text);

// The content digest over every file the patterns match, each once;
// unreadable and non-UTF-8 files are left out.
std::string hash_file_set(const std::filesystem::path& root,
                          const std::vector<std::string>& patterns);

}  // namespace brackwell
