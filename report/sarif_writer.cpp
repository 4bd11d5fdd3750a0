/*
 * Turns a verdict that has been read back into one SARIF 2.1.0 log with a single run.
 * build_sarif_log gathers the distinct finding codes first, since each result points at its rule
 * by index, then builds one result per finding and finally stamps the results with fingerprints,
 * which need every finding of a file at hand before equal ones can be numbered. The helpers above
 * it settle where a finding lies, which text it concerns and how its rule is described.
 * SarifPlaces supplies what the verdict itself lacks: regions, head texts, the specs directory and
 * the rules URL.
 */
#include "report/sarif_writer.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/support/hash.h"
#include "report/sarif_rules.h"

namespace brackwell::report {
namespace {

constexpr std::string_view kSarifSchema = "https://json.schemastore.org/sarif-2.1.0.json";
// Used both as the uriBaseId of each location and as the key in the run's originalUriBaseIds; the
// two must match for a relative path to resolve.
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
  // Reached only by a value that is no enumerator, which is then reported at the gravest level
  // rather than dropped.
  return "error";
}

// Where a finding lies when the verdict gives no path (or an empty one) for it.
std::string place_without_path(const ReadVerdict& verdict, const Violation& violation,
                               const SarifPlaces& places) {
  // Tried in order: the verdict's spec, the first owner's spec, then the configuration file, so
  // the result is never empty. With specs_dir "specs/" and a first owner "auth", the second choice
  // gives "specs/auth/spec.md".
  if (verdict.spec_path && !verdict.spec_path->empty()) return *verdict.spec_path;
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
  // Lines are passed here, so the region object exists for the properties added below.
  Json out = physical_location(path, &region.lines);
  // The caller must have checked that base_lines is set; locations_of does so for each region.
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

// Gives at least one location for any finding. Line regions are used only under the verb "couple";
// any other verb, or a path without regions, gets the file as a whole.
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

// A code this build has no description of still gets its rule, said plainly.
RuleDescription rule_row(std::string_view code, Severity seen, std::string& unknown) {
  // The row holds views, not strings. For an unknown code its summary points into the caller's
  // `unknown` and its code into the argument, so both must outlive the row.
  if (auto known = describe_rule(code)) return *known;
  unknown = fmt::format("A finding brackwell reports under the code {}.", code);
  return {code, seen, unknown,
          "This build of brackwell-report has no description of the code; the result's message "
          "says what was found.",
          "See the finding's message, and docs/rules.md of the brackwell that raised it."};
}

// Walks the sorted map, so a rule's position here equals the index build_sarif_log computes from
// the same map. A change of order in one place would make results point at the wrong rule.
Json rules_json(const std::map<std::string, Severity>& codes, const SarifPlaces& places) {
  Json rules = Json::array();
  for (const auto& [code, severity] : codes) {
    std::string unknown;
    // A known code takes its default level from the rule table, whatever severity was seen; each
    // result still carries the level of its own finding.
    const RuleDescription row = rule_row(code, severity, unknown);
    const std::string help = rule_help_markdown(row);
    Json rule = {{"id", code},
                 {"shortDescription", {{"text", std::string(row.summary)}}},
                 {"fullDescription", {{"text", markdown_to_text(row.meaning)}}},
                 {"help", {{"text", markdown_to_text(help)}, {"markdown", help}}},
                 {"defaultConfiguration", {{"level", sarif_level(row.severity)}}}};
    if (places.rules_url) rule["helpUri"] = rule_help_uri(*places.rules_url, code);
    rules.push_back(std::move(rule));
  }
  return rules;
}

// The head lines a result lies on, in location order: none without a path
// or without regions (a deleted file has none).
std::vector<LineRange> result_lines(const ReadVerdict& verdict, const Violation& violation,
                                    const SarifPlaces& places) {
  std::vector<LineRange> out;
  // The same conditions under which locations_of uses regions, so the text that is fingerprinted
  // comes from the lines the result shows. Change both together.
  if (!violation.path || violation.path->empty() || verdict.verb != "couple") return out;
  auto regions = places.regions.find(*violation.path);
  if (regions == places.regions.end()) return out;
  for (const OwnedRegion& region : regions->second) out.push_back(region.lines);
  return out;
}

// The text of the given lines of `text`, joined by line feeds.
std::string text_of_lines(std::string_view text, const std::vector<LineRange>& ranges) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // A last line without a line feed gives npos, and substr then takes all that remains. A
    // closing line feed adds no empty line: "a\nb\n" is two lines.
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  std::string out;
  for (const LineRange& range : ranges) {
    for (uint64_t line = std::max<uint64_t>(range.first, 1);
         line <= range.second && line <= lines.size(); ++line) {
      if (!out.empty()) out += '\n';
      out += lines[line - 1];
    }
  }
  return out;
}

// A waived finding stays in the log with its level unchanged; the suppression alone tells that it
// was cleared.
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
  // Marks a location that place_without_path chose, not one the finding named.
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

// Works byte by byte, so a multi-byte character becomes several escapes. "a b/c" becomes "a%20b/c"
// and "/etc" becomes "%2Fetc".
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

// Each run becomes one space, also at the start and end, where nothing is trimmed. "a \t\nb"
// becomes "a b", yet "ab" stays distinct from it.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  bool in_run = false;
  for (char c : text) {
    const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (white) {
      if (!in_run) out += ' ';
      in_run = true;
    } else {
      out += c;
      in_run = false;
    }
  }
  return out;
}

// Line numbers and the message are left out, so a finding keeps its fingerprint when its code
// moves within the file, is re-indented or is reworded in the message. Owners are sorted in the
// function's own copy, so their order does not matter either.
std::string fingerprint_of(FingerprintInput input) {
  std::sort(input.owners.begin(), input.owners.end());
  std::string bytes;
  // The length prefix keeps neighbouring fields apart: "ab" then "c" is written "2:ab1:c", while
  // "a" then "bc" is "1:a2:bc".
  auto field = [&](std::string_view value) {
    bytes += fmt::format("{}:", value.size());
    bytes += value;
  };
  // The key is hashed as well as used as the property name, so changing it changes every
  // fingerprint.
  field(kFingerprintKey);
  field(input.rule);
  field(input.path);
  field(fmt::format("{}", input.owners.size()));
  for (const std::string& owner : input.owners) field(owner);
  field(collapse_white_space(input.text));
  return sha256_hex(bytes);
}

// One pass over the template: an inserted value is not searched again for placeholders, and
// unknown braces are copied as they stand.
std::string rule_help_uri(std::string_view url_template, std::string_view code) {
  const std::pair<std::string_view, std::string> values[] = {
      {"{rule}", path_to_uri(code)}, {"{anchor}", path_to_uri(rule_anchor(code))}};
  std::string out;
  for (size_t at = 0; at < url_template.size();) {
    bool filled = false;
    for (const auto& [name, value] : values) {
      if (url_template.substr(at, name.size()) == name) {
        out += value;
        at += name.size();
        filled = true;
        break;
      }
    }
    if (!filled) out += url_template[at++];
  }
  return out;
}

Json build_sarif_log(const ReadVerdict& verdict, const SarifPlaces& places) {
  std::vector<VerdictFinding> findings = verdict.findings;
  // Added before the codes are collected, so that it gets a rule and an index like any other
  // finding. Having neither path nor owners, it lies at the verdict's spec or else at
  // brackwell.toml.
  if (verdict.stale_detail) {
    findings.push_back({{std::string(kStaleRegistryRule),
                         Severity::Error,
                         "the committed registry is stale: " + *verdict.stale_detail,
                         std::nullopt,
                         {}},
                        std::nullopt});
  }
  std::map<std::string, Severity> codes;
  // emplace keeps the first severity seen for a code; later findings of that code do not change
  // it.
  for (const VerdictFinding& f : findings) codes.emplace(f.violation.code, f.violation.severity);
  std::map<std::string, size_t> rule_index;
  // The size is taken before the insertion, so the indices run 0, 1, 2 in code order.
  for (const auto& [code, severity] : codes) rule_index.emplace(code, rule_index.size());

  Json results = Json::array();
  // Per file, its results' fingerprints in the order of their first lines,
  // so that identical ones are told apart by where they come in the file.
  struct Fingerprinted {
    uint64_t first_line;
    size_t index;
    std::string hash;
  };
  std::map<std::string, std::vector<Fingerprinted>> by_file;
  for (const VerdictFinding& f : findings) {
    const Violation& v = f.violation;
    results.push_back(result_json(verdict, f, rule_index.at(v.code), places));
    // The same fallback as in locations_of, so findings are grouped under the file their result
    // names.
    const std::string path =
        v.path && !v.path->empty() ? *v.path : place_without_path(verdict, v, places);
    const std::vector<LineRange> lines = result_lines(verdict, v, places);
    auto text = places.head_texts.find(path);
    // Without lines or a head text the hash rests on rule, path and owners alone, and findings
    // that share these differ only by the number added below.
    const std::string concerned = lines.empty() || text == places.head_texts.end()
                                      ? std::string()
                                      : text_of_lines(text->second, lines);
    by_file[path].push_back({lines.empty() ? 0 : lines.front().first, results.size() - 1,
                             fingerprint_of({v.code, path, v.owners, concerned})});
  }
  for (auto& [path, entries] : by_file) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const Fingerprinted& a, const Fingerprinted& b) { return a.first_line < b.first_line; });
    std::map<std::string, size_t> seen;
    for (const Fingerprinted& e : entries) {
      results[e.index]["partialFingerprints"] = {
          {kFingerprintKey, fmt::format("{}:{}", e.hash, ++seen[e.hash])}};
    }
  }

  Json driver = {{"name", "brackwell"},
                 {"semanticVersion", kRunningVersion},
                 {"rules", rules_json(codes, places)}};
  // The results are moved into the run, so their fingerprints must be in place by now.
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
