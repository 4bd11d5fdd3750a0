#pragma once
// Every member of a frontmatter that names another spec, walked in one
// place: the compiler resolves the short ids of some of them, and the
// compaction keeps all of them true when ids change.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/records/spec_record.h"
#include "core/spec/frontmatter.h"

namespace brackwell {

enum class SpecRefShape : uint8_t {
  Spec,        // an id, or an ordinal
  Obligation,  // "<spec>#<obligation>", the spec an id or an ordinal
};

struct SpecRefSite {
  SpecRefShape shape = SpecRefShape::Spec;
  // The compiler turns an ordinal here into the full id.
  bool resolved = false;
  // The other end of a relation: an entry here that names its own spec
  // says nothing true.
  bool relation = false;
  // The top-level frontmatter key the reference sits under.
  std::string_view key;
};

using SpecRefVisit = std::function<void(std::string& reference, SpecRefSite site)>;

// Members in frontmatter order; a list's items in their order.
void for_each_spec_reference(Frontmatter& fm, const SpecRefVisit& visit);
// The same members of a compiled record, references as compiled.
void for_each_spec_reference(SpecRecord& record, const SpecRefVisit& visit);

}  // namespace brackwell
