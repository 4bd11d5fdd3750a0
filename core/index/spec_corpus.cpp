/*
 * Turns spec frontmatter into the units each spec claims, then settles which specs still own them
 * after partial supersessions. Both corpus readers list the spec entries, read and parse them on
 * the pool, drop those that fail, and send the rest through read_corpus_spec and then
 * assemble_spec_corpus. The first sees one spec alone, so it can only record what that spec takes
 * from others. The second holds the whole corpus, which it needs because a reference to the losing
 * spec is matched against every id.
 */
#include "core/index/spec_corpus.h"

#include <optional>
#include <utility>

#include "core/compile/spec_sources.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/spec_id.h"
#include "core/support/file_text.h"

namespace brackwell {
namespace {

void add_claim(std::vector<UnitClaim>& claims, const UnitRef& unit, RelationKind source,
               bool ownership = true) {
  claims.push_back({unit, source, ownership});
}

template <class Items>
void add_item_claims(std::vector<UnitClaim>& claims, const Items& items, RelationKind source) {
  for (const auto& item : items)
    if (item.unit) add_claim(claims, *item.unit, source);
}

}  // namespace

CorpusSpecReading read_corpus_spec(const Frontmatter& fm) {
  CorpusSpecReading out;
  CorpusSpec& spec = out.spec;
  spec = CorpusSpec{.id = fm.id,
                    .status = fm.status,
                    .depends_on = fm.depends_on,
                    .amends = fm.amends,
                    .implementation = fm.implementation};
  std::vector<UnitClaim>& claims = spec.claims;
  for (const UnitRef& unit : fm.establishes) add_claim(claims, unit, RelationKind::Establishes);
  add_item_claims(claims, fm.extends, RelationKind::Extends);
  add_item_claims(claims, fm.refines, RelationKind::Refines);
  for (const CoAuthorityItem& item : fm.co_authority)
    add_claim(claims, item.unit, RelationKind::CoAuthority);
  add_item_claims(claims, fm.constrains, RelationKind::Constrains);
  // A reference names a unit without owning it, hence the false; the other relations keep the
  // default of true.
  for (const ReferenceItem& item : fm.references)
    if (item.unit) add_claim(claims, *item.unit, RelationKind::References, false);
  // With any other status the Supersedes claim below is still recorded, but no partial is, so the
  // other spec keeps its ownership.
  const bool takes_ownership = spec.status == Status::Draft || spec.status == Status::Approved;
  for (const SupersedeItem& item : fm.supersedes) {
    const auto* scoped = std::get_if<SupersedeScoped>(&item.form);
    // Just a partial scope that names a unit yields a claim here; other forms and scopes are about
    // the spec as a whole or give no unit to hand over.
    if (!scoped || scoped->scope != SupersedeScope::Partial || !scoped->unit) continue;
    add_claim(claims, *scoped->unit, RelationKind::Supersedes);
    if (takes_ownership) out.partials.push_back({scoped->spec, *scoped->unit});
  }
  return out;
}

namespace {

void apply_partial_supersessions(std::vector<CorpusSpec>& specs,
                                 const std::vector<PartialSupersession>& partials) {
  // The references are matched once, up front, so resolved[i] belongs to partials[i] and the
  // nested loops only compare strings.
  std::vector<std::string> ids;
  ids.reserve(specs.size());
  for (const CorpusSpec& spec : specs) ids.push_back(spec.id);
  std::vector<std::string> resolved;
  resolved.reserve(partials.size());
  for (const PartialSupersession& partial : partials)
    resolved.push_back(match_spec_ref_in_ids(partial.superseded, ids));

  for (CorpusSpec& spec : specs) {
    for (UnitClaim& claim : spec.claims) {
      // A Supersedes claim is how the taking spec holds its unit, so it is left alone; a claim
      // without ownership has nothing to lose.
      if (!claim.ownership || claim.source_field == RelationKind::Supersedes ||
          claim.source_field == RelationKind::References)
        continue;
      for (size_t i = 0; i < partials.size(); ++i) {
        // Both the unit and the spec must match. If B partially supersedes A for unit u, A's
        // Establishes claim on u loses ownership, while A's claim on v and another spec's claim on
        // u stay as they are. The flag is only ever cleared, so the first match is enough.
        if (partials[i].unit == claim.unit && resolved[i] == spec.id) {
          claim.ownership = false;
          break;
        }
      }
    }
  }
}

}  // namespace

std::vector<CorpusSpec> assemble_spec_corpus(std::vector<CorpusSpecReading> readings) {
  std::vector<CorpusSpec> specs;
  specs.reserve(readings.size());
  std::vector<PartialSupersession> partials;
  for (CorpusSpecReading& reading : readings) {
    specs.push_back(std::move(reading.spec));
    for (PartialSupersession& partial : reading.partials) partials.push_back(std::move(partial));
  }
  // This has to wait until every reading has been moved in, since a partial may name a spec that
  // comes later in the list.
  if (!partials.empty()) apply_partial_supersessions(specs, partials);
  return specs;
}

Result<std::vector<CorpusSpec>> read_spec_corpus(const Config& config,
                                                 const std::filesystem::path& root,
                                                 WorkerPool& pool) {
  auto entries = list_spec_entries(root / config.layout.specs_dir);
  if (!entries) return fail(std::move(entries.error()));
  // The tasks only read the shared entries and config. An empty result marks a spec that could not
  // be read or parsed, and the loop below skips it without disturbing the order of the others.
  std::vector<std::optional<CorpusSpecReading>> parsed =
      pool.map(entries->size(), [&](size_t i) -> std::optional<CorpusSpecReading> {
        auto text = read_utf8_file((*entries)[i].spec_file);
        if (!text) return std::nullopt;
        auto frontmatter = parse_frontmatter(*text, config.frontmatter.extra_known_keys);
        if (!frontmatter) return std::nullopt;
        return read_corpus_spec(*frontmatter);
      });
  std::vector<CorpusSpecReading> readings;
  readings.reserve(parsed.size());
  for (std::optional<CorpusSpecReading>& reading : parsed)
    if (reading) readings.push_back(std::move(*reading));
  return assemble_spec_corpus(std::move(readings));
}

Result<ClaimCorpus> read_claim_corpus(const Config& config, const std::filesystem::path& root,
                                      WorkerPool& pool) {
  ClaimCorpus corpus;
  auto entries = list_spec_entries(root / config.layout.specs_dir);
  if (!entries) return fail(std::move(entries.error()));
  // The frontmatter itself is kept here, not its reading, because the supersession map below is
  // built from its supersedes list.
  std::vector<std::optional<Frontmatter>> parsed =
      pool.map(entries->size(), [&](size_t i) -> std::optional<Frontmatter> {
        auto text = read_utf8_file((*entries)[i].spec_file);
        if (!text) return std::nullopt;
        return parse_frontmatter_claims(*text, config.frontmatter.extra_known_keys);
      });
  std::vector<CorpusSpecReading> readings;
  readings.reserve(parsed.size());
  for (std::optional<Frontmatter>& frontmatter : parsed) {
    if (!frontmatter) continue;
    // As the registry's supersession map has it: a partial supersession
    // hands over its unit, not the spec.
    for (const SupersedeItem& item : frontmatter->supersedes) {
      const auto* scoped = std::get_if<SupersedeScoped>(&item.form);
      if (scoped && scoped->scope == SupersedeScope::Partial) continue;
      // Keyed by the superseded spec, so several specs superseding the same one gather under one
      // entry. The superseding spec's status plays no part here, unlike in read_corpus_spec.
      corpus.supersession[item.spec()].insert(frontmatter->id);
    }
    readings.push_back(read_corpus_spec(*frontmatter));
  }
  corpus.specs = assemble_spec_corpus(std::move(readings));
  return corpus;
}

}  // namespace brackwell
