/*
 * Describes operations as plain nested values that hold no logic and check nothing. A
 * CapabilityCatalog owns its operations, and an operation owns its command line, effects, outcomes
 * and examples, so copying the top record copies the whole tree. An unset std::optional means the
 * value is absent, which the JSON form keeps apart from empty text. PinResult and PinCheckReport
 * stand outside that tree and carry the answer of a pin check.
 */
#pragma once
// The capability catalog as data. Every member here reaches a digest that
// consumers pin, so the shapes are fixed: see serialize.h for the JSON form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brackwell {

struct CatalogFlag {
  std::string name;
  bool positional = false;
  std::optional<std::string> value_name;
  bool required = false;
  bool repeatable = false;
  std::vector<std::string> conflicts_with;
};

struct OperationCli {
  std::vector<std::string> argv;
  std::vector<CatalogFlag> flags;
  std::string output;
};

struct OperationFacade {
  std::string function;
  std::optional<std::string> selector;
  bool reads_repository = false;
};

struct OperationRequest {
  // Covers operations driven by command-line arguments; the nine named in the "request" row of
  // kDirectMembers are given "document" there.
  std::string kind = "argv";
  std::optional<std::string> schema;
};

struct OutputSchema {
  std::optional<std::string> when;
  std::string axis;
  std::string version;
  std::string document;
  std::optional<std::string> schema;
};

struct OperationEffects {
  std::vector<std::string> reads;
  std::vector<std::string> writes;
  std::vector<std::string> executes;
  // An operation starts out with no network use and has to be given another value, as "verify" is
  // with "delegated".
  std::string network = "none";
  std::vector<std::string> environment;
  std::vector<std::string> authority;
};

// The effects one flag adds; deliberately without a network member.
struct FlagEffects {
  std::vector<std::string> reads;
  std::vector<std::string> writes;
  std::vector<std::string> executes;
  std::vector<std::string> environment;
  std::vector<std::string> authority;
};

struct ConditionalEffects {
  std::string flag;
  FlagEffects effects;
};

struct OperationPrecondition {
  std::string name;
  // One precondition can map to several codes: the refs-resolvable row for "couple" lists 1 and 4.
  std::vector<uint8_t> exit_codes;
};

struct OperationOutcome {
  uint8_t exit_code = 0;
  std::string outcome;
  std::vector<std::string> kinds;
};

// Nothing here holds default_value between min and max, so whoever fills a limit must keep that
// order.
struct BudgetLimit {
  uint64_t default_value = 0;
  uint64_t min = 0;
  uint64_t max = 0;
};

struct OperationBudget {
  BudgetLimit max_bytes;
  BudgetLimit max_items;
};

struct OperationDeprecation {
  std::string since;
  std::optional<std::string> replacement;
  std::string note;
};

struct CatalogExample {
  std::string id;
  std::optional<std::string> fixture;
  std::vector<std::string> argv;
  std::optional<std::string> stdin_text;
  uint8_t exit_code = 0;
  std::vector<std::string> stdout_includes;
};

struct CatalogOperation {
  std::string name;
  std::string summary;
  std::vector<std::string> governed_by;
  std::optional<OperationCli> cli;
  std::vector<OperationFacade> facade;
  OperationRequest request;
  std::vector<OutputSchema> response;
  OperationEffects effects;
  std::vector<ConditionalEffects> effects_when;
  std::vector<OperationPrecondition> preconditions;
  std::vector<OperationOutcome> outcomes;
  // Unset means no declared limits; a default OperationBudget would claim limits of zero instead.
  std::optional<OperationBudget> budget;
  std::string pagination = "none";
  std::string stability = "stable";
  std::optional<std::string> since;
  std::optional<OperationDeprecation> deprecation;
  std::vector<CatalogExample> examples;
  // Part of the serialized operation, so code that hashes that JSON has to settle this member
  // first: a digest cannot cover its own value.
  std::string operation_digest;
};

struct InterfaceReferenceDiscovery {
  std::string declared_by;
  std::string member;
  std::vector<std::string> pin_sources;
  std::string verified_by;
};

struct CapabilitiesDiscovery {
  std::string verified_by;
};

struct CatalogDiscovery {
  InterfaceReferenceDiscovery interface_references;
  CapabilitiesDiscovery capabilities;
};

struct CapabilityCatalog {
  std::string schema_version;
  std::string tool;
  std::string tool_version;
  std::map<std::string, std::string> compatibility;
  CatalogDiscovery discovery;
  std::vector<CatalogOperation> operations;
  std::string catalog_digest;
};

struct PinResult {
  std::string name;
  std::string outcome;  // "current", "changed" or "missing"
  std::string expected;
  std::optional<std::string> observed;
};

struct PinCheckReport {
  std::string catalog_digest;
  std::vector<PinResult> results;
};

}  // namespace brackwell
