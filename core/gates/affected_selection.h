#pragma once
// Which specs' acceptance a change can break, judged over the head's corpus
// and configuration: every spec when a changed path matches
// `[acceptance] select_all_on`, else each spec whose spec.md changed, whose
// plan names a changed spec or a changed path, runs the cargo tests of a
// changed test target, or that owns a changed line at either end.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/config.h"
#include "core/support/command_error.h"
#include "core/support/json_value.h"

namespace brackwell {

// In order of precedence.
enum class AffectedRule : uint8_t {
  SelectAll,
  ChangedSpec,
  NamesSpec,
  NamesPath,
  NamesTest,
  OwnsChangedLine,
};

// "select-all", "changed-spec", "names-spec", "names-path", "names-test",
// "owns-changed-line".
std::string_view affected_rule_name(AffectedRule rule);

struct AffectedSelection {
  std::string id;
  std::vector<std::string> plan;  // the effective commands
  AffectedRule rule = AffectedRule::SelectAll;
  bool operator==(const AffectedSelection&) const = default;
};

struct AffectedSpecs {
  std::vector<std::string> changed_paths;  // bytewise, no empty entry, no repeat
  uint64_t corpus_size = 0;
  bool select_all = false;
  std::vector<std::string> select_all_paths;  // in the order of changed_paths
  std::vector<AffectedSelection> selected;    // bytewise by id
  bool operator==(const AffectedSpecs&) const = default;
};

struct AffectedPlan {
  std::string base, head, merge_base;  // commit ids
  AffectedSpecs specs;
};

// One spec directory of the head with its spec.md text, none when unreadable.
using HeadSpecEntry = std::pair<std::string, std::optional<std::string>>;

// Fails with not found when an entry has no text (an unreadable plan could
// hide a selection), or with config when a select_all_on entry is no glob.
// `owners` holds the specs that own a changed line at the base or the head.
Result<AffectedSpecs> select_affected_specs(const Config& config,
                                            const std::vector<HeadSpecEntry>& entries,
                                            std::vector<std::string> changed_paths,
                                            const std::set<std::string>& owners = {});

// The eight members, bytewise.
Json affected_plan_to_json(const AffectedPlan& plan);
// The stamped read document of the plan.
Result<std::string> render_affected_plan(const AffectedPlan& plan);

}  // namespace brackwell
