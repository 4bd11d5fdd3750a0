/*
 * Turns small report structs into JSON objects or a debug line, and looks up a spec's file among
 * changed paths.
 */
#include "core/support/report_rows.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {

Json serialize_diagnostic_row(const DiagnosticRow& row) {
  Json out = Json::object();
  out["specId"] = row.spec_id;
  out["severity"] = severity_name(row.severity);
  out["code"] = row.code;
  out["message"] = row.message;
  // An absent path leaves the key out altogether; no null is written.
  if (row.path) out["path"] = *row.path;
  return out;
}

Json serialize_skipped_tag_count(const SkippedTagCount& count) {
  Json out = Json::object();
  out["tag"] = count.tag;
  out["count"] = count.count;
  return out;
}

std::string lint_verdict_debug_text(const LintVerdict& verdict) {
  return fmt::format("LintVerdict {{ ok: {}, findings_hash: \"{}\" }}", verdict.ok,
                     escape_quoted(verdict.findings_hash));
}

bool contains_formatted_key(const std::vector<std::string>& changed_paths, std::string_view prefix,
                            std::string_view spec_id) {
  // Nothing is put between prefix and id, so the prefix brings its own slash: "specs/" and "a"
  // give "specs/a/spec.md".
  const std::string key = fmt::format("{}{}/spec.md", prefix, spec_id);
  return std::find(changed_paths.begin(), changed_paths.end(), key) != changed_paths.end();
}

}  // namespace brackwell
