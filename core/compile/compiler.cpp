#include "core/compile/compiler.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "core/compile/body_outline.h"
#include "core/compile/canonical_refs.h"
#include "core/compile/corpus_checks.h"
#include "core/compile/declaration_checks.h"
#include "core/compile/frontmatter_checks.h"
#include "core/compile/spec_references.h"
#include "core/compile/spec_sources.h"
#include "core/compile/trace_checks.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/frontmatter_split.h"
#include "core/spec/markdown.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/worker_pool.h"
#include "core/workspace/link_guard.h"

namespace brackwell {
namespace fs = std::filesystem;

namespace {

struct ParsedSpec {
  std::string directory;
  std::string spec_path;
  Frontmatter frontmatter;
  BodyOutline body;
};

// One listed directory once read: a failure to read it, no spec.md to read
// (skipped without a word), or its path, the hash of its text and either its
// parsed spec or the finding that it does not parse. What is rare or large
// is held apart, so that the list stays small beside the records.
struct ReadEntry {
  std::unique_ptr<CommandError> failure;
  bool skipped = false;
  std::string spec_path;
  std::string shard_hash;
  std::unique_ptr<Violation> unparsed;
  std::unique_ptr<ParsedSpec> parsed;
};

Result<CompiledCorpus> compile_read_entries(WorkerPool& pool, const Config& config,
                                            std::vector<ReadEntry>& read,
                                            const CompileOptions& options);

// Parses one spec text that `out` holds the path of; `text` need only live
// through the call. The outline's digests are left in body order for
// order_entry(), which needs no text: run once the text is released, the
// room a large body's sort takes is not held beside it.
void parse_entry(const Config& config, std::string_view directory, std::string_view text,
                 size_t index, const CompileOptions& options, ReadEntry& out) {
  out.shard_hash = digest_one_file(out.spec_path, text);
  if (options.on_spec_text) options.on_spec_text(index, out.spec_path, text);
  std::string_view body;
  auto frontmatter = parse_frontmatter(text, config.frontmatter.extra_known_keys, body);
  if (!frontmatter) {
    out.unparsed =
        std::make_unique<Violation>(frontmatter_violation(frontmatter.error(), out.spec_path));
    return;
  }
  if (options.on_frontmatter) options.on_frontmatter(index, *frontmatter);
  // The outline is what every later step needs of the body; CRLF is made LF
  // first only when there is a CR to look at.
  std::string copied;
  if (body.find('\r') != std::string_view::npos) body = copied = with_lf_line_ends(body);
  out.parsed = std::make_unique<ParsedSpec>(ParsedSpec{std::string(directory), out.spec_path,
                                                       std::move(*frontmatter),
                                                       scan_spec_body(out.spec_path, body)});
}

void order_entry(ReadEntry& entry) {
  if (entry.parsed) finish_spec_body(entry.parsed->body);
}

// Past this a spec's buffer goes before its outline is ordered.
constexpr size_t kKeptTextBuffer = size_t{512} << 10;

ReadEntry read_entry(const fs::path& root, const Config& config, const SpecEntry& entry,
                     size_t index, const CompileOptions& options) {
  ReadEntry out;
  // Only what the records keep outlives the reading, so one buffer serves
  // every spec a thread reads.
  thread_local std::string text;
  auto read = read_utf8_file_if_regular(entry.spec_file, text);
  if (!read) {
    out.failure = std::make_unique<CommandError>(std::move(read.error()));
    return out;
  }
  if (!*read) {
    out.skipped = true;
    return out;
  }
  out.spec_path = to_repo_relative_path(root, entry.spec_file);
  parse_entry(config, entry.directory, text, index, options, out);
  // A large spec's buffer is not kept for the rest of the run. (Assigning
  // an empty string would keep the block: a short string moves in by copy.)
  if (text.capacity() > kKeptTextBuffer) std::string().swap(text);
  order_entry(out);
  return out;
}

void canonicalize_references(Frontmatter& fm, const CanonicalRefs& canon) {
  for_each_spec_reference(fm, [&](std::string& reference, SpecRefSite site) {
    if (!site.resolved) return;
    if (site.shape != SpecRefShape::Spec) {
      canon.canonicalize_obligation(reference);
      return;
    }
    // Most references are already canonical and are left as they are.
    if (const std::string_view canonical = canon.spec_view(reference); canonical != reference)
      reference.assign(canonical);
  });
}

void run_spec_rules(const Config& config, const ParsedSpec& spec, const KnownIds& known,
                    std::vector<Violation>& out) {
  const Frontmatter& fm = spec.frontmatter;
  check_spec_frontmatter(config, spec.directory, spec.spec_path, fm, known, out);
  check_declarations({fm.id, spec.spec_path, {}, &spec.body.headings}, fm, out);
}

SpecRecord record_from_outline(Frontmatter fm, std::string spec_path, BodyOutline body);

// Stable by id, in place: the order is found on indices and each record is
// then moved once along its cycle, not at every step of a sort.
void sort_by_id(std::vector<SpecRecord>& records) {
  const size_t n = records.size();
  std::vector<size_t> order(n);  // order[i]: the record that belongs at i
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return records[a].id < records[b].id; });
  std::vector<bool> placed(n, false);
  for (size_t start = 0; start < n; ++start) {
    if (placed[start]) continue;
    placed[start] = true;
    if (order[start] == start) continue;
    SpecRecord held = std::move(records[start]);
    size_t i = start;
    for (; order[i] != start; i = order[i]) {
      records[i] = std::move(records[order[i]]);
      placed[order[i]] = true;
    }
    records[i] = std::move(held);
  }
}

// The passes only read the records, so they run side by side; their
// findings are appended in pass order.
void run_corpus_rules(WorkerPool& pool, const std::vector<SpecRecord>& records,
                      std::vector<Violation>& out) {
  using Pass = void (*)(const std::vector<SpecRecord>&, std::vector<Violation>&);
  static constexpr Pass kPasses[] = {check_depends_on_cycles,  check_amends_verification,
                                     check_unit_claims,        check_impact_lists,
                                     check_move_answers,       check_relocation_sources,
                                     check_traceability_corpus};
  std::vector<std::vector<Violation>> found(std::size(kPasses));
  pool.for_each(found.size(), [&](size_t i) { kPasses[i](records, found[i]); });
  for (std::vector<Violation>& pass_found : found)
    for (Violation& violation : pass_found) out.push_back(std::move(violation));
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

namespace {

SpecRecord record_from_outline(Frontmatter fm, std::string spec_path, BodyOutline body) {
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
  record.section_headings = std::move(body.headings);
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
  record.section_digests = std::move(body.section_digests);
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

}  // namespace

SpecRecord build_spec_record(Frontmatter fm, std::string spec_path, std::string_view body) {
  BodyOutline outline = outline_spec_body(spec_path, body);
  return record_from_outline(std::move(fm), std::move(spec_path), std::move(outline));
}

Result<CompiledCorpus> compile_corpus(const fs::path& root, const Config& config) {
  return compile_corpus(root, config, CompileOptions{});
}

// Every spec is read, parsed and checked on its own, so those steps run on
// the pool; their results are merged in listing order, which keeps every
// output the same whatever the number of threads.
Result<CompiledCorpus> compile_corpus(const fs::path& root, const Config& config,
                                      const CompileOptions& options) {
  PoolFor chosen(options.workers);
  WorkerPool& pool = *chosen;
  // The guard walks the whole repository, its directories side by side on
  // the pool; its refusal comes before anything the reading would find.
  if (!options.links_walked)
    if (auto guard = refuse_escaping_links(config, root, pool); !guard)
      return fail(std::move(guard.error()));
  // A directory without a spec.md that is a regular file is passed over
  // when it is read, which spares a look at every one beforehand.
  auto entries = list_spec_dirs_in_order(root / config.layout.specs_dir);
  if (!entries) return fail(std::move(entries.error()));
  std::vector<ReadEntry> read(entries->size());
  pool.for_each(read.size(),
                [&](size_t i) { read[i] = read_entry(root, config, (*entries)[i], i, options); });
  *entries = std::vector<SpecEntry>();
  return compile_read_entries(pool, config, read, options);
}

Result<CompiledCorpus> compile_spec_sources(const Config& config, std::vector<SpecSource> sources,
                                            const CompileOptions& options) {
  PoolFor chosen(options.workers);
  WorkerPool& pool = *chosen;
  std::vector<ReadEntry> read(sources.size());
  pool.for_each(read.size(), [&](size_t i) {
    read[i].spec_path = std::move(sources[i].spec_path);
    parse_entry(config, sources[i].directory, sources[i].text, i, options, read[i]);
    std::string().swap(sources[i].text);
    order_entry(read[i]);
  });
  return compile_read_entries(pool, config, read, options);
}

namespace {

// Everything after the reading: the checks, the records and the document.
Result<CompiledCorpus> compile_read_entries(WorkerPool& pool, const Config& config,
                                            std::vector<ReadEntry>& read,
                                            const CompileOptions& options) {
  std::vector<Violation> violations;
  std::vector<std::unique_ptr<ParsedSpec>> parsed;
  parsed.reserve(read.size());
  std::map<std::string, std::string, std::less<>> shard_hashes;  // by specPath; first text wins
  for (ReadEntry& entry : read) {
    if (entry.failure) return fail(std::move(*entry.failure));
    if (entry.skipped) continue;
    shard_hashes.try_emplace(std::move(entry.spec_path), std::move(entry.shard_hash));
    if (entry.unparsed) violations.push_back(std::move(*entry.unparsed));
    if (entry.parsed) parsed.push_back(std::move(entry.parsed));
  }
  // All the entries held is taken; their list goes before the records come.
  // (Assigning `{}` would only clear a list and keep its block.)
  read = std::vector<ReadEntry>();

  KnownIds known;
  for (const auto& spec : parsed) known.insert(spec->frontmatter.id);
  {
    std::vector<SpecIdPair> pairs;
    pairs.reserve(parsed.size());
    for (const auto& spec : parsed) pairs.push_back({spec->frontmatter.id, spec->spec_path});
    check_duplicate_ids(pairs, violations);
  }
  const CanonicalRefs canon(known);
  std::vector<SpecRecord> records(parsed.size());
  std::vector<std::vector<Violation>> found(parsed.size());
  pool.for_each(parsed.size(), [&](size_t i) {
    ParsedSpec& spec = *parsed[i];
    canonicalize_references(spec.frontmatter, canon);
    run_spec_rules(config, spec, known, found[i]);
    records[i] = record_from_outline(std::move(spec.frontmatter), std::move(spec.spec_path),
                                     std::move(spec.body));
    // What the record did not take is let go while the others are built.
    parsed[i].reset();
  });
  for (std::vector<Violation>& spec_found : found)
    for (Violation& violation : spec_found) violations.push_back(std::move(violation));
  parsed = std::vector<std::unique_ptr<ParsedSpec>>();
  sort_by_id(records);
  run_corpus_rules(pool, records, violations);

  CompiledCorpus out;
  std::map<std::string_view, std::vector<const Violation*>> by_path;
  for (const Violation& violation : violations)
    if (violation.path) by_path[*violation.path].push_back(&violation);
  auto shard_hash_of = [&](const SpecRecord& record) {
    auto hash = shard_hashes.find(record.spec_path);
    return hash != shard_hashes.end() ? hash->second : digest_one_file(record.spec_path, "");
  };
  std::vector<CorpusFile> build_hashes;
  build_hashes.reserve(records.size());
  if (options.shards) {
    out.shards.resize(records.size());
    pool.for_each(records.size(), [&](size_t i) {
      const SpecRecord& record = records[i];
      RegistrySpecShard& shard = out.shards[i];
      shard.spec_version = std::string(kRegistrySpecVersion);
      shard.shard_hash = shard_hash_of(record);
      if (auto located = by_path.find(record.spec_path); located != by_path.end()) {
        for (const Violation* violation : located->second)
          if (is_local_violation(record, *violation)) shard.local_violations.push_back(*violation);
      }
      if (options.document_specs) shard.record = record;
    });
    for (size_t i = 0; i < records.size(); ++i)
      build_hashes.push_back({"spec:" + records[i].id, out.shards[i].shard_hash});
  } else {
    for (const SpecRecord& record : records)
      build_hashes.push_back({"spec:" + record.id, shard_hash_of(record)});
  }

  bool passed = std::none_of(violations.begin(), violations.end(),
                             [](const Violation& v) { return v.severity == Severity::Error; });
  RegistryDocument& document = out.document;
  document.spec_version = std::string(kRegistrySpecVersion);
  document.build.compiler_id = config.branding.compiler_id;
  document.build.compiler_version = std::string(kRunningVersion);
  // g++ 12 at -O3 reports a false -Wrestrict overlap (or, inlined beside
  // other code, a false -Wstringop-overflow bound) in the inlined string
  // copy of this assignment (GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  document.build.input_root = ".";
#pragma GCC diagnostic pop
  document.build.content_hash = digest_corpus_files(std::move(build_hashes));
  document.specs = std::move(records);
  document.validation.passed = passed;
  document.validation.violations = std::move(violations);
  if (options.document_text) {
    auto text = render_registry_document(document);
    if (!text) return fail(std::move(text.error()));
    out.document_text = std::move(*text);
  }
  if (options.shards && !options.document_specs) {
    for (size_t i = 0; i < out.shards.size(); ++i)
      out.shards[i].record = std::move(document.specs[i]);
    document.specs = std::vector<SpecRecord>();  // its storage too, for what comes next
  }
  out.passed = passed;
  return out;
}

}  // namespace

}  // namespace brackwell
