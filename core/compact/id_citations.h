#pragma once
// Citations of spec ids and ordinals in one file's text, rewritten by the id
// map: whole ids ("full-id"), ordinals after the word spec or specs and the
// ordinals listed after it ("citation"), an ordinal given to a command
// phrase such as `compile --spec` ("short-id-arg"), and a lone ordinal in a
// telling context ("bare-ordinal"). Pure text work; it cannot fail.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/compact/result.h"

namespace brackwell {

// The id map prepared for the scanners once, and shared by every file.
class CitationIndex {
 public:
  CitationIndex(const IdMap& map, std::vector<std::string> foreign_projects);

  struct IdCandidate {
    std::string_view id;
    const IdMapEntry* entry;
  };

  // The ids that begin with these three digits, longest first, then bytewise.
  const std::vector<IdCandidate>& ids_with_ordinal(unsigned ordinal) const {
    return by_ordinal_[ordinal];
  }
  // Ids beginning with a digit but not with three: tried everywhere.
  const std::vector<IdCandidate>& odd_ids() const { return odd_ids_; }
  // The entry of the old ordinal, or null.
  const IdMapEntry* ordinal_entry(unsigned ordinal) const { return ordinals_[ordinal]; }
  const std::vector<std::string>& foreign_projects() const { return foreign_; }

 private:
  std::vector<std::vector<IdCandidate>> by_ordinal_;
  std::vector<IdCandidate> odd_ids_;
  std::vector<const IdMapEntry*> ordinals_;
  std::vector<std::string> foreign_;
};

struct TextRewrite {
  std::string text;
  std::vector<RewriteRecord> rewrites;
};

// An edit found outside the four forms, applied together with theirs.
struct CitationEdit {
  std::string replacement;
  size_t start = 0;
  size_t end = 0;
  CitationForm form = CitationForm::FullId;
  // What the record shows as replaced, when not the text itself (a removed
  // line is shown without its line end).
  std::optional<std::string> shown;
  // The range stays as written: no edit that starts inside it is made.
  bool keep = false;
};

// `extra` edits tie after the four forms' edits at the same place; a kept
// range goes before every edit of the same place.
TextRewrite rewrite_id_citations(std::string_view text, const CitationIndex& index,
                                 std::span<const CitationEdit> extra = {});

}  // namespace brackwell
