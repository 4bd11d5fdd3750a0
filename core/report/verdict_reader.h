#pragma once
// Reads the `--json` verdict of `couple`, `compile --check`, `compile
// --spec` or `lint` back into its findings, for reports that show them
// elsewhere. A verdict that reports a failed run, or that is not one of
// these, is refused: a report of no findings must mean the gate found none.
// So is one whose parts disagree: an outcome that is not its exit code's,
// "ok" beside an error, "finding" without one, or a path that would lead
// out of the repository.
// Free of std::expected so that the fuzz build compiles it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/read_status.h"
#include "core/support/violation.h"

namespace brackwell {

// The most bytes a verdict may hold; a real one of thousands of findings
// stays far below it.
inline constexpr uint64_t kMaxVerdictBytes = 64ull << 20;
inline constexpr std::string_view kVerdictDocument = "a verdict";

// The pull-request waiver that cleared a couple violation.
struct VerdictWaiver {
  std::string id;
  std::string reason;
  bool operator==(const VerdictWaiver&) const = default;
};

struct VerdictFinding {
  Violation violation;
  std::optional<VerdictWaiver> waiver;
  bool operator==(const VerdictFinding&) const = default;
};

struct ReadVerdict {
  std::string verb;     // "couple", "compile.check", "compile.spec" or "lint"
  std::string outcome;  // "ok" or "finding", as the exit code says
  uint64_t exit_code = 0;
  // compile.spec: the one spec's document, where its path-less findings lie.
  std::optional<std::string> spec_path;
  // compile.check: the registry is stale (the expected and actual digests).
  std::optional<std::string> stale_detail;
  std::vector<VerdictFinding> findings;  // in verdict order
  bool operator==(const ReadVerdict&) const = default;
};

// The verdict, or one line saying why it cannot be read.
ReadResult<ReadVerdict> read_verdict_text(std::string_view text);

}  // namespace brackwell
