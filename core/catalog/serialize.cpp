/*
 * Turns catalog records into JSON values, working from small leaf writers up to three public
 * functions. serialize_capability_catalog passes each operation to serialize_operation, which
 * calls the writers for its parts; the pin report takes its own short path through
 * pin_result_json. The writers keep no state, change no input and return fresh values. Key names
 * are part of what gets hashed, so a renamed key changes digests even when the data stays the
 * same.
 */
#include "core/catalog/serialize.h"

#include <optional>
#include <string>
#include <vector>

namespace brackwell {
namespace {

// Keeps unset and empty apart: no value gives null, while a set but empty string gives "". Both
// branches build a Json because the conditional operator needs one common type.
Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Order and duplicates pass through as they are, so any sorting must happen before the record gets
// here.
Json texts(const std::vector<std::string>& values) {
  Json array = Json::array();
  for (const auto& value : values) array.push_back(value);
  return array;
}

template <class T, class Writer>
Json list(const std::vector<T>& values, Writer write) {
  Json array = Json::array();
  for (const auto& value : values) array.push_back(write(value));
  return array;
}

Json flag_json(const CatalogFlag& flag) {
  // A braced list of pairs that start with text becomes an object, here with six keys. An unset
  // value_name still writes "valueName" as null, so a plain switch such as --json has the same
  // keys as a flag that takes a value.
  return {{"name", flag.name},
          {"positional", flag.positional},
          {"valueName", optional_text(flag.value_name)},
          {"required", flag.required},
          {"repeatable", flag.repeatable},
          {"conflictsWith", texts(flag.conflicts_with)}};
}

Json cli_json(const OperationCli& cli) {
  return {{"argv", texts(cli.argv)}, {"flags", list(cli.flags, flag_json)}, {"output", cli.output}};
}

Json facade_json(const OperationFacade& facade) {
  return {{"function", facade.function},
          {"selector", optional_text(facade.selector)},
          {"readsRepository", facade.reads_repository}};
}

Json request_json(const OperationRequest& request) {
  return {{"kind", request.kind}, {"schema", optional_text(request.schema)}};
}

Json output_schema_json(const OutputSchema& schema) {
  return {{"when", optional_text(schema.when)},
          {"axis", schema.axis},
          {"version", schema.version},
          {"document", schema.document},
          {"schema", optional_text(schema.schema)}};
}

Json effects_json(const OperationEffects& effects) {
  return {{"reads", texts(effects.reads)},
          {"writes", texts(effects.writes)},
          {"executes", texts(effects.executes)},
          {"network", effects.network},
          {"environment", texts(effects.environment)},
          {"authority", texts(effects.authority)}};
}

// Writes five keys where effects_json writes six: FlagEffects has no network member, so no
// "network" key appears, not even as null.
Json flag_effects_json(const FlagEffects& effects) {
  return {{"reads", texts(effects.reads)},
          {"writes", texts(effects.writes)},
          {"executes", texts(effects.executes)},
          {"environment", texts(effects.environment)},
          {"authority", texts(effects.authority)}};
}

Json conditional_effects_json(const ConditionalEffects& entry) {
  return {{"flag", entry.flag}, {"effects", flag_effects_json(entry.effects)}};
}

Json exit_codes_json(const std::vector<uint8_t>& codes) {
  Json array = Json::array();
  // uint8_t is a character type on common platforms; the cast makes each code a plain number, so
  // codes 1 and 4 come out as [1,4].
  for (uint8_t code : codes) array.push_back(static_cast<unsigned>(code));
  return array;
}

Json precondition_json(const OperationPrecondition& precondition) {
  return {{"name", precondition.name}, {"exitCodes", exit_codes_json(precondition.exit_codes)}};
}

Json outcome_json(const OperationOutcome& outcome) {
  return {{"exitCode", static_cast<unsigned>(outcome.exit_code)},
          {"outcome", outcome.outcome},
          {"kinds", texts(outcome.kinds)}};
}

Json limit_json(const BudgetLimit& limit) {
  return {{"default", limit.default_value}, {"min", limit.min}, {"max", limit.max}};
}

Json budget_json(const OperationBudget& budget) {
  return {{"maxBytes", limit_json(budget.max_bytes)}, {"maxItems", limit_json(budget.max_items)}};
}

Json deprecation_json(const OperationDeprecation& deprecation) {
  return {{"since", deprecation.since},
          {"replacement", optional_text(deprecation.replacement)},
          {"note", deprecation.note}};
}

Json example_json(const CatalogExample& example) {
  return {{"id", example.id},
          {"fixture", optional_text(example.fixture)},
          {"argv", texts(example.argv)},
          {"stdin", optional_text(example.stdin_text)},
          {"exitCode", static_cast<unsigned>(example.exit_code)},
          {"stdoutIncludes", texts(example.stdout_includes)}};
}

Json discovery_json(const CatalogDiscovery& discovery) {
  const auto& refs = discovery.interface_references;
  // The double braces around the lone "verifiedBy" pair make it an object with one key; with
  // single braces the two strings would read as an array.
  return {{"interfaceReferences",
           {{"declaredBy", refs.declared_by},
            {"member", refs.member},
            {"pinSources", texts(refs.pin_sources)},
            {"verifiedBy", refs.verified_by}}},
          {"capabilities", {{"verifiedBy", discovery.capabilities.verified_by}}}};
}

Json pin_result_json(const PinResult& result) {
  return {{"name", result.name},
          {"outcome", result.outcome},
          {"expected", result.expected},
          {"observed", optional_text(result.observed)}};
}

}  // namespace

Json serialize_operation(const CatalogOperation& op) {
  Json value = Json::object();
  value["name"] = op.name;
  value["summary"] = op.summary;
  value["governedBy"] = texts(op.governed_by);
  // The dereference runs only when cli is set; an operation without a command line still gets the
  // key, with null. budget and deprecation follow the same pattern below.
  value["cli"] = op.cli ? cli_json(*op.cli) : Json(nullptr);
  value["facade"] = list(op.facade, facade_json);
  value["request"] = request_json(op.request);
  value["response"] = list(op.response, output_schema_json);
  value["effects"] = effects_json(op.effects);
  value["effectsWhen"] = list(op.effects_when, conditional_effects_json);
  value["preconditions"] = list(op.preconditions, precondition_json);
  value["outcomes"] = list(op.outcomes, outcome_json);
  value["budget"] = op.budget ? budget_json(*op.budget) : Json(nullptr);
  value["pagination"] = op.pagination;
  value["stability"] = op.stability;
  value["since"] = optional_text(op.since);
  value["deprecation"] = op.deprecation ? deprecation_json(*op.deprecation) : Json(nullptr);
  value["examples"] = list(op.examples, example_json);
  // Written even while still empty, so JSON taken before the digest is filled in differs from JSON
  // taken after.
  value["operationDigest"] = op.operation_digest;
  return value;
}

Json serialize_capability_catalog(const CapabilityCatalog& catalog) {
  // Made an object up front so that an empty map gives {}; the map hands over its axes in bytewise
  // name order.
  Json compatibility = Json::object();
  for (const auto& [axis, version] : catalog.compatibility) compatibility[axis] = version;
  Json value = Json::object();
  value["schemaVersion"] = catalog.schema_version;
  value["tool"] = catalog.tool;
  value["toolVersion"] = catalog.tool_version;
  value["compatibility"] = std::move(compatibility);
  value["discovery"] = discovery_json(catalog.discovery);
  // Each entry carries its own operationDigest, so one changed operation also changes the text of
  // the whole catalog.
  value["operations"] = list(catalog.operations, serialize_operation);
  value["catalogDigest"] = catalog.catalog_digest;
  return value;
}

Json serialize_pin_check_report(const PinCheckReport& report) {
  return {{"catalogDigest", report.catalog_digest},
          {"results", list(report.results, pin_result_json)}};
}

}  // namespace brackwell
