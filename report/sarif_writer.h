#pragma once
// A read verdict as a SARIF 2.1.0 log: one result per finding, each with
// a location, the waived ones carrying their waiver as a suppression.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/report/couple_regions.h"
#include "core/report/verdict_reader.h"
#include "core/support/json_value.h"

namespace brackwell::report {

struct SarifPlaces {
  // The changed lines each couple violation's owners hold, when recomputed.
  OwnedRegions regions;
  // The repository's specs directory, where a finding without a path but
  // with an owner lies (at the owner's spec.md); unknown: at brackwell.toml.
  std::optional<std::string> specs_dir;
  // The head revision's text of each file a region lies in: the lines a
  // result's fingerprint is taken over.
  std::map<std::string, std::string> head_texts;
  // Each rule's `helpUri`: the --rules-url template, already checked.
  std::optional<std::string> rules_url;
};

Json build_sarif_log(const ReadVerdict& verdict, const SarifPlaces& places);

inline constexpr std::string_view kFingerprintKey = "brackwellFingerprint/v1";

// What a result's fingerprint is taken over.
struct FingerprintInput {
  std::string_view rule;
  std::string_view path;
  std::vector<std::string> owners;  // sorted here
  std::string_view text;            // the lines concerned, as they are
};

// The hex SHA-256 of the fields, each as its length in bytes, ':' and its
// bytes, in the order key, rule, path, the owners' count, each owner, and
// the text with every run of white space made one space.
std::string fingerprint_of(FingerprintInput input);

// The text with each run of ASCII white space (line ends included) made one space.
std::string collapse_white_space(std::string_view text);

// The rules URL template's placeholders: {rule} is the code, {anchor} its
// heading's anchor in docs/rules.md.
std::string rule_help_uri(std::string_view url_template, std::string_view code);

// A repository-relative path as a relative URI reference: every byte but
// the unreserved ones and the '/' between segments percent-encoded.
std::string path_to_uri(std::string_view path);

}  // namespace brackwell::report
