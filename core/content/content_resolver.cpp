/*
 * Resolves content selectors against a repository in two ways. For a request, the knowledge its
 * selectors need is loaded and proven fresh, a resolver is made that points into it, and the
 * selectors are resolved in order. For checks in the working tree, WorktreeSelectorResolver takes
 * the registry and index from its caller and keeps the canonical root and symbol tables between
 * calls. In both, a Result error means the work could not be done, while an omission is an
 * ordinary answer for one selector.
 */
#include "core/content/content_resolver.h"

#include "core/compile/loader.h"
#include "core/index/committed_index.h"
#include "core/index/freshness.h"
#include "core/index/index_build.h"
#include "core/index/stale_reports.h"
#include "core/queries/closure.h"
#include "core/symbols/package_symbol_tables.h"
#include "core/workspace/link_guard.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

// The worktree reads have the largest page as their budget.
constexpr uint64_t kWorktreeMaxBytes = 1048576;

// Owned units are in this set and in needs_index, so one such selector loads both the registry and
// the index.
bool needs_registry(SelectorKind kind) {
  return kind == SelectorKind::Spec || kind == SelectorKind::SpecSection ||
         kind == SelectorKind::Obligation || kind == SelectorKind::OwnedUnit;
}

bool needs_symbol_tables(SelectorKind kind) {
  return kind == SelectorKind::Symbol || kind == SelectorKind::Module;
}

// Includes every kind that needs symbol tables, because the tables are built from the index's
// package list. load_knowledge relies on this when it dereferences the index.
bool needs_index(SelectorKind kind) {
  return kind == SelectorKind::OwnedUnit || needs_symbol_tables(kind);
}

// False for an empty selector list, so such a request loads neither registry nor index.
template <class Need>
bool any_needs(const std::vector<ContentSelector>& selectors, Need need) {
  for (const ContentSelector& selector : selectors)
    if (need(selector.kind)) return true;
  return false;
}

// The link guard runs before the root is resolved, and its refusal is returned unchanged. Any
// value of links other than Walk skips the guard.
Result<fs::path> guard_and_canonicalise(const Config& config, const fs::path& root,
                                        LinkWalk links = LinkWalk::Walk) {
  if (links == LinkWalk::Walk) {
    if (auto guarded = refuse_escaping_links(config, root); !guarded)
      return fail(std::move(guarded.error()));
  }
  std::error_code ec;
  // The error_code overload reports a root that does not exist as an io error instead of throwing.
  fs::path canonical = fs::canonical(root, ec);
  if (ec) return fail(CommandError::io(ec.message()));
  return canonical;
}

// The committed index once proven fresh, and the symbol tables that proving
// it built, if any: the tables of a fresh index are the ones of its packages.
Result<void> load_fresh_index(const Config& config, const fs::path& root,
                              ContentKnowledge& knowledge) {
  // The index is built anew from the repository and compared with the committed one, and only
  // after that comparison passes is the committed index loaded. Knowledge is assigned last, so a
  // failure at any step leaves it as it was.
  auto build = build_codebase_index(config, root);
  if (!build) return fail(std::move(build.error()));
  auto freshness = compare_index_build(config, root, *build);
  if (!freshness) return fail(std::move(freshness.error()));
  if (auto fresh = require_fresh_index(*freshness); !fresh) return fail(std::move(fresh.error()));
  auto index = load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  knowledge.index = std::move(*index);
  knowledge.tables = std::move(build->symbol_tables);
  return {};
}

// Loads in a fixed order: root, registry, index, tables, with the first failure returned. A single
// symbol selector gets an index and tables but no registry; a single owned unit gets a registry
// and an index but no tables.
Result<ContentKnowledge> load_knowledge(const Config& config, const fs::path& root,
                                        const std::vector<ContentSelector>& selectors,
                                        std::optional<RegistryDocument> fresh_registry) {
  ContentKnowledge knowledge;
  auto canonical = guard_and_canonicalise(config, root);
  if (!canonical) return fail(std::move(canonical.error()));
  knowledge.canonical_root = std::move(*canonical);
  if (any_needs(selectors, needs_registry)) {
    // A registry handed in skips both the freshness check and the load, so the caller must have
    // done them. It is dropped unused when no selector needs one.
    if (fresh_registry) {
      knowledge.registry = std::move(*fresh_registry);
    } else {
      if (auto fresh = fresh_registry_shard_hashes(config, root); !fresh)
        return fail(std::move(fresh.error()));
      auto registry = load_registry(config, root);
      if (!registry) return fail(std::move(registry.error()));
      knowledge.registry = std::move(*registry);
    }
  }
  if (any_needs(selectors, needs_index)) {
    if (auto loaded = load_fresh_index(config, root, knowledge); !loaded)
      return fail(std::move(loaded.error()));
  }
  // Proving the index fresh may have left tables behind. They are discarded when no selector asks
  // for them and reused when one does; they are built here only if that step produced none.
  if (!any_needs(selectors, needs_symbol_tables))
    knowledge.tables.reset();
  else if (!knowledge.tables)
    knowledge.tables = build_package_symbol_tables(config, root, knowledge.index->packages);
  return knowledge;
}

}  // namespace

Result<ContentKnowledge> load_content_knowledge(const Config& config, const fs::path& root,
                                                const std::vector<ContentSelector>& selectors) {
  return load_knowledge(config, root, selectors, std::nullopt);
}

Result<ContentKnowledge> load_content_knowledge(const Config& config, const fs::path& root,
                                                const std::vector<ContentSelector>& selectors,
                                                RegistryDocument fresh_registry) {
  return load_knowledge(config, root, selectors, std::move(fresh_registry));
}

// The resolver holds pointers into the knowledge, which must therefore outlive it and stay
// unmoved. A null pointer stands for a part that was not loaded.
ContentResolver make_content_resolver(const Config& config, const fs::path& root,
                                      const ContentKnowledge& knowledge, uint64_t max_bytes) {
  return {config,
          root,
          knowledge.canonical_root,
          knowledge.registry ? &*knowledge.registry : nullptr,
          knowledge.index ? &*knowledge.index : nullptr,
          max_bytes,
          knowledge.tables ? &*knowledge.tables : nullptr};
}

Result<std::vector<SelectorResolution>> resolve_content_selectors(
    const ContentResolver& resolver, const std::vector<ContentSelector>& selectors,
    Projection default_projection) {
  std::vector<SelectorResolution> resolutions;
  resolutions.reserve(selectors.size());
  for (const ContentSelector& selector : selectors) {
    // An omission arrives inside a successful resolution and does not stop the loop. An error
    // does, and the resolutions gathered before it are discarded.
    auto resolved = resolve_content_selector(resolver, selector,
                                             selector.projection.value_or(default_projection));
    if (!resolved) return fail(std::move(resolved.error()));
    resolutions.push_back(std::move(*resolved));
  }
  return resolutions;
}

Result<std::vector<SelectorResolution>> build_content_resolver(
    const Config& config, const fs::path& root, const std::vector<ContentSelector>& selectors,
    Projection default_projection, uint64_t max_bytes) {
  auto knowledge = load_content_knowledge(config, root, selectors);
  if (!knowledge) return fail(std::move(knowledge.error()));
  // The knowledge is a local that lives until the call returns, so the temporary resolver's
  // pointers stay valid throughout.
  return resolve_content_selectors(make_content_resolver(config, root, *knowledge, max_bytes),
                                   selectors, default_projection);
}

// Only stores its arguments; the file system is first touched in resolve. The config, registry and
// index are borrowed and must outlive this object, while the root is its own copy.
WorktreeSelectorResolver::WorktreeSelectorResolver(const Config& config, fs::path root,
                                                   const RegistryDocument* registry,
                                                   const CodebaseIndex* index, LinkWalk links)
    : config_(config), root_(std::move(root)), registry_(registry), index_(index), links_(links) {}

Result<std::optional<SelectorOmission>> WorktreeSelectorResolver::resolve(
    const ContentSelector& selector) {
  // Set only on success, so after a failure the next call runs the guard and resolves the root
  // again.
  if (!canonical_root_) {
    auto canonical = guard_and_canonicalise(config_, root_, links_);
    if (!canonical) return fail(std::move(canonical.error()));
    canonical_root_ = std::move(*canonical);
  }
  // Without an index the tables stay empty and the resolver receives a null pointer. Once built
  // they serve all later calls, so files changed in between are not picked up by them.
  if (index_ && needs_symbol_tables(selector.kind) && !tables_)
    tables_ = build_package_symbol_tables(config_, root_, index_->packages);
  // Made anew on each call because the tables may have appeared since the last one; the costly
  // parts stay in the members.
  const ContentResolver resolver{config_,
                                 root_,
                                 *canonical_root_,
                                 registry_,
                                 index_,
                                 kWorktreeMaxBytes,
                                 tables_ ? &*tables_ : nullptr};
  auto resolved =
      resolve_content_selector(resolver, selector, selector.projection.value_or(Projection::Full));
  if (!resolved) return fail(std::move(resolved.error()));
  // The located text itself is dropped, as callers learn only whether it could be served. An empty
  // optional therefore means success.
  if (auto* omission = std::get_if<SelectorOmission>(&resolved->resolution))
    return std::optional<SelectorOmission>(std::move(*omission));
  return std::optional<SelectorOmission>();
}

// Each call repeats the link walk, and for symbols and modules with an index the table build too.
// For several selectors, keep one WorktreeSelectorResolver instead.
Result<std::optional<SelectorOmission>> resolve_selector_in_worktree(
    const Config& config, const fs::path& root, const RegistryDocument* registry,
    const CodebaseIndex* index, const ContentSelector& selector) {
  return WorktreeSelectorResolver(config, root, registry, index).resolve(selector);
}

}  // namespace brackwell
