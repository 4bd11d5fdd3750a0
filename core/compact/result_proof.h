#pragma once
// The proof a compaction gives before anything is written: the rewritten
// corpus, compiled in memory with the same compiler, has no error the corpus
// did not have, and every reference the compiler reads names the map's image
// of what it named before.

#include <filesystem>
#include <vector>

#include "core/compact/corpus_proof.h"
#include "core/compact/plan.h"
#include "core/compact/planning.h"
#include "core/compact/result.h"
#include "core/config/config.h"
#include "core/records/spec_record.h"
#include "core/support/command_error.h"

namespace brackwell {

// What a spec's references become under the map: an old id its new id (a
// removed one its successor's), an old ordinal the new ordinal; an entry of
// a relation that comes to name its own spec, or a `supersedes` entry that
// comes to name the spec's `superseded_by`, goes (with a conflict's
// `settled_by` when its obligation goes).
// A reference that names no spec of the corpus is prose to the compiler:
// another form may rewrite it, as long as it still names none.
struct ExpectedReference {
  std::string key;
  std::string reference;
  std::string before;  // as compiled before the rewrite
  bool names = false;  // a spec of the corpus, by its id or ordinal
};
std::vector<ExpectedReference> map_spec_references(SpecRecord& before, const IdMap& map);
// `after` of the corpus whose ids are the map's new ids.
std::vector<ExpectedReference> compiled_spec_references(SpecRecord& after, const IdMap& map);
bool same_reference(const ExpectedReference& want, const ExpectedReference& got);

// Compiles `result` applied to the corpus of `planning` and refuses it (a
// config error naming the spec, the finding and the plan entry) when it
// compiles worse or a reference does not follow the map.
// Then it proves what the corpus resolves beside the compiler
// (prove_corpus_resolution).
Result<void> prove_compaction(const Config& config, const std::filesystem::path& root,
                              const CompactPlan& plan, CompactionPlanning& planning,
                              const CompactionResult& result, const RewriteSightings& seen);

}  // namespace brackwell
