#pragma once
// Whether a piece of a file may hold something the compaction rewrites: an
// ordinal of the corpus where a citation form could take it, an id that
// does not begin with three digits, or a retired path. A file none of whose
// pieces does is left as it is without being held whole.

#include <string>
#include <string_view>
#include <vector>

#include "core/compact/id_citations.h"
#include "core/compact/plan.h"

namespace brackwell {

class RewriteProbe {
 public:
  RewriteProbe(const CitationIndex& index, const std::vector<RetireEntry>& retire);

  // `piece` is whole lines: its first byte begins a line and its last ends
  // one (or the file), so nothing is judged by a byte it cannot see. Never
  // false where a citation form or a retired path would find something.
  bool may_rewrite(std::string_view piece) const;

 private:
  const CitationIndex& index_;
  std::vector<std::string> needles_;  // odd ids and retired paths, owned
};

}  // namespace brackwell
