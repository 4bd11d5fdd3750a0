#pragma once
// A read verdict as a SARIF 2.1.0 log: one result per finding, each with
// a location, the waived ones carrying their waiver as a suppression.

#include <optional>
#include <string>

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
};

Json build_sarif_log(const ReadVerdict& verdict, const SarifPlaces& places);

// A repository-relative path as a relative URI reference: every byte but
// the unreserved ones and the '/' between segments percent-encoded.
std::string path_to_uri(std::string_view path);

}  // namespace brackwell::report
