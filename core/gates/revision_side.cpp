#include "core/gates/revision_side.h"

#include <fmt/format.h>

#include "core/git/materialise.h"

namespace brackwell {
namespace fs = std::filesystem;

Result<fs::path> materialise_revision_tree(const fs::path& root, const ScratchDir& scratch,
                                           std::string_view label, std::string_view revision) {
  auto tree = scratch.make_subdir(label);
  if (!tree) return tree;
  fs::path index_file = scratch.path() / fmt::format("{}.index", label);
  if (auto written = materialise_tree(root, index_file, revision, *tree); !written)
    return fail(std::move(written.error()));
  return tree;
}

Result<Config> read_snapshot_config(const fs::path& tree) {
  return load_repo_config(tree);
}

Result<RevisionSide> build_revision_side(const Config& config, const fs::path& tree,
                                         CorpusGate gate) {
  CompileOptions options;
  options.document_text = false;
  auto corpus = compile_corpus(tree, config, options);
  if (!corpus) return fail(std::move(corpus.error()));
  if (gate == CorpusGate::RequireValid && !corpus->passed)
    return fail(CommandError::validation(corpus->document.validation.violations));
  auto index = build_codebase_index(config, tree);
  if (!index) return fail(std::move(index.error()));
  SupersessionMap supersession = build_supersession_map(corpus->document.specs);
  return RevisionSide{std::move(*corpus), std::move(*index), std::move(supersession)};
}

}  // namespace brackwell
