#include "core/report/report_model.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "core/attest/attestation_check.h"
#include "core/compile/loader.h"
#include "core/content/content_resolver.h"
#include "core/index/committed_index.h"
#include "core/index/index_coverage.h"
#include "core/index/stale_reports.h"
#include "core/index/witnesses.h"
#include "core/lint/lint.h"
#include "core/lint/title_heading.h"
#include "core/report/freshness_view.h"
#include "core/spec/frontmatter_split.h"
#include "core/support/file_text.h"
#include "core/support/portable_path.h"
#include "core/support/sorted.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/path_bypass.h"
#include "core/workspace/territories.h"

namespace brackwell::report {
namespace fs = std::filesystem;
namespace {

uint32_t count_lines_before(std::string_view text, std::string_view tail) {
  size_t offset = static_cast<size_t>(tail.data() - text.data());
  return static_cast<uint32_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// The spec texts check's compilation read, by specPath: the site shows
// what was judged, and no spec is read twice.
class SpecTexts {
 public:
  void keep(std::string_view spec_path, std::string_view text) {
    // The lint's title rule reads the heading of each text; found here, no
    // spec is read again for it.
    std::optional<std::string> ordinal = find_title_heading_ordinal(text);
    std::lock_guard lock(mutex_);
    texts_.emplace(std::string(spec_path), std::string(text));
    titles_.try_emplace(std::string(spec_path), std::move(ordinal));
  }
  const TitleOrdinals& titles() const { return titles_; }
  std::optional<std::string> take(const std::string& spec_path) {
    auto found = texts_.find(spec_path);
    if (found == texts_.end()) return std::nullopt;
    return std::move(found->second);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> texts_;
  TitleOrdinals titles_;
};

// The lint over the committed records and index, as `lint` judges a corpus
// the registry is fresh for.
// `unwitnessed` is find_unwitnessed_claims over the model's index, when
// check has found them already.
std::vector<Violation> lint_committed(const Config& config, const fs::path& root,
                                      const ReportModel& model, const TitleOrdinals& titles,
                                      std::optional<std::vector<UnwitnessedClaim>> unwitnessed) {
  LintContext context(root, config, model.registry.specs);
  context.use_title_ordinals(&titles);
  LintIndex index;
  index.mappings = model.index.traceability.mappings;  // the model outlives the lint
  index.unwitnessed_claims = unwitnessed ? std::move(*unwitnessed)
                                         : find_unwitnessed_claims(config, root, model.index);
  return lint_compiled_records(context, &index, shared_worker_pool());
}

void read_body(const fs::path& root, SpecView& view, SpecTexts& texts) {
  const std::string& rel = view.record->spec_path;
  Result<std::string> text = texts.take(rel).value_or(std::string());
  if (text->empty()) {
    // A spec the compilation did not hand over (the registry names more
    // than the corpus holds, say) is read through the guard.
    if (auto refused = refuse_escaping_link_on_path(root, rel); !refused) {
      view.body_problem = format_command_error(refused.error());
      return;
    }
    text = read_utf8_file(root / rel);
  }
  if (!text) {
    view.body_problem = format_command_error(text.error());
    return;
  }
  auto parts = locate_frontmatter(*text);
  if (!parts) {
    view.body_problem = format_command_error(parts.error());
    return;
  }
  view.body_first_line = count_lines_before(*text, parts->body) + 1;
  view.verification = collect_verify_blocks(view.record->id, *text);
  // The text becomes the body in place: a corpus's bodies are not copied.
  const size_t offset = static_cast<size_t>(parts->body.data() - text->data());
  const size_t size = parts->body.size();
  view.body = std::move(*text);
  view.body.erase(offset + size);
  view.body.erase(0, offset);
}

std::vector<UnitRef> declared_units(const SpecRecord& record) {
  std::vector<UnitRef> units = record.establishes;
  for (const ExtendItem& item : record.extends)
    if (item.unit) units.push_back(*item.unit);
  for (const RefineItem& item : record.refines)
    if (item.unit) units.push_back(*item.unit);
  for (const SupersedeItem& item : record.supersedes)
    if (!item.is_plain() && std::get<SupersedeScoped>(item.form).unit)
      units.push_back(*std::get<SupersedeScoped>(item.form).unit);
  for (const CoAuthorityItem& item : record.co_authority) units.push_back(item.unit);
  for (const ConstrainItem& item : record.constrains)
    if (item.unit) units.push_back(*item.unit);
  return units;
}

// `unresolved` holds the claims of this spec that the index, recomputed
// now, does not resolve.
void collect_units(const SpecRecord& record, const TraceMapping* mapping,
                   const std::vector<const UnresolvedClaim*>& unresolved, SpecView& view) {
  std::set<std::string> seen;
  if (mapping) {
    for (const ResolvedUnit& unit : mapping->resolved_units) {
      UnitView row;
      row.key = format_unit_ref(unit.unit);
      row.relation = std::string(name_of(unit.source_field));
      row.ownership = unit.ownership;
      row.locations = unit.locations;
      seen.insert(row.key);
      view.units.push_back(std::move(row));
    }
  }
  for (const UnitRef& unit : declared_units(record)) {
    std::string key = format_unit_ref(unit);
    if (!seen.insert(key).second) continue;
    UnitView row;
    row.key = std::move(key);
    row.relation = unit.planned ? "planned" : "not in the committed index";
    view.units.push_back(std::move(row));
  }
  std::vector<Diagnostic> found;
  for (const UnresolvedClaim* claim : unresolved)
    found.push_back({claim->code, claim->message, claim->path});
  if (!found.empty()) {
    if (view.units.empty()) view.units.push_back({});
    for (UnitView& row : view.units)
      if (row.locations.empty()) row.diagnostics = found;
  }
}

std::optional<AttestationView> read_attestation(const Config& config, const fs::path& root,
                                                const std::string& below, bool corpus) {
  auto path = committed_derived_path(config, root, "attestation/" + below);
  AttestationView view;
  view.path = config.layout.derived_dir + "/attestation/" + below;
  if (!path) {
    view.problem = format_command_error(path.error());
    return view;
  }
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) return std::nullopt;
  auto bytes = read_file_bytes(*path);
  if (!bytes) {
    view.problem = format_command_error(bytes.error());
    return view;
  }
  if (corpus) {
    auto record = deserialize_corpus_attestation(*bytes);
    if (record)
      view.corpus = std::move(*record);
    else
      view.problem = "does not read: " + record.error();
  } else {
    auto record = deserialize_spec_attestation(*bytes);
    if (record)
      view.spec = std::move(*record);
    else
      view.problem = "does not read: " + record.error();
  }
  fs::path seal_path = seal_path_for(*path);
  if (!fs::is_regular_file(seal_path, ec)) {
    view.seal_state = "no seal";
    return view;
  }
  auto seal_bytes = read_utf8_file(seal_path);
  if (!seal_bytes) {
    view.seal_state = "seal unreadable: " + format_command_error(seal_bytes.error());
    return view;
  }
  auto seal = deserialize_ledger_seal(*seal_bytes);
  if (!seal) {
    view.seal_state = "seal does not read: " + seal.error();
    return view;
  }
  view.seal = *seal;
  auto key = key_named_by_key_id(seal->key_id);
  if (!key) {
    view.seal_state =
        "sealed; its keyId is a label, so the signature is checked only with the key given to "
        "`brackwell verify-attestation --signature`";
    return view;
  }
  auto checked = check_seal(digest_record_bytes(*bytes), *seal, *key);
  if (!checked) {
    view.seal_state = "seal does not check: " + format_command_error(checked.error());
  } else if (*checked == SealCheck::Valid) {
    view.seal_state =
        "signature valid for the key its keyId names (which says who holds it only "
        "if that key is known to be theirs)";
  } else {
    view.seal_state = "signature FAILS for the key its keyId names";
  }
  return view;
}

// Whether the per-spec records can hold any: their directory is there. When
// it is not, no spec's record is looked for on its own; when the way to it
// is refused, each spec's look-up says so.
bool may_hold_spec_attestations(const Config& config, const fs::path& root) {
  auto dir = committed_derived_path(config, root, "attestation/by-spec");
  if (!dir) return true;
  std::error_code ec;
  return fs::is_directory(*dir, ec);
}

// A spec id that can name a file of the attestation tree and nothing else.
bool is_one_portable_segment(std::string_view id) {
  return !id.empty() && id != "." && id != ".." &&
         id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         !check_portable_path(id);
}

std::string package_slug(const std::string& path, std::set<std::string>& taken) {
  std::string slug;
  for (char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.';
    slug += plain ? c : '_';
  }
  while (!slug.empty() && slug.front() == '.') slug.erase(slug.begin());
  if (slug.empty() || path == ".") slug = "root";
  // Taken as a case-folding file system would see it: "Foo" and "foo" are one file there.
  auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
  };
  std::string candidate = slug;
  for (int n = 2; !taken.insert(folded(candidate)).second; ++n)
    candidate = fmt::format("{}-{}", slug, n);
  return candidate;
}

void collect_packages(const Config& config, ReportModel& model, const IndexFreshness& freshness,
                      std::vector<std::string> sources) {
  std::vector<PackageRecord> records = model.index.packages;
  std::sort(records.begin(), records.end(),
            [](const PackageRecord& a, const PackageRecord& b) { return a.path < b.path; });
  std::set<std::string> taken;
  std::map<const PackageRecord*, size_t> position;
  for (const PackageRecord& record : records) {
    PackageView view;
    view.record = record;
    view.slug = package_slug(record.path, taken);
    if (model.coverage)
      for (const PackageCoverage& row : model.coverage->packages)
        if (row.path == record.path) view.coverage = row;
    model.packages.push_back(std::move(view));
  }
  const PackagePaths by_folder(records);
  // Files and claimed locations come folder by folder.
  LastFolder<const PackageRecord*> folders;
  auto innermost = [&](std::string_view path) { return by_folder.innermost(path); };
  auto package_index = [&](std::string_view file) -> std::optional<size_t> {
    const std::string_view folder = folder_of_file(file);
    const PackageRecord* found = folder.empty() ? innermost(file) : folders.of(folder, innermost);
    if (!found) return std::nullopt;
    return static_cast<size_t>(found - records.data());
  };

  // Looked up in the sorted lists, the files coming in order: a tree of
  // 20,000 paths cost more to build than all the look-ups.
  std::vector<std::string_view> floor_only, unclaimed;
  if (model.coverage) {
    floor_only.assign(model.coverage->floor_only_files.begin(),
                      model.coverage->floor_only_files.end());
    unclaimed.assign(model.coverage->unclaimed_files.begin(),
                     model.coverage->unclaimed_files.end());
    sort_if_unsorted(floor_only);
    sort_if_unsorted(unclaimed);
  }
  SortedMembership in_floor_only(floor_only), in_unclaimed(unclaimed);
  // Each file's package first, then the owners of them all in one pass:
  // asked one file at a time, every file would cost a pass over every claim.
  std::vector<std::string> files;
  std::vector<size_t> package_at;
  for (std::string& file : sources) {
    auto at = package_index(file);
    if (!at) continue;
    files.push_back(std::move(file));
    package_at.push_back(*at);
  }
  std::vector<PathOwners> owners =
      render_owner_relationships(config, model.registry, model.index, files);
  for (size_t i = 0; i < files.size(); ++i) {
    FileView row;
    row.owners = std::move(owners[i].owners);
    if (model.coverage) {
      const std::string_view path = files[i];
      row.coverage = in_floor_only.contains(path)  ? FileView::Coverage::FloorOnly
                     : in_unclaimed.contains(path) ? FileView::Coverage::Unclaimed
                                                   : FileView::Coverage::Claimed;
    }
    row.path = std::move(files[i]);
    model.packages[package_at[i]].files.push_back(std::move(row));
  }
  for (const TraceMapping& mapping : model.index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      for (const ResolvedLocation& location : unit.locations) {
        auto at = package_index(location.file);
        if (!at) continue;
        model.packages[*at].symbols.push_back({mapping.spec_id, format_unit_ref(unit.unit),
                                               std::string(name_of(unit.source_field)), location});
      }
    }
  }
  for (const UnresolvedClaim& claim : freshness.unresolved_claims) {
    if (!claim.path) continue;
    if (auto at = package_index(*claim.path))
      model.packages[*at].unresolved.push_back(
          fmt::format("{}: {} {} ({})", claim.spec_id, claim.code, claim.message, *claim.path));
  }
}

void collect_coverage(const Config& config, const fs::path& root, ReportModel& model,
                      const GovernedSources& sources,
                      const std::optional<std::vector<NearMissHeader>>& near_misses) {
  if (!model.freshness.index.clean) {
    model.coverage_problem =
        "no coverage figures: `index coverage` counts only from a fresh committed index without "
        "unresolved claims, and this one is not (" +
        model.freshness.index.line + ")";
    return;
  }
  std::optional<CoverageFileList> files;
  if (!config.coverage.governed_scope.empty()) {
    auto tracked = list_tracked_files(root);
    if (!tracked) {
      model.coverage_problem = "no coverage figures: " + format_command_error(tracked.error());
      return;
    }
    files = std::move(*tracked);
  }
  // Check's index build read every package source for its headers and kept
  // the near misses; a clean index has the packages that build found.
  auto coverage =
      compute_loaded_index_coverage(config, root, model.index, files, sources,
                                    near_misses ? &*near_misses : nullptr, &model.registry.specs);
  if (!coverage) {
    model.coverage_problem = "no coverage figures: " + format_command_error(coverage.error());
    return;
  }
  model.coverage = std::move(*coverage);
}

}  // namespace

std::string spec_page_name(const SpecRecord& record, size_t position) {
  const std::string& id = record.id;
  bool plain = !id.empty() && id.size() <= 200 && id.front() != '.' && id.front() != '-';
  for (char c : id) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.');
  }
  // Case-folding file systems would take two ids that differ in case for one file.
  std::string lower = id;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (plain && lower == id) return id + ".html";
  // '~' is in no plain id, so no spec's own name can be a fallback one.
  return fmt::format("spec~{}.html", position + 1);
}

Result<ReportModel> build_report_model(const Config& config, const fs::path& root,
                                       std::string commit) {
  SpecTexts texts;
  CheckOptions options;
  options.compile.on_spec_text = [&texts](size_t, std::string_view spec_path,
                                          std::string_view text) { texts.keep(spec_path, text); };
  // Check's registry half never reads the rendered document.
  options.compile.document_text = false;
  options.near_miss_headers = true;
  options.package_listing = true;
  // A registry found fresh is taken from the shards just compiled.
  options.keep_fresh_shards = true;
  auto check = compute_check_verdict(config, root, options);
  if (!check) return fail(std::move(check.error()));
  ReportModel model;
  model.freshness = describe_freshness(*check);

  if (check->fresh_shards) {
    // The committed shards hold these bytes: reading them back would parse
    // the same records again.
    model.registry = registry_from_shards(config, std::move(*check->fresh_shards));
  } else {
    auto registry = load_registry(config, root);
    if (!registry) return fail(std::move(registry.error()));
    model.registry = std::move(*registry);
  }
  // The one check's index half read, when it got that far.
  const bool index_from_check = check->committed_index && *check->committed_index;
  Result<CodebaseIndex> index = check->committed_index ? std::move(*check->committed_index)
                                                       : load_index_with_inputs(config, root);
  if (!index) return fail(std::move(index.error()));
  model.index = std::move(*index);
  model.index_errors = model.index.diagnostics.errors;
  model.index_warnings = model.index.diagnostics.warnings;
  model.commit = std::move(commit);
  model.unresolved_claims = check->freshness.unresolved_claims;
  model.lint = lint_committed(
      config, root, model, texts.titles(),
      index_from_check ? std::optional(std::move(check->unwitnessed_claims)) : std::nullopt);

  // The package source files, walked once for the coverage and the packages.
  // Check's index build walked the packages it found; a committed index's
  // package it did not find is walked here.
  const std::optional<std::vector<PackageListing>>& listed = check->freshness.package_listing;
  GovernedSources sources =
      collect_package_source_files(config, root, model.index, listed ? &*listed : nullptr);
  collect_coverage(config, root, model, sources, check->freshness.near_miss_headers);
  model.edges = collect_spec_edges(model.registry);
  const std::map<std::string, std::vector<Citation>> citations = collect_citations(model.registry);

  // Documentation and test targets are judged on the working tree, as
  // `registry traceability` judges them.
  const CodebaseIndex* fresh_index = model.freshness.index.clean ? &model.index : nullptr;
  // Check's compilation has just walked the repository for links out.
  WorktreeSelectorResolver worktree(config, root, &model.registry, fresh_index, LinkWalk::Walked);
  SelectorProbe probe = [&](const ContentSelector& selector) { return worktree.resolve(selector); };
  auto traced =
      query_traceability(config, root, model.registry, fresh_index, {}, probe, LinkWalk::Walked);
  if (!traced) return fail(std::move(traced.error()));

  std::map<std::string_view, const TraceMapping*> mappings;
  for (const TraceMapping& mapping : model.index.traceability.mappings)
    mappings.emplace(mapping.spec_id, &mapping);

  // Each spec's share of the corpus-wide lists, gathered in one pass each.
  std::map<std::string_view, std::vector<const SpecEdge*>> outgoing, incoming;
  for (const SpecEdge& edge : model.edges) {
    outgoing[edge.from].push_back(&edge);
    if (edge.resolved) incoming[edge.to].push_back(&edge);
  }
  std::map<std::string_view, std::vector<const TracedRelation*>> declared;
  for (const TracedRelation& relation : traced->relations)
    declared[relation.declared_by].push_back(&relation);
  std::map<std::string_view, std::vector<const Violation*>> findings, lint_findings;
  for (const Violation& violation : model.registry.validation.violations)
    if (violation.path) findings[*violation.path].push_back(&violation);
  // A lint finding belongs to the spec.md it names, else to the specs it
  // names as owners.
  std::set<std::string_view> spec_paths;
  std::map<std::string_view, std::string_view> path_of_id;
  for (const SpecRecord& record : model.registry.specs) {
    spec_paths.insert(record.spec_path);
    path_of_id.emplace(record.id, record.spec_path);
  }
  for (const Violation& violation : model.lint) {
    if (violation.path && spec_paths.contains(*violation.path)) {
      lint_findings[*violation.path].push_back(&violation);
      continue;
    }
    for (const std::string& owner : violation.owners)
      if (auto found = path_of_id.find(owner); found != path_of_id.end())
        lint_findings[found->second].push_back(&violation);
  }
  auto share = [](auto& lists, std::string_view key, auto& into) {
    if (auto found = lists.find(key); found != lists.end())
      for (const auto* item : found->second) into.push_back(*item);
  };

  std::map<std::string_view, std::vector<const UnresolvedClaim*>> unresolved_of;
  for (const UnresolvedClaim& claim : check->freshness.unresolved_claims)
    unresolved_of[claim.spec_id].push_back(&claim);
  const std::vector<const UnresolvedClaim*> none_unresolved;
  const bool spec_attestations = may_hold_spec_attestations(config, root);
  for (const SpecRecord& record : model.registry.specs) {
    SpecView view;
    view.record = &record;
    read_body(root, view, texts);
    share(outgoing, record.id, view.outgoing);
    share(incoming, record.id, view.incoming);
    for (const Obligation& obligation : record.obligations) {
      ObligationView row{obligation, {}};
      if (auto it = citations.find(record.id + "#" + obligation.id); it != citations.end())
        row.cited_by = it->second;
      view.obligations.push_back(std::move(row));
    }
    auto mapping = mappings.find(record.id);
    auto unresolved = unresolved_of.find(record.id);
    collect_units(record, mapping == mappings.end() ? nullptr : mapping->second,
                  unresolved == unresolved_of.end() ? none_unresolved : unresolved->second, view);
    share(declared, record.id, view.traceability);
    share(findings, record.spec_path, view.violations);
    share(lint_findings, record.spec_path, view.lint);
    if (spec_attestations && is_one_portable_segment(record.id))
      view.attestation = read_attestation(config, root, "by-spec/" + record.id + ".json", false);
    model.specs.push_back(std::move(view));
  }
  model.corpus_attestation = read_attestation(config, root, "attestation.json", true);
  collect_packages(config, model, check->freshness, std::move(sources).take_paths());
  return model;
}

}  // namespace brackwell::report
