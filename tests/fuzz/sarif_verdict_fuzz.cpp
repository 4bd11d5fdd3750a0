// Verdicts read for the SARIF report: every input reads as a verdict or
// gives one error line; what reads agrees with itself (its outcome is its
// exit code's, "ok" holds no error in force, "finding" holds a finding,
// every path is portable); a read verdict becomes a log whose every result
// has a location with a relative URI and a fingerprint told apart from
// every other in its file, one result per finding (and the stale
// registry's), each rule with its help, written with the same bytes twice;
// and the verdict written back by the verbs' own writers reads the same
// again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/records/violation_json.h"
#include "core/report/verdict_reader.h"
#include "core/support/json_value.h"
#include "core/support/portable_path.h"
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
  std::set<std::pair<std::string, std::string>> prints;  // (file, fingerprint), each once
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
    const std::string& print =
        result["partialFingerprints"][report::kFingerprintKey].get_ref<const std::string&>();
    if (print.size() < 66 || print[64] != ':' || print[65] == '0') std::abort();
    const std::string& uri =
        locations[0]["physicalLocation"]["artifactLocation"]["uri"].get_ref<const std::string&>();
    if (!prints.insert({uri, print}).second) std::abort();
  }
  for (const Json& rule : rules) {
    if (rule["help"]["markdown"].get<std::string>().empty() ||
        rule["fullDescription"]["text"].get<std::string>().empty())
      std::abort();
    if (places.rules_url && !rule["helpUri"].get<std::string>().starts_with("https://x/"))
      std::abort();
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
  // What reads agrees with itself.
  if (verdict->outcome == "ok") {
    if (verdict->exit_code != 0 || verdict->stale_detail) std::abort();
    for (const VerdictFinding& f : verdict->findings)
      if (f.violation.severity == Severity::Error && !f.waiver) std::abort();
  } else if (verdict->outcome == "finding") {
    if (verdict->exit_code != 1 || (verdict->findings.empty() && !verdict->stale_detail))
      std::abort();
  } else {
    std::abort();
  }
  if (verdict->spec_path && check_portable_path(*verdict->spec_path)) std::abort();
  for (const VerdictFinding& f : verdict->findings) {
    if (f.violation.path && check_portable_path(*f.violation.path)) std::abort();
    for (const std::string& owner : f.violation.owners)
      if (owner.find('/') != std::string::npos || check_portable_path(owner)) std::abort();
  }

  report::SarifPlaces places;
  check_log(*verdict, places);
  places.rules_url = "https://x/{rule}#{anchor}";
  places.specs_dir = "specs/";
  // Any lines, even ones the file does not have, stay valid regions, and
  // the merge base's lines never stand in for the head's.
  // The head's text is the input itself, lines of any length and bytes.
  for (const VerdictFinding& f : verdict->findings)
    if (f.violation.path) {
      places.regions[*f.violation.path] = {
          {{0, 0}, std::nullopt}, {{7, 3}, std::nullopt}, {{9, 12}, LineRange{40, 2}}};
      places.head_texts[*f.violation.path] = std::string(text);
    }
  check_log(*verdict, places);

  // A lint verdict printed again from what was read reads the same.
  if (verdict->verb == "lint") {
    Json report = Json::array();
    for (const VerdictFinding& f : verdict->findings)
      report.push_back(violation_to_json(f.violation));
    Json again = {{"schemaVersion", "1.1.0"},
                  {"tool", "brackwell"},
                  {"verb", "lint"},
                  {"outcome", verdict->outcome},
                  {"exitCode", verdict->exit_code},
                  {"report", report}};
    ReadResult<ReadVerdict> reread = read_verdict_text(dump_pretty_json(again));
    if (!reread.ok() || *reread != *verdict) std::abort();
  }
  return 0;
}
