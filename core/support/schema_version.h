#pragma once
// The gate on the version member of a document that is read back: the same
// major version as this build writes for its family, or a schema error.

#include <string_view>

#include "core/support/command_error.h"

namespace brackwell {

struct SchemaFamily {
  std::string_view name;     // as the messages say it
  std::string_view version;  // what this build writes
};

inline constexpr SchemaFamily kRegistrySchema{"registry", "1.10.0"};
inline constexpr SchemaFamily kIndexSchema{"index", "1.2.0"};
inline constexpr SchemaFamily kAttestationSchema{"attestation", "0.1.0"};
inline constexpr SchemaFamily kSpecAttestationSchema{"spec attestation", "0.1.0"};
inline constexpr SchemaFamily kSnapshotSchema{"snapshot", "0.1.0"};

// Minor and patch are not compared in either direction.
Result<void> check_schema_version(std::string_view family, std::string_view document_version,
                                  std::string_view build_version);
inline Result<void> check_schema_version(const SchemaFamily& family,
                                         std::string_view document_version) {
  return check_schema_version(family.name, document_version, family.version);
}

}  // namespace brackwell
