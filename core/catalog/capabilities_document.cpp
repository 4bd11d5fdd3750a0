/*
 * Builds the answers about the tool's own commands, as JSON documents and as text lines. A
 * command's option names are reduced to a VerbEntry, which takes its schemas from a fixed table if
 * the command has a `json` option. The caller collects the entries, puts them in order with
 * sort_verb_entries and hands them to the document or text functions, which keep the order they
 * receive. The remaining functions format a single operation or the results of a pin check and
 * need no entries.
 */
#include "core/catalog/capabilities_document.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/catalog/operation_tables.h"
#include "core/catalog/serialize.h"
#include "core/config/config.h"

namespace brackwell {
namespace {

// The views point at string literals, which live as long as the program, so rows can be
// compile-time constants. verb_schemas copies them into owning strings before they leave this
// source.
struct VerbSchemaRow {
  std::string_view path;
  catalog_tables::List<std::pair<std::string_view, std::string_view>, 4> schemas;
};

// The `--json` schemas of each verb, in the order they are listed.
constexpr VerbSchemaRow kVerbSchemas[] = {
    {"attest", {{"verdict", "1.1.0"}}},
    {"capabilities", {{"capabilities", "0.2.0"}}},
    {"capabilities verify", {{"verdict", "1.1.0"}}},
    {"check", {{"verdict", "1.1.0"}}},
    {"compile", {{"verdict", "1.1.0"}}},
    {"config show", {{"config", "0.1.0"}}},
    {"content select", {{"read", "0.11.0"}}},
    {"context packet", {{"context-packet", "1.0.0"}}},
    {"couple", {{"verdict", "1.1.0"}}},
    {"delta", {{"verdict", "1.1.0"}, {"delta", "0.2.0"}}},
    {"index check", {{"verdict", "1.1.0"}}},
    {"index coverage", {{"read", "0.11.0"}}},
    {"index diagnostics", {{"read", "0.11.0"}}},
    {"index orphans", {{"read", "0.11.0"}}},
    {"index owner", {{"read", "0.11.0"}}},
    {"interface verify", {{"read", "0.11.0"}}},
    {"lint", {{"verdict", "1.1.0"}}},
    {"registry closure", {{"read", "0.11.0"}}},
    {"registry impacts", {{"read", "0.11.0"}}},
    {"registry list", {{"read", "0.11.0"}}},
    {"registry moves", {{"read", "0.11.0"}}},
    {"registry obligation", {{"read", "0.11.0"}}},
    {"registry plan", {{"read", "0.11.0"}}},
    {"registry relationships", {{"read", "0.11.0"}}},
    {"registry show", {{"read", "0.11.0"}}},
    {"registry status-report", {{"read", "0.11.0"}}},
    {"registry traceability", {{"read", "0.11.0"}, {"traceability", "1.0.0"}}},
    {"scope compare", {{"read", "0.11.0"}}},
    {"scope evaluate", {{"read", "0.11.0"}}},
    {"verify", {{"verdict", "1.1.0"}}},
    {"verify-attestation", {{"verdict", "1.1.0"}}},
};

// fmt::join only refers to the words, so it is formatted into an owned string at once and no view
// escapes.
std::string join(const std::vector<std::string>& words, std::string_view separator) {
  return fmt::format("{}", fmt::join(words, separator));
}

}  // namespace

// Duplicates and order are left as they come; make_verb_entry deals with both.
std::vector<std::string> collect_verb_flags(std::span<const std::string> long_names) {
  std::vector<std::string> flags;
  for (const auto& name : long_names) {
    if (name != "help" && name != "repo") flags.push_back(name);
  }
  return flags;
}

// The path must match a row exactly, so "registry" does not pick up "registry list". The result
// keeps the row's order: "delta" gives verdict 1.1.0, then delta 0.2.0.
std::vector<VerbSchema> verb_schemas(std::string_view path) {
  std::vector<VerbSchema> schemas;
  for (const auto& row : kVerbSchemas) {
    // The scan goes on after a match, so a second row with the same path would add its schemas to
    // the first instead of being ignored.
    if (row.path != path) continue;
    for (const auto& [axis, version] : row.schemas) {
      schemas.push_back({std::string(axis), std::string(version)});
    }
  }
  return schemas;
}

// A command given as repo, json, all, json ends up with the flags all, json. A `json` option whose
// path has no table row leaves the schema list empty, and so does a table row for a command
// without that option.
VerbEntry make_verb_entry(std::string path, std::span<const std::string> long_names) {
  VerbEntry entry;
  entry.flags = collect_verb_flags(long_names);
  // Sorting has to come first: std::unique only drops neighbouring duplicates, and the binary
  // search for "json" needs sorted input.
  std::sort(entry.flags.begin(), entry.flags.end());
  entry.flags.erase(std::unique(entry.flags.begin(), entry.flags.end()), entry.flags.end());
  if (std::binary_search(entry.flags.begin(), entry.flags.end(), "json")) {
    entry.json = verb_schemas(path);
  }
  // The path is moved last because the schema lookup above still reads it.
  entry.path = std::move(path);
  return entry;
}

// Compares whole paths byte by byte, so a command comes before its own subcommands:
// "capabilities", then "capabilities verify". A blank also sorts before a hyphen. Entries with
// equal paths keep their relative order.
void sort_verb_entries(std::vector<VerbEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const VerbEntry& a, const VerbEntry& b) { return a.path < b.path; });
}

Json serialize_capabilities_document(const std::vector<VerbEntry>& verbs,
                                     const CapabilityCatalog& catalog) {
  Json entries = Json::array();
  for (const auto& verb : verbs) {
    // Both lists start as explicit arrays, so a verb with no flags or schemas still has both keys,
    // each with an empty list. Readers can tell "no JSON output listed" by the empty `json` array.
    Json schemas = Json::array();
    for (const auto& schema : verb.json) {
      schemas.push_back({{"axis", schema.axis}, {"version", schema.version}});
    }
    Json flags = Json::array();
    for (const auto& flag : verb.flags) flags.push_back(flag);
    entries.push_back(
        {{"path", verb.path}, {"flags", std::move(flags)}, {"json", std::move(schemas)}});
  }
  Json document = Json::object();
  document["schemaVersion"] = kCapabilitiesSchemaVersion;
  document["version"] = kRunningVersion;
  document["verbs"] = std::move(entries);
  document["catalog"] = serialize_capability_catalog(catalog);
  return document;
}

// The operation sits under its own key beside the schema version. That version is a separate
// constant from the one for the whole document, so the two formats can change independently.
Json serialize_operation_document(const CatalogOperation& operation) {
  Json document = Json::object();
  document["schemaVersion"] = kOperationDocumentSchemaVersion;
  document["operation"] = serialize_operation(operation);
  return document;
}

std::vector<std::string> capabilities_text_lines(const std::vector<VerbEntry>& verbs) {
  std::vector<std::string> lines{fmt::format("brackwell {}", kRunningVersion)};
  for (const auto& verb : verbs) {
    // A verb without schemas is printed as its bare path. Others get a suffix, for example `delta
    // (--json: verdict 1.1.0, delta 0.2.0)`.
    if (verb.json.empty()) {
      lines.push_back(verb.path);
      continue;
    }
    std::vector<std::string> schemas;
    for (const auto& schema : verb.json) {
      schemas.push_back(fmt::format("{} {}", schema.axis, schema.version));
    }
    lines.push_back(fmt::format("{}  (--json: {})", verb.path, join(schemas, ", ")));
  }
  return lines;
}

// Empty lists are left out, while the network part is added unconditionally, so the text is never
// empty. With two reads a and b and nothing else listed, it starts `reads=a,b` and ends with the
// network value.
std::string effects_text(const OperationEffects& effects) {
  std::vector<std::string> parts;
  // Pointers avoid copying the lists; they refer to `effects`, which outlives the loop. The row
  // order is the order of the printed parts.
  const std::pair<std::string_view, const std::vector<std::string>*> lists[] = {
      {"reads", &effects.reads},         {"writes", &effects.writes},
      {"executes", &effects.executes},   {"env", &effects.environment},
      {"authority", &effects.authority},
  };
  for (const auto& [label, list] : lists) {
    if (!list->empty()) parts.push_back(fmt::format("{}={}", label, join(*list, ",")));
  }
  parts.push_back(fmt::format("network={}", effects.network));
  return join(parts, " ");
}

std::string operation_text_line(const CatalogOperation& operation) {
  return fmt::format("{}  {}  {}", operation.name, operation.stability,
                     effects_text(operation.effects));
}

// One line per result, in report order.
std::vector<std::string> pin_report_text_lines(const PinCheckReport& report) {
  std::vector<std::string> lines;
  for (const auto& result : report.results) {
    // The observed value is tested as well because it is dereferenced below. A changed result
    // without one falls back to the short form of name and outcome.
    if (result.outcome == "changed" && result.observed) {
      lines.push_back(fmt::format("{}: changed (pinned {}, observed {})", result.name,
                                  result.expected, *result.observed));
    } else {
      lines.push_back(fmt::format("{}: {}", result.name, result.outcome));
    }
  }
  return lines;
}

}  // namespace brackwell
