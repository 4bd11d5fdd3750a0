#pragma once
// Small report shapes that several verbs print alike: the `index diagnostics`
// row, the skipped-tag count of `verify`, the lint slice of an attestation
// and the changed-spec test of the affected-spec selection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_write.h"
#include "core/support/violation.h"

namespace brackwell {

struct DiagnosticRow {
  std::string spec_id;
  Severity severity = Severity::Error;
  std::string code;
  std::string message;
  std::optional<std::string> path;
  bool operator==(const DiagnosticRow&) const = default;
};

// `code`, `message`, `path` (only when present), `severity`, `specId`.
Json serialize_diagnostic_row(const DiagnosticRow& row);

struct SkippedTagCount {
  std::string tag;
  uint64_t count = 0;
};

// `count` (also when zero) and `tag`.
Json serialize_skipped_tag_count(const SkippedTagCount& count);

struct LintVerdict {
  bool ok = true;             // no finding of severity error or warning
  std::string findings_hash;  // 64 lowercase hex digits
  bool operator==(const LintVerdict&) const = default;
};

// `LintVerdict { ok: true, findings_hash: "…" }`, as attestation differences quote it.
std::string lint_verdict_debug_text(const LintVerdict& verdict);

// True when prefix + spec_id + "/spec.md" is one of the changed paths, byte for byte.
bool contains_formatted_key(const std::vector<std::string>& changed_paths, std::string_view prefix,
                            std::string_view spec_id);

}  // namespace brackwell
