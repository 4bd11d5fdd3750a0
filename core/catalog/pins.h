#pragma once
// Pins of operation digests, as `capabilities verify` takes them, judged
// against this build's catalog.

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/catalog/records.h"
#include "core/support/command_error.h"

namespace brackwell {

// Operation name to pinned digest text, in bytewise name order.
using CatalogPins = std::map<std::string, std::string>;

// Splits each `--expect` value at its first "="; refuses a value without
// one, an empty name and a name pinned twice. The pin's form is not checked.
Result<CatalogPins> parse_expect_values(std::span<const std::string> values);

// Usage error for no pin or a malformed digest; else the builder's error or
// the report, results in name order.
Result<PinCheckReport> check_catalog_pins(const CatalogPins& pins);

PinResult judge_catalog_pin(const std::string& name, const std::string& expected,
                            const std::map<std::string, const CatalogOperation*>& operations);

bool has_non_current_entry(const PinCheckReport& report);

}  // namespace brackwell
