/*
 * Indexes the known ids by ordinal once, on construction, and answers lookups from that index and
 * the set. The obligation functions split off the spec part, resolve it the same way and rejoin it
 * with '#'. The set is held by reference and its strings as views, so it must outlive the object.
 */
#include "core/compile/canonical_refs.h"

#include "core/spec/obligation_ref.h"
#include "core/spec/spec_id.h"

namespace brackwell {

CanonicalRefs::CanonicalRefs(const KnownIds& ids) : ids_(ids) {
  for (const std::string& id : ids) {
    Ordinal& ordinal = ordinals_[spec_ordinal(id)];
    // Later ids only raise the count: at 2 the ordinal is ambiguous, and spec_view() no longer
    // resolves it.
    if (ordinal.count++ == 0) ordinal.id = id;
  }
}

std::string_view CanonicalRefs::spec_view(std::string_view reference) const {
  if (ids_.contains(reference)) return reference;
  auto it = ordinals_.find(reference);
  if (it != ordinals_.end() && it->second.count == 1) return it->second.id;
  return reference;
}

std::string CanonicalRefs::spec(std::string_view reference) const {
  return std::string(spec_view(reference));
}

std::string CanonicalRefs::obligation(std::string_view reference) const {
  std::optional<ObligationRef> parsed = parse_obligation_ref(reference);
  if (!parsed) return std::string(reference);
  std::string out = spec(parsed->spec);
  out += '#';
  out += parsed->obligation;
  return out;
}

void CanonicalRefs::canonicalize_obligation(std::string& reference) const {
  std::optional<ObligationRef> parsed = parse_obligation_ref(reference);
  if (!parsed) return;
  const std::string_view spec = spec_view(parsed->spec);
  if (spec == parsed->spec) return;
  std::string out;
  out.reserve(spec.size() + 1 + parsed->obligation.size());
  out += spec;
  out += '#';
  out += parsed->obligation;
  reference = std::move(out);
}

// Indexes every id for this one call; for many references, a shared CanonicalRefs does that work
// once.
std::string canonical_obligation_ref(std::string_view reference, const KnownIds& ids) {
  return CanonicalRefs(ids).obligation(reference);
}

}  // namespace brackwell
