#pragma once
// Resolving the selectors of one request: what they need of the repository
// (the committed registry, the committed codebase index, the symbol tables)
// loaded once, only when some selector needs it and only when it is fresh,
// then every selector resolved in request order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/config/config.h"
#include "core/content/selector_resolution.h"
#include "core/records/index_records.h"
#include "core/records/shard.h"
#include "core/refs/content_selector.h"
#include "core/support/command_error.h"
#include "core/symbols/symbol_tables.h"
#include "core/workspace/link_guard.h"

namespace brackwell {

struct ContentKnowledge {
  std::filesystem::path canonical_root;
  std::optional<RegistryDocument> registry;
  std::optional<CodebaseIndex> index;
  std::optional<SymbolTables> tables;
};

// The link guard, the root resolved, then the registry (refused when the
// committed one differs from the corpus), the index (refused when stale or
// unresolved) and the symbol tables, each only when a selector needs it;
// the registry is checked first.
Result<ContentKnowledge> load_content_knowledge(const Config& config,
                                                const std::filesystem::path& root,
                                                const std::vector<ContentSelector>& selectors);
// The same with the committed registry already proven fresh and loaded by
// the caller, which is then not compiled and loaded a second time.
Result<ContentKnowledge> load_content_knowledge(const Config& config,
                                                const std::filesystem::path& root,
                                                const std::vector<ContentSelector>& selectors,
                                                RegistryDocument fresh_registry);

// A resolver borrowing the knowledge.
ContentResolver make_content_resolver(const Config& config, const std::filesystem::path& root,
                                      const ContentKnowledge& knowledge, uint64_t max_bytes);

// One resolution per selector, in their order, each with its own projection
// or else the default; the first error ends it.
Result<std::vector<SelectorResolution>> resolve_content_selectors(
    const ContentResolver& resolver, const std::vector<ContentSelector>& selectors,
    Projection default_projection);

// The knowledge loaded, then resolve_content_selectors.
Result<std::vector<SelectorResolution>> build_content_resolver(
    const Config& config, const std::filesystem::path& root,
    const std::vector<ContentSelector>& selectors, Projection default_projection,
    uint64_t max_bytes);

// Whether selectors can be served from the working tree, with a registry and
// an index the caller loaded (or none): nothing when one resolves to content,
// its omission otherwise. The link guard (unless `links` says this run has
// walked for links already) and the root are settled on the first call, the
// symbol tables built once when a symbol or module selector first needs them
// (and only with an index).
class WorktreeSelectorResolver {
 public:
  WorktreeSelectorResolver(const Config& config, std::filesystem::path root,
                           const RegistryDocument* registry, const CodebaseIndex* index,
                           LinkWalk links = LinkWalk::Walk);

  // A selector without a projection is resolved with the full one.
  Result<std::optional<SelectorOmission>> resolve(const ContentSelector& selector);

 private:
  const Config& config_;
  std::filesystem::path root_;
  const RegistryDocument* registry_;
  const CodebaseIndex* index_;
  LinkWalk links_;
  std::optional<std::filesystem::path> canonical_root_;
  std::optional<SymbolTables> tables_;
};

// One selector through a fresh WorktreeSelectorResolver.
Result<std::optional<SelectorOmission>> resolve_selector_in_worktree(
    const Config& config, const std::filesystem::path& root, const RegistryDocument* registry,
    const CodebaseIndex* index, const ContentSelector& selector);

}  // namespace brackwell
