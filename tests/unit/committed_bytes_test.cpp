/*
 * Checks the comparison of committed bytes with expected bytes, on whole strings and fed in
 * pieces. The comparison pulls committed pieces from a callback, where an empty piece means the
 * end. The caller pushes expected pieces through expect and finally asks ends whether anything
 * committed is left. Under the lenient rule a CR directly before an LF on the committed side is
 * dropped.
 */
#include "core/support/committed_bytes.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brackwell {
namespace {

// Compares committed, read `committed_piece` bytes at a time, with expected,
// given `expected_piece` bytes at a time.
bool compared_in_pieces(LineEnds rule, std::string_view committed, std::string_view expected,
                        size_t committed_piece, size_t expected_piece) {
  // This grows by the size of the piece handed out, so it stops at the end of committed, where
  // substr gives the empty piece; a position past the end would throw.
  size_t at = 0;
  CommittedComparison compared(rule, [&]() -> Result<std::string_view> {
    std::string_view piece = committed.substr(at, committed_piece);
    at += piece.size();
    return piece;
  });
  for (size_t e = 0; e < expected.size(); e += expected_piece) {
    auto going = compared.expect(expected.substr(e, expected_piece));
    if (!going.has_value()) ADD_FAILURE() << "reading whole bytes failed";
    if (!going.value_or(false)) return false;
  }
  // Matching the whole of expected is not enough. A committed "\n" against an empty expected text
  // never enters the loop, and this call is what finds the extra byte.
  auto ends = compared.ends();
  return ends.has_value() && *ends;
}

TEST(CommittedBytesTest, WholeAndInPiecesGiveTheRulesAnswer) {
  struct Case {
    std::string committed;
    std::string expected;
    bool exact;
    bool crlf_as_lf;
  };
  // CR CR LF becomes CR LF under the lenient rule, since one CR goes per LF and the result is not
  // reduced again.
  const Case cases[] = {
      {"", "", true, true},
      {"{\n}\n", "{\n}\n", true, true},
      {"[\n}\n", "{\n}\n", false, false},  // first byte differs
      {"{\n}\r", "{\n}\n", false, false},  // last byte differs: a CR alone stays
      {"{\n}\n\n", "{\n}\n", false, false},
      {"{\n}", "{\n}\n", false, false},
      {"", "\n", false, false},
      {"\n", "", false, false},
      {"{\r\n}\r\n", "{\n}\n", false, true},
      {"{\r\n}\n", "{\n}\n", false, true},
      {"{\r}\n", "{\n}\n", false, false},
      {"\r", "", false, false},
      {"\r", "\r", true, true},
      {"a\rb", "a\rb", true, true},
      {"\r\r\n", "\r\n", false, true},
      {"{\n}\n", "{\r\n}\r\n", false, false},  // only the committed side is read by the rule
      {"{\r\n}\r\n", "{\n}\n\n", false, false},
      {"{\r\n}\r\n", "{\n}", false, false},
      {"ab\r\ncd\r\n", "ab\ncd\n", false, true},
  };
  for (const Case& c : cases) {
    for (LineEnds rule : {LineEnds::Exact, LineEnds::CrLfAsLf}) {
      const bool want = rule == LineEnds::Exact ? c.exact : c.crlf_as_lf;
      const std::string label = fmt::format("{:?} against {:?}, rule {}", c.committed, c.expected,
                                            static_cast<int>(rule));
      EXPECT_EQ(committed_equals(rule, c.committed, c.expected), want) << label;
      // Pieces of one byte put every CR LF across a boundary; of two and
      // three, some across and some within.
      for (size_t committed_piece : {1, 2, 3, 64})
        for (size_t expected_piece : {1, 2, 64})
          EXPECT_EQ(
              compared_in_pieces(rule, c.committed, c.expected, committed_piece, expected_piece),
              want)
              << label << " pieces " << committed_piece << "/" << expected_piece;
    }
  }
}

TEST(CommittedBytesTest, ReadsOnlyAsFarAsNeededUnlessToldToReadToTheEnd) {
  const std::vector<std::string_view> pieces = {"ab", "cd", "ef"};
  size_t pulled = 0;
  auto next = [&]() -> Result<std::string_view> {
    return pulled < pieces.size() ? pieces[pulled++] : std::string_view();
  };
  CommittedComparison compared(LineEnds::CrLfAsLf, next);
  // The first piece already differs at X, so one pull settles it. The fallback of true makes a
  // failed read fail the check too.
  EXPECT_EQ(compared.expect("aX").value_or(true), false);
  EXPECT_EQ(pulled, 1u);
  EXPECT_TRUE(compared.read_to_end().has_value());
  EXPECT_EQ(pulled, 3u);
  // The answer concerns only bytes left over, so it is true here although the contents differed.
  EXPECT_EQ(compared.ends().value_or(false), true);
}

TEST(CommittedBytesTest, AReadFailureIsPassedOn) {
  bool failed_once = false;
  CommittedComparison compared(LineEnds::Exact, [&]() -> Result<std::string_view> {
    if (!failed_once) {
      failed_once = true;
      return std::string_view("ab");
    }
    return fail(CommandError::io("read failed"));
  });
  EXPECT_EQ(compared.expect("ab").value_or(false), true);
  // The two bytes matched without a second read; ends has to look for more and meets the failure.
  auto ends = compared.ends();
  ASSERT_FALSE(ends.has_value());
  EXPECT_EQ(ends.error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace brackwell
