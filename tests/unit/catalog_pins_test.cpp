/*
 * Reads operation digest pins from command line values and judges them against the built catalog.
 * Parsing only splits name from value; the form of the digest is checked later, before any pin is
 * judged. Malformed input is a usage error, whereas a digest that differs or an operation that
 * does not exist is an ordinary result in the report.
 */
#include <gtest/gtest.h>

#include "core/catalog/catalog.h"
#include "core/catalog/pins.h"

namespace brackwell {
namespace {

// Well formed, so it passes the form check, yet it matches no digest used here and leads to
// "changed".
const std::string kZeros = "sha256:" + std::string(64, '0');

TEST(CatalogPins, ExpectValuesAreSplitAtTheFirstEquals) {
  struct Case {
    std::vector<std::string> values;
    std::optional<std::string> error;  // the usage text, when refused
  };
  // Values such as b=c are accepted at this stage although they are no digests. In the last case
  // both "bad" and "=y" are wrong, and the error names the one given first.
  const Case cases[] = {
      {{"a=b=c"}, std::nullopt},
      {{"b=x", "a=y"}, std::nullopt},
      {{"capabilities"}, "`--expect capabilities`: expected `<operation>=sha256:<hex>`"},
      {{"=sha256:00"}, "`--expect =sha256:00`: the operation name is empty"},
      {{"a=x", "a=x"}, "`--expect`: `a` is pinned twice"},
      {{"ok=x", "bad", "=y"}, "`--expect bad`: expected `<operation>=sha256:<hex>`"},
  };
  for (const Case& c : cases) {
    auto pins = parse_expect_values(c.values);
    if (c.error) {
      ASSERT_FALSE(pins) << *c.error;
      EXPECT_EQ(pins.error().kind(), ErrorKind::Usage);
      EXPECT_EQ(pins.error().message(), *c.error);
    } else {
      EXPECT_TRUE(pins) << c.values.front();
    }
  }
  // Spaces around a name are kept, so " x " and "x" would be different pins.
  auto split = parse_expect_values(std::vector<std::string>{"a=b=c", " x =y"});
  ASSERT_TRUE(split);
  EXPECT_EQ(split->at("a"), "b=c");
  EXPECT_EQ(split->at(" x "), "y");
}

TEST(CatalogPins, MalformedDigestsAreRefusedBeforeAnyJudgement) {
  // One digit too few, one too many, uppercase hex, another algorithm, no prefix, and nothing at
  // all.
  const std::string cases[] = {
      "sha256:" + std::string(63, '0'),
      "sha256:" + std::string(65, '0'),
      "sha256:" + std::string(64, 'A'),
      "sha512:" + std::string(64, '0'),
      std::string(64, '0'),
      "",
  };
  for (const auto& digest : cases) {
    auto report = check_catalog_pins({{"compile", digest}});
    ASSERT_FALSE(report) << digest;
    EXPECT_EQ(report.error().kind(), ErrorKind::Usage);
    EXPECT_EQ(report.error().message(),
              "pin for `compile` is not `sha256:` plus 64 lowercase hex digits");
  }
  // The first bad pin by name is reported, alpha here, although zeta is written first; the
  // well-formed check pin does not save the call.
  auto first = check_catalog_pins({{"zeta", "bad"}, {"alpha", "worse"}, {"check", kZeros}});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message(),
            "pin for `alpha` is not `sha256:` plus 64 lowercase hex digits");

  auto none = check_catalog_pins({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind(), ErrorKind::Usage);
  EXPECT_EQ(none.error().message(), "no pin to verify: give at least one `<name>=sha256:<hex>`");
}

TEST(CatalogPins, JudgesCurrentChangedAndMissingInNameOrder) {
  auto catalog = build_capability_catalog();
  ASSERT_TRUE(catalog);
  auto compile = find_catalog_operation("compile");
  ASSERT_TRUE(compile);

  auto current = check_catalog_pins({{"compile", compile->operation_digest}});
  ASSERT_TRUE(current);
  ASSERT_EQ(current->results.size(), 1u);
  EXPECT_EQ(current->results[0].outcome, "current");
  EXPECT_FALSE(has_non_current_entry(*current));
  EXPECT_EQ(current->catalog_digest, catalog->catalog_digest);

  // The pin for check carries the digest of compile, which exists in the catalog but belongs to
  // another operation, so it counts as changed.
  auto report = check_catalog_pins(
      {{"no.such-operation", kZeros}, {"compile", kZeros}, {"check", compile->operation_digest}});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->results.size(), 3u);
  EXPECT_EQ(report->results[0].name, "check");
  EXPECT_EQ(report->results[0].outcome, "changed");
  EXPECT_EQ(report->results[1].name, "compile");
  EXPECT_EQ(report->results[1].outcome, "changed");
  EXPECT_EQ(report->results[1].expected, kZeros);
  EXPECT_EQ(report->results[1].observed, compile->operation_digest);
  EXPECT_EQ(report->results[2].outcome, "missing");
  // An unknown operation has no digest to observe, so the member stays empty instead of holding an
  // empty string.
  EXPECT_FALSE(report->results[2].observed);
  EXPECT_TRUE(has_non_current_entry(*report));
}

}  // namespace
}  // namespace brackwell
