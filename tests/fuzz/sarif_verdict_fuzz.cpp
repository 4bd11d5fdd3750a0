// Verdicts read for the SARIF report: every input reads as a verdict or
// gives one error line; a read verdict becomes a log whose every result has
// a location with a relative URI, one result per finding (and the stale
// registry's), written with the same bytes twice; and the verdict written
// back by the verbs' own writers reads the same again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/records/violation_json.h"
#include "core/report/verdict_reader.h"
#include "core/support/json_value.h"
#include "report/sarif_writer.h"

namespace {

using namespace brackwell;

bool relative_uri(std::string_view uri) {
  if (uri.empty() || uri.front() == '/') return false;
  for (unsigned char c : uri) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '%';
    if (!plain) return false;
  }
  return true;
}

void check_log(const ReadVerdict& verdict, const report::SarifPlaces& places) {
  const Json log = report::build_sarif_log(verdict, places);
  const Json& results = log["runs"][0]["results"];
  if (results.size() != verdict.findings.size() + (verdict.stale_detail ? 1 : 0)) std::abort();
  const Json& rules = log["runs"][0]["tool"]["driver"]["rules"];
  for (const Json& result : results) {
    const Json& locations = result["locations"];
    if (!locations.is_array() || locations.empty()) std::abort();
    for (const Json& location : locations) {
      const Json& artifact = location["physicalLocation"]["artifactLocation"];
      if (!relative_uri(artifact["uri"].get<std::string>())) std::abort();
      const Json& region = location["physicalLocation"].value("region", Json::object());
      if (!region.empty() &&
          (region["startLine"].get<uint64_t>() < 1 ||
           region["endLine"].get<uint64_t>() < region["startLine"].get<uint64_t>()))
        std::abort();
      if (region.contains("properties") && !location.contains("message")) std::abort();
    }
    const size_t index = result["ruleIndex"].get<size_t>();
    if (index >= rules.size() || rules[index]["id"] != result["ruleId"]) std::abort();
  }
  if (dump_pretty_json(log) != dump_pretty_json(report::build_sarif_log(verdict, places)))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadResult<ReadVerdict> verdict = read_verdict_text(text);
  if (!verdict.ok()) {
    if (verdict.error().empty()) std::abort();
    return 0;
  }
  report::SarifPlaces places;
  check_log(*verdict, places);
  places.specs_dir = "specs/";
  // Any lines, even ones the file does not have, stay valid regions, and
  // the merge base's lines never stand in for the head's.
  for (const VerdictFinding& f : verdict->findings)
    if (f.violation.path)
      places.regions[*f.violation.path] = {
          {{0, 0}, std::nullopt}, {{7, 3}, std::nullopt}, {{9, 12}, LineRange{40, 2}}};
  check_log(*verdict, places);

  // A lint verdict printed again from what was read reads the same.
  if (verdict->verb == "lint") {
    Json report = Json::array();
    for (const VerdictFinding& f : verdict->findings)
      report.push_back(violation_to_json(f.violation));
    Json again = {{"schemaVersion", "1.1.0"},
                  {"tool", "brackwell"},
                  {"verb", "lint"},
                  {"exitCode", verdict->exit_code},
                  {"report", report}};
    ReadResult<ReadVerdict> reread = read_verdict_text(dump_pretty_json(again));
    if (!reread.ok() || *reread != *verdict) std::abort();
  }
  return 0;
}
