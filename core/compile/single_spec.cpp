#include "core/compile/single_spec.h"

#include <algorithm>

#include "core/compile/canonical_refs.h"
#include "core/compile/compiler.h"
#include "core/compile/corpus_checks.h"
#include "core/compile/frontmatter_checks.h"
#include "core/compile/loader.h"
#include "core/compile/spec_dirs.h"
#include "core/compile/spec_references.h"
#include "core/compile/spec_sources.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/spec_id.h"
#include "core/support/file_text.h"
#include "core/workspace/link_guard.h"

namespace brackwell {

namespace {

// Only the relations to a spec that the compiler resolves (depends_on and
// the supersession pair), which the frontmatter checks judge; the rest of the
// record keeps what the author wrote.
void canonicalize_spec_refs(Frontmatter& fm, const KnownIds& known) {
  const CanonicalRefs canon(known);
  for_each_spec_reference(fm, [&](std::string& reference, SpecRefSite site) {
    if (site.resolved && site.relation && site.shape == SpecRefShape::Spec)
      reference = canon.spec(reference);
  });
}

}  // namespace

Result<CompileSpecVerdict> compile_one_spec(const std::filesystem::path& root, const Config& config,
                                            std::string_view reference) {
  // The whole compile refuses a link out anywhere; this form reads only the
  // specs directory and one spec, so those are what it judges.
  const std::string specs_rel = config.layout.specs_dir;
  if (auto inside = refuse_escaping_link_on_path(root, specs_rel); !inside)
    return fail(std::move(inside.error()));
  const std::filesystem::path specs_dir = root / config.layout.specs_dir;
  auto names = list_spec_dirs(specs_dir);
  if (!names) return fail(std::move(names.error()));
  auto id = resolve_spec_ref_owned(reference, std::move(*names));
  if (!id) return fail(std::move(id.error()));

  if (auto inside = refuse_escaping_link_on_path(root, specs_rel + "/" + *id + "/spec.md"); !inside)
    return fail(std::move(inside.error()));
  const std::filesystem::path file = specs_dir / *id / "spec.md";
  auto text = read_utf8_file(file);
  if (!text) return fail(std::move(text.error()));

  CompileSpecVerdict verdict{.spec_id = *id, .spec_path = to_repo_relative_path(root, file)};
  std::string body;
  auto frontmatter = parse_frontmatter(*text, config.frontmatter.extra_known_keys, body);
  if (!frontmatter) {
    verdict.violations.push_back(frontmatter_violation(frontmatter.error(), verdict.spec_path));
    return finish_spec_verdict(std::move(verdict));
  }

  auto loaded = load_registry_records_if_any(config, root);
  if (!loaded) return fail(std::move(loaded.error()));
  std::vector<SpecRecord> committed = std::move(*loaded);

  KnownIds known;
  for (const SpecRecord& record : committed) known.insert(record.id);
  known.insert(frontmatter->id);
  canonicalize_spec_refs(*frontmatter, known);
  check_spec_frontmatter(config, verdict.spec_id, verdict.spec_path, *frontmatter, known,
                         verdict.violations);

  SpecRecord record = build_spec_record(std::move(*frontmatter), verdict.spec_path, body);
  std::vector<SpecRecord> corpus;
  corpus.reserve(committed.size() + 1);
  for (SpecRecord& other : committed)
    if (other.id != record.id) corpus.push_back(std::move(other));
  corpus.push_back(std::move(record));
  std::stable_sort(corpus.begin(), corpus.end(),
                   [](const SpecRecord& a, const SpecRecord& b) { return a.id < b.id; });

  std::string_view effective = verdict.spec_id;
  for (const SpecRecord& r : corpus)
    if (r.spec_path == verdict.spec_path) {
      effective = r.id;
      break;
    }

  std::vector<Violation> found;
  std::vector<SpecIdPair> pairs;
  pairs.reserve(corpus.size());
  for (const SpecRecord& r : corpus) pairs.push_back({r.id, r.spec_path});
  check_duplicate_ids(pairs, found);
  check_depends_on_cycles(corpus, found);
  check_amends_verification(corpus, found);
  for (Violation& v : found)
    if (v.path == verdict.spec_path || v.message.find(effective) != std::string::npos)
      verdict.violations.push_back(std::move(v));
  return finish_spec_verdict(std::move(verdict));
}

}  // namespace brackwell
