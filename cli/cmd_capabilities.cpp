/*
 * Answers three questions about the command line's capabilities: whether pinned catalog entries
 * are current, what one operation looks like, and what the whole program offers.
 * run_capabilities_command picks one and hands over to a helper that prints text or JSON. The pin
 * check can end with 1 as a finding; the two displays return 0 or an error.
 */
#include "cli/runners.h"
#include "cli/verb_paths.h"
#include "core/catalog/capabilities_document.h"
#include "core/catalog/catalog.h"
#include "core/catalog/pins.h"
#include "core/catalog/serialize.h"
#include "core/support/read_document.h"
#include "core/support/stdout.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

// An entry that is not current is a finding, not an error: the report is still printed in full and
// the result is 1. Errors are kept for pins that cannot be parsed or checked.
RunResult verify_pins(const CapabilitiesVerb::Verify& verify) {
  auto pins = parse_expect_values(verify.expect);
  if (!pins) return fail(std::move(pins.error()));
  auto report = check_catalog_pins(*pins);
  if (!report) return fail(std::move(report.error()));
  uint8_t code = has_non_current_entry(*report) ? 1 : 0;
  if (!verify.json) {
    // Settled before the lines are printed, so output cut short by its reader does not hide a
    // failed check.
    settle_exit_status(code);
    for (const auto& line : pin_report_text_lines(*report)) print_line("{}", line);
    return code;
  }
  auto printed =
      print_verdict(make_verdict("capabilities.verify", code, serialize_pin_check_report(*report)));
  if (!printed) return fail(std::move(printed.error()));
  return code;
}

// An unknown name comes back as the lookup's error, before anything is printed.
RunResult show_operation(const std::string& name, bool json) {
  auto op = find_catalog_operation(name);
  if (!op) return fail(std::move(op.error()));
  if (!json) {
    print_line("{}", operation_text_line(*op));
    return 0;
  }
  auto text = read_document_envelope(serialize_operation_document(*op), "schemaVersion");
  if (!text) return fail(std::move(text.error()));
  print_flush("{}", *text);
  return 0;
}

// The verb list is walked from the command tree itself, so a command added to the tree appears
// here without a second list to maintain.
RunResult show_document(const Command& tree, bool json) {
  std::vector<VerbEntry> verbs;
  for (const VerbPath& verb : walk_verb_paths(tree)) {
    verbs.push_back(make_verb_entry(verb.path, verb.long_names));
  }
  sort_verb_entries(verbs);
  // Built before the json test, so a catalog failure also ends the text form, although its lines
  // come from verbs alone.
  auto catalog = build_capability_catalog();
  if (!catalog) return fail(std::move(catalog.error()));
  if (!json) {
    for (const auto& line : capabilities_text_lines(verbs)) print_line("{}", line);
    return 0;
  }
  auto text =
      read_document_envelope(serialize_capabilities_document(verbs, *catalog), "schemaVersion");
  if (!text) return fail(std::move(text.error()));
  print_flush("{}", *text);
  return 0;
}

}  // namespace

RunResult run_capabilities_command(const Command& tree, bool json,
                                   const std::optional<std::string>& operation,
                                   const std::optional<CapabilitiesVerb::Verify>& verify) {
  // Refused up front, so the order of the tests below cannot quietly favour one request over the
  // other.
  if (operation && verify) {
    return fail(CommandError::usage(
        "`--operation` shows one record and `verify` checks pins; give one, not both"));
  }
  if (verify) return verify_pins(*verify);
  if (operation) return show_operation(*operation, json);
  return show_document(tree, json);
}

}  // namespace brackwell
