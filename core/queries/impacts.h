#pragma once
// `registry impacts`: every declared impact and conflict, inverted so that
// the obligation they are about can see them, ordered by target and then by
// declaring spec.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decl/obligations.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

struct ImpactEntry {
  std::string declared_by;
  std::string target;  // the stored obligation reference
  ImpactNature nature = ImpactNature::Refines;
  std::optional<std::string> successor;
  std::optional<std::string> note;
  bool target_withdrawn = false;
  bool operator==(const ImpactEntry&) const = default;
};

struct ConflictEntry {
  std::string declared_by;
  std::string target;
  std::string reason;
  ConflictResolution resolution = ConflictResolution::Deliberate;
  std::optional<std::string> settled_by;
  bool target_withdrawn = false;
  bool operator==(const ConflictEntry&) const = default;
};

struct ImpactsReport {
  std::vector<ImpactEntry> impacts;
  std::vector<ConflictEntry> conflicts;
  bool operator==(const ImpactsReport&) const = default;
};

// `target` is a spec reference (every obligation of that spec) or a
// qualified obligation reference the spec declares; `declared_by` a spec
// reference. The two filters intersect.
Result<ImpactsReport> query_impacts(const RegistryDocument& registry,
                                    const std::optional<std::string>& target,
                                    const std::optional<std::string>& declared_by);

Json impacts_report_json(const ImpactsReport& report);

// One line per impact, then per conflict, or "(no declarations)".
std::vector<std::string> render_impacts(const ImpactsReport& report);

}  // namespace brackwell
