#pragma once
// What `capabilities` answers: every runnable verb of the live command tree
// with its option names and `--json` schemas, the whole catalog, or one
// operation; and the text forms of those answers and of a pin check.

#include <span>
#include <string>
#include <vector>

#include "core/catalog/records.h"
#include "core/support/json_write.h"

namespace brackwell {

inline constexpr std::string_view kCapabilitiesSchemaVersion = "0.2.0";
inline constexpr std::string_view kOperationDocumentSchemaVersion = "1.0.0";

struct VerbSchema {
  std::string axis;
  std::string version;
};

struct VerbEntry {
  std::string path;
  std::vector<std::string> flags;
  std::vector<VerbSchema> json;
};

// The long names in order, without "help" and "repo".
std::vector<std::string> collect_verb_flags(std::span<const std::string> long_names);
// One listed command: its path (command words joined by single blanks) and
// the long names of its own arguments.
VerbEntry make_verb_entry(std::string path, std::span<const std::string> long_names);
// The schemas of a verb with `--json`; empty for a path the table lacks.
std::vector<VerbSchema> verb_schemas(std::string_view path);
void sort_verb_entries(std::vector<VerbEntry>& entries);

Json serialize_capabilities_document(const std::vector<VerbEntry>& verbs,
                                     const CapabilityCatalog& catalog);
Json serialize_operation_document(const CatalogOperation& operation);

// "brackwell 0.30.0", then one line per verb.
std::vector<std::string> capabilities_text_lines(const std::vector<VerbEntry>& verbs);
// Name, stability and effects, two blanks apart.
std::string operation_text_line(const CatalogOperation& operation);
std::string effects_text(const OperationEffects& effects);
std::vector<std::string> pin_report_text_lines(const PinCheckReport& report);

}  // namespace brackwell
