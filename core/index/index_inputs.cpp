/*
 * Gathers the texts that decide whether the index is stale, and digests sets of files. Index
 * inputs pass through project_index_input, while hash_file_set takes texts as they are. Both sort
 * by path and drop repeats, so the order of the patterns does not affect the result.
 */
#include "core/index/index_inputs.h"

#include <algorithm>

#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/manifest_projections.h"
#include "core/workspace/repo_paths.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// The second test finds nested workflows such as sub/.github/workflows/ci.yml; its leading slash
// keeps out a directory like x.github.
bool is_workflow_path(std::string_view path) {
  const bool in_workflows =
      path.starts_with(".github/workflows/") || path.find("/.github/workflows/") != path.npos;
  return in_workflows && (path.ends_with(".yml") || path.ends_with(".yaml"));
}

// The character before the name must be a slash: a/Cargo.toml matches, MyCargo.toml does not. The
// size test keeps that index from wrapping below zero.
bool is_manifest_path(std::string_view path, std::string_view name) {
  return path == name || (path.size() > name.size() && path.ends_with(name) &&
                          path[path.size() - name.size() - 1] == '/');
}

}  // namespace

std::string project_index_input(std::string_view path, std::string text) {
  std::optional<std::string> projected;
  if (is_workflow_path(path)) {
    projected = normalize_workflow_text(text);
  } else if (is_manifest_path(path, "Cargo.toml")) {
    projected = normalize_cargo_manifest_versions(text);
  } else if (is_manifest_path(path, "package.json")) {
    projected = normalize_npm_manifest_versions(text);
  }
  return projected ? std::move(*projected) : std::move(text);
}

std::vector<IndexInput> collect_index_inputs(const Config& config, const fs::path& root) {
  std::vector<IndexInput> inputs;
  if (auto text = read_utf8_file(root / kConfigFileName))
    inputs.push_back({std::string(kConfigFileName), std::move(*text)});
  for (const std::string& pattern : config.index.extra_hashed_inputs) {
    for (const fs::path& match : glob_repository_files(root, pattern)) {
      std::string path = to_repo_relative(root, match);
      if (config.layout.is_in_state_dir(path)) continue;
      auto text = read_utf8_file(match);
      if (!text) continue;
      // Projected before path is moved: a braced list is evaluated left to right, so a call inside
      // it would see a moved-from path.
      std::string projected = project_index_input(path, std::move(*text));
      inputs.push_back({std::move(path), std::move(projected)});
    }
  }
  // unique drops only neighbours, hence the sort; its stability lets the configuration file's
  // first entry win over a glob match.
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const IndexInput& a, const IndexInput& b) { return a.path < b.path; });
  inputs.erase(
      std::unique(inputs.begin(), inputs.end(),
                  [](const IndexInput& a, const IndexInput& b) { return a.path == b.path; }),
      inputs.end());
  return inputs;
}

// No projection is applied, so a version change in a manifest alters this digest.
std::string hash_file_set(const fs::path& root, const std::vector<std::string>& patterns) {
  std::vector<CorpusFile> files;
  for (const std::string& pattern : patterns) {
    for (const fs::path& match : glob_repository_files(root, pattern)) {
      if (auto text = read_utf8_file(match))
        files.push_back({to_repo_relative(root, match), std::move(*text)});
    }
  }
  std::stable_sort(files.begin(), files.end(),
                   [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
  files.erase(
      std::unique(files.begin(), files.end(),
                  [](const CorpusFile& a, const CorpusFile& b) { return a.path == b.path; }),
      files.end());
  return digest_corpus_files(std::move(files));
}

}  // namespace brackwell
