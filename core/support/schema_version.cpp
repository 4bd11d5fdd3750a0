/*
 * Parses both versions and compares their major numbers alone, telling a malformed document
 * version apart from an unsupported one.
 */
#include "core/support/schema_version.h"

#include <fmt/format.h>

#include "core/support/release_version.h"

namespace brackwell {

Result<void> check_schema_version(std::string_view family, std::string_view document_version,
                                  std::string_view build_version) {
  // The build's versions are constants that always parse.
  const ReleaseVersion build = parse_release_version(build_version).value_or(ReleaseVersion{});
  const auto document = parse_release_version(document_version);
  if (!document)
    return fail(CommandError::schema(
        fmt::format("{} schemaVersion '{}' is not semver", family, document_version)));
  // Older and newer majors are both refused: a build at 1.10.0 takes 1.99.0 but neither 0.9.0 nor
  // 2.0.0.
  if (document->major != build.major)
    return fail(CommandError::schema(
        fmt::format("{} schema MAJOR {} is unsupported (this build understands {}.x)", family,
                    document->major, build.major)));
  return {};
}

}  // namespace brackwell
