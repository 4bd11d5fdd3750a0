#include "core/compact/rewrite_probe.h"

#include <algorithm>

namespace brackwell {
namespace {

bool is_probe_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_probe_word(char c) {
  return is_probe_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '_';
}

}  // namespace

RewriteProbe::RewriteProbe(const CitationIndex& index, const std::vector<RetireEntry>& retire)
    : index_(index) {
  for (const CitationIndex::IdCandidate& odd : index.odd_ids()) needles_.emplace_back(odd.id);
  for (const RetireEntry& entry : retire)
    if (!entry.path.empty()) needles_.push_back(entry.path);
  for (const std::string& needle : needles_) reach_ = std::max(reach_, needle.size());
  for (unsigned ordinal = 0; ordinal < 1000; ++ordinal)
    for (const CitationIndex::IdCandidate& id : index.ids_with_ordinal(ordinal))
      reach_ = std::max(reach_, id.id.size());
}

bool RewriteProbe::may_rewrite(std::string_view piece, bool continued, bool cut) const {
  // Every ordinal form wants three digits after no word character; after
  // them comes no word character, the '-' of an id or of "-...", or the
  // rest of a longer id that begins with them.
  const char* const begin = piece.data();
  const char* const end = begin + piece.size();
  const char* at = begin;
  if (continued && at != end) ++at;
  // In a cut piece, what starts less than reach_ before its end is judged
  // in the next piece, with all the bytes it needs.
  for (; end - at >= 3 && (!cut || static_cast<size_t>(end - at) >= reach_);) {
    if (!is_probe_digit(*at)) {
      ++at;
      continue;
    }
    if ((at != begin && is_probe_word(at[-1])) || !is_probe_digit(at[1]) ||
        !is_probe_digit(at[2])) {
      ++at;
      continue;
    }
    const unsigned ordinal =
        static_cast<unsigned>((at[0] - '0') * 100 + (at[1] - '0') * 10 + (at[2] - '0'));
    if (index_.ordinal_entry(ordinal) || !index_.ids_with_ordinal(ordinal).empty()) {
      const char* after = at + 3;
      if (after == end || *after == '-' || !is_probe_word(*after)) return true;
      const std::string_view rest(at, static_cast<size_t>(end - at));
      for (const CitationIndex::IdCandidate& id : index_.ids_with_ordinal(ordinal))
        if (rest.starts_with(id.id)) return true;
    }
    at += 3;
  }
  for (const std::string& needle : needles_)
    if (piece.find(needle) != std::string_view::npos) return true;
  return false;
}

}  // namespace brackwell
