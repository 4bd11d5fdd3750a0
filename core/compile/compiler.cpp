#include "core/compile/compiler.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/compile/canonical_refs.h"
#include "core/compile/corpus_checks.h"
#include "core/compile/declaration_checks.h"
#include "core/compile/frontmatter_checks.h"
#include "core/compile/spec_sources.h"
#include "core/queries/trace_checks.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/markdown.h"
#include "core/support/hash.h"
#include "core/workspace/link_guard.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

struct ParsedSpec {
  std::string directory;
  std::string spec_path;
  Frontmatter frontmatter;
  std::string body;
};

void canonicalize_references(Frontmatter& fm, const CanonicalRefs& canon) {
  for (std::string& entry : fm.depends_on) entry = canon.spec(entry);
  if (fm.superseded_by) fm.superseded_by = canon.spec(*fm.superseded_by);
  for (SupersedeItem& item : fm.supersedes) {
    if (auto* plain = std::get_if<std::string>(&item.form)) {
      *plain = canon.spec(*plain);
    } else {
      auto& scoped = std::get<SupersedeScoped>(item.form);
      scoped.spec = canon.spec(scoped.spec);
    }
  }
  for (Impact& impact : fm.impacts) impact.obligation = canon.obligation(impact.obligation);
  for (Conflict& conflict : fm.conflicts) {
    conflict.obligation = canon.obligation(conflict.obligation);
    if (conflict.settled_by) conflict.settled_by = canon.spec(*conflict.settled_by);
  }
  for (MoveDeclaration& move : fm.moves)
    if (move.answered_by) move.answered_by = canon.spec(*move.answered_by);
  for (Relocation& relocation : fm.relocates) relocation.spec = canon.spec(relocation.spec);
  for (TraceDeclaration& declaration : fm.traceability) {
    declaration.obligation = canon.obligation(declaration.obligation);
    std::visit(
        [&](auto& target) {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, UnitTarget>) {
            target.spec = canon.spec(target.spec);
          } else if constexpr (std::is_same_v<T, InvariantTarget>) {
            target.obligation = canon.obligation(target.obligation);
          } else if constexpr (std::is_same_v<T, DocumentationTarget>) {
            ContentSelector& selector = target.selector;
            switch (selector.kind) {
              case SelectorKind::Spec:
              case SelectorKind::SpecSection:
              case SelectorKind::OwnedUnit:
                selector.spec = canon.spec(selector.spec);
                break;
              case SelectorKind::Obligation:
                selector.obligation = canon.obligation(selector.obligation);
                break;
              default:
                break;
            }
          } else if constexpr (std::is_same_v<T, InterfaceTarget>) {
            if (target.unit) target.spec = canon.spec(target.spec);
          }
        },
        declaration.target.value);
  }
}

void run_spec_rules(const Config& config, const ParsedSpec& spec, const KnownIds& known,
                    std::vector<Violation>& out) {
  const Frontmatter& fm = spec.frontmatter;
  check_spec_frontmatter(config, spec.directory, spec.spec_path, fm, known, out);
  check_declarations({fm.id, spec.spec_path, spec.body}, fm, out);
}

void run_corpus_rules(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  check_depends_on_cycles(records, out);
  check_amends_verification(records, out);
  check_unit_claims(records, out);
  check_impact_lists(records, out);
  check_move_answers(records, out);
  check_relocation_sources(records, out);
  check_traceability_corpus(records, out);
}

}  // namespace

std::string digest_one_file(std::string_view path, std::string_view content) {
  Sha256 hasher;
  hasher.update(path);
  hasher.update(std::string_view("\0", 1));
  update_normalized(hasher, content);
  return hasher.finish_hex();
}

bool is_local_violation(const SpecRecord& record, const Violation& violation) {
  static constexpr std::array<std::string_view, 16> kCorpusWide = {
      "V-003", "V-004", "V-008", "V-010", "V-014", "V-015", "V-016", "V-017",
      "V-028", "V-029", "V-030", "V-031", "V-041", "V-043", "V-045", "V-046"};
  if (!violation.path || *violation.path != record.spec_path) return false;
  return std::find(kCorpusWide.begin(), kCorpusWide.end(), violation.code) == kCorpusWide.end();
}

SpecRecord build_spec_record(Frontmatter fm, std::string spec_path, std::string_view body) {
  SpecRecord record;
  record.id = std::move(fm.id);
  record.title = std::move(fm.title);
  record.status = fm.status;
  record.created = std::move(fm.created);
  record.summary = std::move(fm.summary);
  record.authors = std::move(fm.authors);
  record.owner = std::move(fm.owner);
  record.kind = std::move(fm.kind);
  record.domain = std::move(fm.domain);
  record.risk = fm.risk;
  record.implementation = fm.implementation;
  record.depends_on = std::move(fm.depends_on);
  record.code_aliases = std::move(fm.code_aliases);
  record.feature_branch = std::move(fm.feature_branch);
  record.section_headings = collect_heading_titles(body);
  record.establishes = std::move(fm.establishes);
  record.extends = std::move(fm.extends);
  record.refines = std::move(fm.refines);
  record.supersedes = std::move(fm.supersedes);
  record.amends = std::move(fm.amends);
  record.co_authority = std::move(fm.co_authority);
  record.constrains = std::move(fm.constrains);
  record.references = std::move(fm.references);
  record.superseded_by = std::move(fm.superseded_by);
  record.retirement_rationale = std::move(fm.retirement_rationale);
  record.amends_sections = std::move(fm.amends_sections);
  record.amends_verification = std::move(fm.amends_verification);
  record.unamendable = std::move(fm.unamendable);
  record.amendment_record = std::move(fm.amendment_record);
  record.origin = std::move(fm.origin);
  record.obligations = std::move(fm.obligations);
  for (auto& [anchor, text] : markdown_section_texts(body)) {
    if (anchor.empty() || record.section_digests.contains(anchor)) continue;
    std::string digest = digest_one_file(spec_path + "#" + anchor, text);
    record.section_digests.emplace(std::move(anchor), std::move(digest));
  }
  record.impacts = std::move(fm.impacts);
  record.conflicts = std::move(fm.conflicts);
  record.interface_references = std::move(fm.interface_references);
  if (fm.intent) record.intent = to_intent(*fm.intent);
  record.moves = std::move(fm.moves);
  record.relocates = std::move(fm.relocates);
  record.traceability = std::move(fm.traceability);
  record.extra_frontmatter = std::move(fm.extra);
  record.spec_path = std::move(spec_path);
  return record;
}

Result<CompiledCorpus> compile_corpus(const fs::path& root, const Config& config) {
  if (auto guard = refuse_escaping_links(config, root); !guard) return fail(guard.error());
  auto entries = list_spec_entries(root / config.layout.specs_dir);
  if (!entries) return fail(std::move(entries.error()));
  auto sources = read_spec_sources(root, *entries);
  if (!sources) return fail(std::move(sources.error()));

  std::vector<Violation> violations;
  std::vector<ParsedSpec> parsed;
  parsed.reserve(sources->size());
  std::map<std::string, std::string, std::less<>> shard_hashes;  // by specPath; first text wins
  for (SpecSource& source : *sources) {
    shard_hashes.try_emplace(source.spec_path, digest_one_file(source.spec_path, source.text));
    std::string body;
    auto frontmatter = parse_frontmatter(source.text, config.frontmatter.extra_known_keys, body);
    if (!frontmatter) {
      violations.push_back(frontmatter_violation(frontmatter.error(), source.spec_path));
      continue;
    }
    parsed.push_back({std::move(source.directory), std::move(source.spec_path),
                      std::move(*frontmatter), std::move(body)});
    source.text = std::string();
  }

  KnownIds known;
  for (const ParsedSpec& spec : parsed) known.insert(spec.frontmatter.id);
  {
    std::vector<SpecIdPair> pairs;
    pairs.reserve(parsed.size());
    for (const ParsedSpec& spec : parsed) pairs.push_back({spec.frontmatter.id, spec.spec_path});
    check_duplicate_ids(pairs, violations);
  }
  const CanonicalRefs canon(known);
  for (ParsedSpec& spec : parsed) canonicalize_references(spec.frontmatter, canon);

  std::vector<SpecRecord> records;
  records.reserve(parsed.size());
  for (ParsedSpec& spec : parsed) {
    run_spec_rules(config, spec, known, violations);
    records.push_back(
        build_spec_record(std::move(spec.frontmatter), std::move(spec.spec_path), spec.body));
    spec.body = std::string();
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const SpecRecord& a, const SpecRecord& b) { return a.id < b.id; });
  run_corpus_rules(records, violations);

  CompiledCorpus out;
  out.shards.reserve(records.size());
  std::vector<CorpusFile> build_hashes;
  build_hashes.reserve(records.size());
  std::map<std::string_view, std::vector<const Violation*>> by_path;
  for (const Violation& violation : violations)
    if (violation.path) by_path[*violation.path].push_back(&violation);
  for (const SpecRecord& record : records) {
    RegistrySpecShard shard;
    shard.spec_version = std::string(kRegistrySpecVersion);
    auto hash = shard_hashes.find(record.spec_path);
    shard.shard_hash =
        hash != shard_hashes.end() ? hash->second : digest_one_file(record.spec_path, "");
    shard.record = record;
    if (auto found = by_path.find(record.spec_path); found != by_path.end()) {
      for (const Violation* violation : found->second)
        if (is_local_violation(record, *violation)) shard.local_violations.push_back(*violation);
    }
    build_hashes.push_back({"spec:" + record.id, shard.shard_hash});
    out.shards.push_back(std::move(shard));
  }

  bool passed = std::none_of(violations.begin(), violations.end(),
                             [](const Violation& v) { return v.severity == Severity::Error; });
  RegistryDocument& document = out.document;
  document.spec_version = std::string(kRegistrySpecVersion);
  document.build.compiler_id = config.branding.compiler_id;
  document.build.compiler_version = std::string(kRunningVersion);
  // g++ 12 at -O3 reports a false -Wrestrict overlap in the inlined string
  // copy of this assignment (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  document.build.input_root = ".";
#pragma GCC diagnostic pop
  document.build.content_hash = digest_corpus_files(std::move(build_hashes));
  document.specs = std::move(records);
  document.validation.passed = passed;
  document.validation.violations = std::move(violations);
  auto text = render_registry_document(document);
  if (!text) return fail(std::move(text.error()));
  out.document_text = std::move(*text);
  out.passed = passed;
  return out;
}

}  // namespace brackwell
