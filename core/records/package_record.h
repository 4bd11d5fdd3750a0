#pragma once
// One discovered package as the codebase index keeps it. Unknown keys are
// skipped when read.

#include <optional>
#include <string>

#include "core/records/enums.h"
#include "core/support/json_value.h"
#include "core/support/record_reader.h"

namespace brackwell {

struct PackageRecord {
  std::string name;
  std::string path;  // the package directory, repository-relative
  PackageKind kind = PackageKind::RustLib;
  std::optional<std::string> version;
  std::optional<std::string> edition;  // Cargo packages only
  std::optional<std::string> spec_ref;
  bool operator==(const PackageRecord&) const = default;
};

ReadStatus read_value(ValueReader& r, PackageRecord& out);
Json serialize_package_record(const PackageRecord& package);

}  // namespace brackwell
