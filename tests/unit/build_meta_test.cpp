/*
 * Turns time points into `builtAt` text and renders that text, a compiler id and a version as
 * JSON, comparing whole strings so that spacing and member order count too.
 */
#include <gtest/gtest.h>

#include "core/compile/build_meta.h"

namespace brackwell {
namespace {

using namespace std::chrono;

// Counts the nanoseconds from UTC midnight of the date. The cast truncates to the clock's own
// tick, so the 7 ns case needs a clock that counts nanoseconds.
system_clock::time_point at(int y, unsigned m, unsigned d, long long nanos_of_day) {
  return system_clock::time_point(duration_cast<system_clock::duration>(
      sys_days{year{y} / month{m} / day{d}}.time_since_epoch() + nanoseconds{nanos_of_day}));
}

TEST(BuildMetaTest, BuiltAtKeepsTheSubSecondPartOnlyWhenNotZero) {
  const long long second = 1'000'000'000;
  struct Case {
    system_clock::time_point time;
    std::string text;
  };
  // 120'000'000 ns is .120000000 and prints as .12, while 7 ns needs all nine digits. The year
  // 1700 gives a negative count since 1970.
  const Case cases[] = {
      {at(2026, 12, 15, 0), "2026-12-15T00:00:00Z"},
      {at(2026, 1, 2, (3 * 3600 + 4 * 60 + 5) * second), "2026-01-02T03:04:05Z"},
      {at(2026, 1, 2, 5 * second + 120'000'000), "2026-01-02T00:00:05.12Z"},
      {at(2026, 1, 2, 5 * second + 7), "2026-01-02T00:00:05.000000007Z"},
      {at(1700, 1, 2, 0), "1700-01-02T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_built_at(c.time), c.text);
}

TEST(BuildMetaTest, MembersInDeclaredOrderNotSorted) {
  auto bytes = render_build_meta("2026-12-15T08:00:00Z", "acme \"x\"", "0.30.0");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes,
            "{\n"
            "  \"schemaVersion\": \"0.1.0\",\n"
            "  \"builtAt\": \"2026-12-15T08:00:00Z\",\n"
            "  \"compilerId\": \"acme \\\"x\\\"\",\n"
            "  \"compilerVersion\": \"0.30.0\"\n"
            "}\n");
}

TEST(BuildMetaTest, TextThatIsNotUtf8IsAnInternalError) {
  // The byte 0xff occurs nowhere in valid UTF-8.
  auto bytes = render_build_meta("unknown", "bad\xff", "0.30.0");
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().kind(), ErrorKind::Internal);
}

}  // namespace
}  // namespace brackwell
