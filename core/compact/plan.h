#pragma once
// The compaction plan: the one document a person writes for `compact`. Read
// here into typed records; whether its values make sense against the corpus
// is the planning's to check.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/command_error.h"

namespace brackwell {

struct RemoveEntry {
  std::string spec;
  std::string answered_by;
};

enum class Renumber : uint8_t { Contiguous, None };
enum class RetireKind : uint8_t { File, Directory };
enum class UnitActionKind : uint8_t { Withdraw, Retarget };

struct UnitAction {
  std::string spec;
  std::string edge;
  UnitActionKind action = UnitActionKind::Withdraw;
  std::optional<std::string> to;
  bool acknowledge_approved = false;
};

struct RetireEntry {
  std::string path;
  RetireKind kind = RetireKind::File;
  // Form name to replacement; nothing removes a glob outright.
  std::map<std::string, std::optional<std::string>> forms;
  std::vector<UnitAction> units;
  std::vector<std::string> historical_files;
  std::vector<std::string> historical_sections;
};

// The foreign projects of a plan that names none.
std::vector<std::string> default_foreign_projects();

struct CompactPlan {
  std::vector<RemoveEntry> remove;
  Renumber renumber = Renumber::Contiguous;
  std::vector<std::string> foreign_projects = default_foreign_projects();
  std::vector<RetireEntry> retire;
};

// A plan names specs and paths; the bound keeps a stray file from being read whole.
inline constexpr std::string_view kCompactPlanDocument = "a compaction plan";
inline constexpr uint64_t kMaxCompactPlanBytes = 4194304;

// The whole plan text, or the config error "compact plan: {}" with the
// reader's message, the place of the offending value and its position.
Result<CompactPlan> parse_compact_plan(std::string_view text);

}  // namespace brackwell
