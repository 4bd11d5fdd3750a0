#pragma once
// Obligations a spec lays down, its impacts on other specs' obligations and
// its conflicts with them. One description of each record reads it from the
// frontmatter's YAML value and from registry JSON; the writers give the
// registry form (members printed bytewise, defaults left out).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_value.h"
#include "core/support/record_reader.h"

namespace brackwell {

enum class ObligationKind : uint8_t { Requirement, Invariant, Verification };
enum class ImpactNature : uint8_t { Refines, Extends, Supersedes, Informs };
enum class ConflictResolution : uint8_t { Deliberate, Unresolved, Pending };

struct Obligation {
  std::string id;
  ObligationKind kind = ObligationKind::Requirement;
  std::string text;
  std::string anchor;
  std::vector<std::string> inputs;
  bool withdrawn = false;
  bool operator==(const Obligation&) const = default;
};

struct Impact {
  std::string obligation;  // <spec-id>#<obligation-id>
  ImpactNature nature = ImpactNature::Refines;
  std::optional<std::string> successor;
  std::optional<std::string> note;
  bool operator==(const Impact&) const = default;
};

struct Conflict {
  std::string obligation;  // <spec-id>#<obligation-id>
  std::string reason;
  ConflictResolution resolution = ConflictResolution::Deliberate;
  std::optional<std::string> settled_by;  // key `settledBy`, also read as `settled_by`
  bool operator==(const Conflict&) const = default;
};

const Enumeration<ObligationKind>& obligation_kind_words();
const Enumeration<ImpactNature>& impact_nature_words();
const Enumeration<ConflictResolution>& conflict_resolution_words();

ReadStatus read_value(ValueReader& r, ObligationKind& out);
ReadStatus read_value(ValueReader& r, ImpactNature& out);
ReadStatus read_value(ValueReader& r, ConflictResolution& out);
ReadStatus read_value(ValueReader& r, Obligation& out);
ReadStatus read_value(ValueReader& r, Impact& out);
ReadStatus read_value(ValueReader& r, Conflict& out);

std::string_view name_of(ObligationKind value);
std::string_view name_of(ImpactNature value);
std::string_view name_of(ConflictResolution value);

Json serialize_obligation(const Obligation& obligation);
Json serialize_impact(const Impact& impact);
Json serialize_conflict(const Conflict& conflict);  // always under `settledBy`

}  // namespace brackwell
