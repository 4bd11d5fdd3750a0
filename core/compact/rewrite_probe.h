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

  // The longest stretch of text one finding needs: the overlap a line
  // given in pieces must have for nothing to be missed at a cut.
  size_t reach() const { return reach_; }

  // `piece` is whole lines: its first byte begins a line and its last ends
  // one (or the file), so nothing is judged by a byte it cannot see. Never
  // false where a citation form or a retired path would find something.
  bool may_rewrite(std::string_view piece) const { return may_rewrite(piece, false, false); }

  // A piece of a line (LineBlockReader's pieces, with an overlap of at
  // least reach()): `continued`, its first byte was in the piece before and
  // is looked at only as what precedes the second; `cut`, it ends inside
  // the line, and what would need bytes past its end is left to the next
  // piece, which holds them. Over the pieces of a text, true somewhere
  // exactly where the whole text is.
  bool may_rewrite(std::string_view piece, bool continued, bool cut) const;

 private:
  const CitationIndex& index_;
  std::vector<std::string> needles_;  // odd ids and retired paths, owned
  size_t reach_ = 4;                  // three digits and what follows them, at the least
};

}  // namespace brackwell
