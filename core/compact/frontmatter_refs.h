#pragma once
// The references of a spec's own frontmatter that the citation forms leave
// alone or would make false. An ordinal where the compiler reads a spec
// reference follows the id map, as a full id does, to the new ordinal. An
// entry of a relation list that would come to name the spec itself (it cites
// a removed spec that this one answers for) is removed: its lines, or its
// item of a flow list, and the key when the list is left empty.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compact/id_citations.h"
#include "core/compact/result.h"

namespace brackwell {

// What a reference names, by the old ids: its id or its ordinal.
struct CorpusTarget {
  std::string_view old_id;
  const IdMapEntry* entry = nullptr;
  bool ordinal = false;   // written as the ordinal, not the id
  std::string_view spec;  // the spec part as written
};

// `obligation`: the reference is "<spec>#<obligation>".
std::optional<CorpusTarget> resolve_corpus_target(std::string_view reference, bool obligation,
                                                  const IdMap& map);

struct FrontmatterRefEdits {
  std::vector<CitationEdit> edits;
  // Set when such an entry cannot go without leaving the spec invalid, or
  // is written in a shape no line or item edit removes.
  std::optional<std::string> refusal;
};

// `text` is the spec.md of `spec_id`, a surviving key of `map`. A text
// whose frontmatter does not load gives nothing.
FrontmatterRefEdits find_frontmatter_ref_edits(std::string_view text, std::string_view spec_id,
                                               const IdMap& map);

}  // namespace brackwell
