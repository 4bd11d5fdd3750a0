#pragma once
// `registry plan`: which specs can be worked on now and what blocks the
// rest, the planned territory, and the pairs of ready specs whose claimed
// territories overlap (a lower bound: an absent pair is no safety verdict).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/queries/unit_keys.h"
#include "core/records/shard.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

struct SpecSummary {
  std::string id;
  std::string title;
  Status status = Status::Draft;
  bool operator==(const SpecSummary&) const = default;
};

struct PlanBlocker {
  std::string id;          // the dependency as written
  std::string_view state;  // "unresolved", "pending", "in-progress" or "deferred"
  bool operator==(const PlanBlocker&) const = default;
};

struct BlockedSpec {
  std::string id;
  std::string title;
  std::vector<PlanBlocker> blocked_by;
  bool operator==(const BlockedSpec&) const = default;
};

struct TerritoryOverlap {
  std::array<std::string, 2> specs;  // bytewise ordered
  std::vector<std::string> units;    // unit keys, sorted, no repeats
  bool operator==(const TerritoryOverlap&) const = default;
};

struct PlanReport {
  std::vector<SpecSummary> ready;
  std::vector<BlockedSpec> blocked;
  uint64_t not_schedulable = 0;
  std::vector<PlannedUnits> planned;
  std::vector<TerritoryOverlap> overlaps;
  bool operator==(const PlanReport&) const = default;
};

// A depends_on cycle refuses the whole plan: the validation error V-014.
Result<PlanReport> plan_work(const RegistryDocument& registry);

// `planned` and `overlaps` left out when empty.
Json plan_report_json(const PlanReport& report);
// {next: the first ready spec, or null}.
Json plan_next_json(const PlanReport& report);

std::vector<std::string> render_plan(const PlanReport& report);
// "{id}  {title}" of the first ready spec, or "(nothing ready)".
std::string render_plan_next(const PlanReport& report);

}  // namespace brackwell
