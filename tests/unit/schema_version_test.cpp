/*
 * Pins how release versions are read and compared, and which schema versions a build accepts. The
 * schema gate works on such a version's MAJOR number, so text that is no version and a MAJOR that
 * is not supported are refused with different messages.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/support/command_error.h"
#include "core/support/release_version.h"
#include "core/support/schema_version.h"

namespace brackwell {
namespace {

TEST(ReleaseVersion, StrictReading) {
  struct Case {
    std::string_view text;
    std::optional<ReleaseVersion> expected;
  };
  // Each number may carry one plus sign and leading zeros, but must fit 64 bits:
  // 18446744073709551615 reads, one more gives no version.
  const Case cases[] = {
      {"0.30.0", ReleaseVersion{0, 30, 0}},
      {"01.002.0003", ReleaseVersion{1, 2, 3}},
      {"+1.+2.+3", ReleaseVersion{1, 2, 3}},
      {"18446744073709551615.0.0", ReleaseVersion{UINT64_MAX, 0, 0}},
      {"18446744073709551616.0.0", {}},
      {"1.2", {}},
      {"1.2.3.4", {}},
      {"1.2.3.", {}},
      {"1..3", {}},
      {" 1.2.3", {}},
      {"1.2.3 ", {}},
      {"1.2.3-rc.1", {}},
      {"1.2.3+build", {}},
      {"-1.2.3", {}},
      {"+.2.3", {}},
      {"++1.2.3", {}},
      {"", {}},
      {"v1.2.3", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_release_version(c.text), c.expected) << c.text;
  // Numbers are compared as numbers; as text, "1.10.0" would sort before "1.9.9".
  EXPECT_LT(*parse_release_version("1.9.9"), *parse_release_version("1.10.0"));
}

TEST(SchemaVersion, GateOnTheMajorNumber) {
  for (std::string_view accepted : {"1.10.0", "1.0.0", "1.99.7", "01.10.0"})
    EXPECT_TRUE(check_schema_version(kRegistrySchema, accepted).has_value()) << accepted;

  auto message = [](std::string_view version) {
    auto result = check_schema_version("registry", version, "1.10.0");
    EXPECT_FALSE(result.has_value()) << version;
    // An accepted version has no error to read, so the helper stops here with an empty text.
    if (result) return std::string();
    EXPECT_EQ(result.error().kind(), ErrorKind::Schema);
    EXPECT_EQ(exit_code(result.error()), 4);
    return result.error().message();
  };
  EXPECT_EQ(message("2.0.0"),
            "registry schema MAJOR 2 is unsupported (this build understands 1.x)");
  EXPECT_EQ(message("0.9.0"),
            "registry schema MAJOR 0 is unsupported (this build understands 1.x)");
  // The twenty nines overflow 64 bits, so they count as malformed, not as an unsupported MAJOR.
  for (std::string_view bad :
       {"1.10", "1.10.0.1", "1.10.0-beta", "", "1..0", "v1.10.0", "99999999999999999999.0.0"})
    EXPECT_EQ(message(bad), fmt::format("registry schemaVersion '{}' is not semver", bad));

  auto index = check_schema_version(kIndexSchema, "2.0.0");
  ASSERT_FALSE(index.has_value());
  EXPECT_EQ(index.error().message(),
            "index schema MAJOR 2 is unsupported (this build understands 1.x)");
  // MAJOR 0 is refused for the registry above but accepted for this schema.
  EXPECT_TRUE(check_schema_version(kSpecAttestationSchema, "0.7.3").has_value());
}

}  // namespace
}  // namespace brackwell
