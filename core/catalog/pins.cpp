/*
 * Checks digests that a caller has pinned for named operations against a freshly built catalog.
 * parse_expect_values turns command-line texts into a pin map, check_catalog_pins validates the
 * map, builds the catalog and judges each pin, and has_non_current_entry reduces the report to a
 * yes or no. Bad input is a usage error, while a missing or changed operation is an ordinary
 * result in the report.
 */
#include "core/catalog/pins.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/catalog/catalog.h"

namespace brackwell {
namespace {

bool is_well_formed_digest(std::string_view digest) {
  constexpr std::string_view prefix = "sha256:";
  // The length must be 7 + 64 = 71, which also makes skipping the prefix below valid.
  if (digest.size() != prefix.size() + 64 || !digest.starts_with(prefix)) return false;
  // Uppercase digits are refused because digests are later compared byte for byte with lowercase
  // ones.
  return std::all_of(digest.begin() + prefix.size(), digest.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// Splits at the first equals sign and leaves the digest unchecked; check_catalog_pins tests its
// form. An empty list gives an empty map, which that function refuses.
Result<CatalogPins> parse_expect_values(std::span<const std::string> values) {
  CatalogPins pins;
  for (const std::string& value : values) {
    size_t eq = value.find('=');
    if (eq == std::string::npos) {
      return fail(CommandError::usage(
          fmt::format("`--expect {}`: expected `<operation>=sha256:<hex>`", value)));
    }
    if (eq == 0) {
      return fail(
          CommandError::usage(fmt::format("`--expect {}`: the operation name is empty", value)));
    }
    std::string name = value.substr(0, eq);
    // A repeat is an error even with the same digest; emplace alone would silently keep the first.
    if (pins.contains(name)) {
      return fail(CommandError::usage(fmt::format("`--expect`: `{}` is pinned twice", name)));
    }
    pins.emplace(std::move(name), value.substr(eq + 1));
  }
  return pins;
}

PinResult judge_catalog_pin(const std::string& name, const std::string& expected,
                            const std::map<std::string, const CatalogOperation*>& operations) {
  // Starts as missing with no observed digest, and stays so unless the name is found.
  PinResult result{name, "missing", expected, std::nullopt};
  if (auto found = operations.find(name); found != operations.end()) {
    result.observed = found->second->operation_digest;
    result.outcome = *result.observed == expected ? "current" : "changed";
  }
  return result;
}

Result<PinCheckReport> check_catalog_pins(const CatalogPins& pins) {
  if (pins.empty()) {
    return fail(CommandError::usage("no pin to verify: give at least one `<name>=sha256:<hex>`"));
  }
  // All pins are tested before the catalog is built, so one malformed digest yields an error and
  // no partial report.
  for (const auto& [name, digest] : pins) {
    if (!is_well_formed_digest(digest)) {
      return fail(CommandError::usage(
          fmt::format("pin for `{}` is not `sha256:` plus 64 lowercase hex digits", name)));
    }
  }
  auto catalog = build_capability_catalog();
  if (!catalog) return fail(std::move(catalog.error()));
  // Holds pointers into catalog->operations, so the catalog must stay alive and unchanged while
  // the pins are judged.
  std::map<std::string, const CatalogOperation*> by_name;
  for (const auto& op : catalog->operations) by_name.emplace(op.name, &op);

  PinCheckReport report;
  report.catalog_digest = catalog->catalog_digest;
  for (const auto& [name, digest] : pins) {
    report.results.push_back(judge_catalog_pin(name, digest, by_name));
  }
  return report;
}

bool has_non_current_entry(const PinCheckReport& report) {
  // Missing counts as well as changed; an empty report gives false.
  return std::any_of(report.results.begin(), report.results.end(),
                     [](const PinResult& r) { return r.outcome != "current"; });
}

}  // namespace brackwell
