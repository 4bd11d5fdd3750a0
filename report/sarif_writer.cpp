#include "report/sarif_writer.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "core/config/config.h"
#include "report/sarif_rules.h"

namespace brackwell::report {
namespace {

constexpr std::string_view kSarifSchema = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr std::string_view kRootBase = "SRCROOT";

std::string_view sarif_level(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "note";
  }
  return "error";
}

// Where a finding lies when the verdict gives no path (or an empty one) for it.
std::string place_without_path(const ReadVerdict& verdict, const Violation& violation,
                               const SarifPlaces& places) {
  if (verdict.spec_path) return *verdict.spec_path;
  if (!violation.owners.empty() && places.specs_dir) {
    std::string_view dir = *places.specs_dir;
    while (dir.ends_with('/')) dir.remove_suffix(1);
    return fmt::format("{}/{}/spec.md", dir, violation.owners.front());
  }
  return "brackwell.toml";
}

Json physical_location(std::string_view path, const LineRange* lines) {
  Json location = {{"artifactLocation", {{"uri", path_to_uri(path)}, {"uriBaseId", kRootBase}}}};
  if (lines) {
    // A hunk that deletes the last lines is placed after them; SARIF counts from 1.
    const uint64_t first = std::max<uint64_t>(lines->first, 1);
    location["region"] = {{"startLine", first},
                          {"endLine", std::max<uint64_t>(lines->second, first)}};
  }
  return {{"physicalLocation", std::move(location)}};
}

// A place the merge base's owners answer for: SARIF regions name lines of
// the file as it is, so the base's lines go in the region's properties and
// the location says where they went.
Json base_location(std::string_view path, const OwnedRegion& region, const Violation& violation) {
  Json out = physical_location(path, &region.lines);
  const LineRange& base = *region.base_lines;
  out["physicalLocation"]["region"]["properties"] = {{"mergeBaseStartLine", base.first},
                                                     {"mergeBaseEndLine", base.second}};
  out["message"] = {
      {"text",
       fmt::format("Lines {}-{} of the merge base's {}, which {} held there, changed here "
                   "(lines only removed are placed at the line that now follows them, or on the "
                   "last line when they ended the file).",
                   base.first, base.second, path, fmt::join(violation.owners, ", "))}};
  return out;
}

Json locations_of(const ReadVerdict& verdict, const Violation& violation,
                  const SarifPlaces& places) {
  Json out = Json::array();
  if (!violation.path || violation.path->empty()) {
    out.push_back(physical_location(place_without_path(verdict, violation, places), nullptr));
    return out;
  }
  auto regions =
      verdict.verb == "couple" ? places.regions.find(*violation.path) : places.regions.end();
  if (regions == places.regions.end() || regions->second.empty()) {
    out.push_back(physical_location(*violation.path, nullptr));
    return out;
  }
  for (const OwnedRegion& region : regions->second)
    out.push_back(region.base_lines ? base_location(*violation.path, region, violation)
                                    : physical_location(*violation.path, &region.lines));
  return out;
}

struct RuleRow {
  Severity severity;
  std::string text;
};

RuleRow rule_row(std::string_view code, Severity seen) {
  if (code == kStaleRegistryRule) {
    return {Severity::Error,
            "The committed registry does not match the spec corpus: run `brackwell compile` and "
            "commit the result."};
  }
  if (auto known = describe_rule(code)) return {known->severity, std::string(known->text)};
  return {seen, fmt::format("A finding brackwell reports under the code {}.", code)};
}

Json rules_json(const std::map<std::string, Severity>& codes) {
  Json rules = Json::array();
  for (const auto& [code, severity] : codes) {
    RuleRow row = rule_row(code, severity);
    rules.push_back({{"id", code},
                     {"shortDescription", {{"text", row.text}}},
                     {"defaultConfiguration", {{"level", sarif_level(row.severity)}}}});
  }
  return rules;
}

Json result_json(const ReadVerdict& verdict, const VerdictFinding& finding, size_t rule_index,
                 const SarifPlaces& places) {
  const Violation& v = finding.violation;
  Json result = {{"ruleId", v.code},
                 {"ruleIndex", rule_index},
                 {"level", sarif_level(v.severity)},
                 {"message", {{"text", v.message}}},
                 {"locations", locations_of(verdict, v, places)}};
  Json properties = Json::object();
  if (!v.owners.empty()) properties["owners"] = v.owners;
  if (!v.path) properties["pathGiven"] = false;
  if (!properties.empty()) result["properties"] = std::move(properties);
  if (finding.waiver) {
    // A pull-request waiver lives outside the code it clears.
    Json suppression = {
        {"kind", "external"}, {"status", "accepted"}, {"justification", finding.waiver->reason}};
    if (!finding.waiver->id.empty()) suppression["properties"] = {{"waiverId", finding.waiver->id}};
    result["suppressions"] = Json::array({std::move(suppression)});
  }
  return result;
}

}  // namespace

std::string path_to_uri(std::string_view path) {
  std::string out;
  for (unsigned char c : path) {
    // A leading '/' is encoded too, so that the reference stays relative to
    // the repository root and "//" never reads as a host.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || (c == '/' && !out.empty());
    if (plain)
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

Json build_sarif_log(const ReadVerdict& verdict, const SarifPlaces& places) {
  std::vector<VerdictFinding> findings = verdict.findings;
  if (verdict.stale_detail) {
    findings.push_back({{std::string(kStaleRegistryRule),
                         Severity::Error,
                         "the committed registry is stale: " + *verdict.stale_detail,
                         std::nullopt,
                         {}},
                        std::nullopt});
  }
  std::map<std::string, Severity> codes;
  for (const VerdictFinding& f : findings) codes.emplace(f.violation.code, f.violation.severity);
  std::map<std::string, size_t> rule_index;
  for (const auto& [code, severity] : codes) rule_index.emplace(code, rule_index.size());

  Json results = Json::array();
  for (const VerdictFinding& f : findings)
    results.push_back(result_json(verdict, f, rule_index.at(f.violation.code), places));

  Json driver = {
      {"name", "brackwell"}, {"semanticVersion", kRunningVersion}, {"rules", rules_json(codes)}};
  Json run = {
      {"tool", {{"driver", std::move(driver)}}},
      {"originalUriBaseIds",
       {{kRootBase,
         {{"description", {{"text", "The root of the repository the verdict judged."}}}}}}},
      {"invocations", Json::array({{{"executionSuccessful", true},
                                    {"exitCode", verdict.exit_code},
                                    {"properties", {{"verb", verdict.verb}}}}})},
      {"results", std::move(results)},
  };
  return {{"$schema", kSarifSchema}, {"version", "2.1.0"}, {"runs", Json::array({std::move(run)})}};
}

}  // namespace brackwell::report
