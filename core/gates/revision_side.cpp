/*
 * Turns a revision into a tree on disk and then into a compiled corpus, an index and a
 * supersession map. The tree is written first; the config is read from such a tree only after a
 * link check, and the build takes the config and tree as arguments. Within the build, spec
 * readings captured during compilation feed the index, so compilation has to finish before
 * indexing starts.
 */
#include "core/gates/revision_side.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/git/materialise.h"

namespace brackwell {
namespace fs = std::filesystem;

Result<fs::path> materialise_revision_tree(const fs::path& root, const ScratchDir& scratch,
                                           std::string_view label, std::string_view revision) {
  auto tree = scratch.make_subdir(label);
  if (!tree) return tree;
  // The label names both the directory and the index file beside it, so two revisions sharing a
  // scratch directory need different labels: "head" uses head and head.index.
  fs::path index_file = scratch.path() / fmt::format("{}.index", label);
  if (auto written = materialise_tree(root, index_file, revision, *tree); !written)
    return fail(std::move(written.error()));
  return tree;
}

std::vector<std::string> list_written_submodules(const fs::path& tree) {
  std::vector<std::string> submodules;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    // The link test comes first because is_directory follows links: a link to an empty directory
    // would otherwise be listed as a submodule.
    if (it->is_symlink(entry_ec) || !it->is_directory(entry_ec)) continue;
    if (fs::is_empty(it->path(), entry_ec) && !entry_ec)
      submodules.push_back(it->path().lexically_relative(tree).generic_string());
  }
  // Directory iteration has no specified order; sorting makes the answer repeatable.
  std::sort(submodules.begin(), submodules.end());
  return submodules;
}

Result<void> refuse_linked_config(const fs::path& tree, std::string_view revision) {
  std::error_code ec;
  const fs::path file = tree / kConfigFileName;
  // A missing file is not a link, so a tree without a config passes here.
  if (!fs::is_symlink(file, ec)) return {};
  const fs::path target = fs::read_symlink(file, ec);
  return fail(CommandError::refused(fmt::format(
      "{} at {} is a symbolic link{}; a revision's policy must be the file itself, since a "
      "change to the file it points to would change the policy unseen. Commit the file in "
      "place of the link",
      kConfigFileName, revision, ec ? std::string() : fmt::format(" to '{}'", target.string()))));
}

Result<Config> read_snapshot_config(const fs::path& tree, std::string_view revision) {
  if (auto linked = refuse_linked_config(tree, revision); !linked)
    return fail(std::move(linked.error()));
  return load_repo_config(tree);
}

Result<RevisionSide> build_revision_side(const Config& config, const fs::path& tree,
                                         CorpusGate gate) {
  // The index reads the same spec texts the compilation has just parsed; a
  // branch chooses how large they are, so each is parsed once.
  std::mutex read_lock;
  // Keyed by spec index, so the readings come out in corpus order whatever order the callbacks
  // arrive in. Each reading is made before the lock is taken, which then covers only the
  // insertion.
  std::map<size_t, CorpusSpecReading> readings;
  CompileOptions options;
  options.document_text = false;
  options.on_frontmatter = [&](size_t index, const Frontmatter& frontmatter) {
    CorpusSpecReading reading = read_corpus_spec(frontmatter);
    const std::lock_guard hold(read_lock);
    readings.emplace(index, std::move(reading));
  };
  auto corpus = compile_corpus(tree, config, options);
  if (!corpus) return fail(std::move(corpus.error()));
  if (gate == CorpusGate::RequireValid && !corpus->passed)
    return fail(CommandError::validation(corpus->document.validation.violations));
  std::vector<CorpusSpecReading> in_order;
  in_order.reserve(readings.size());
  for (auto& [index, reading] : readings) in_order.push_back(std::move(reading));
  auto index = build_codebase_index(config, tree, assemble_spec_corpus(std::move(in_order)));
  if (!index) return fail(std::move(index.error()));
  // Has to be built before the return below moves the corpus, and its records, away.
  SupersessionMap supersession = build_supersession_map(corpus->document.specs);
  return RevisionSide{std::move(*corpus), std::move(*index), std::move(supersession)};
}

}  // namespace brackwell
