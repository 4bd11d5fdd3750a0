/*
 * Runs the duplicate check over pairs of spec id and path, and compares the violations it appends
 * as one line each.
 */
#include <gtest/gtest.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {
namespace {

std::vector<std::string> lines(const std::vector<Violation>& violations) {
  std::vector<std::string> out;
  for (const Violation& v : violations)
    out.push_back(v.code + " " + v.path.value_or("-") + " " + v.message);
  return out;
}

TEST(DuplicateIds, PrefixesBeforeDuplicatesFirstHolderKept) {
  // The first 010-a holds prefix 010, so 010-b and 010-c are each reported against it; its repeat
  // at s/3 counts only as a duplicate. Having no number, abc gets no prefix report.
  std::vector<SpecIdPair> pairs = {{"010-a", "s/1"}, {"010-b", "s/2"}, {"010-a", "s/3"},
                                   {"010-c", "s/4"}, {"abc", "s/5"},   {"abc", "s/6"}};
  std::vector<Violation> out;
  check_duplicate_ids(pairs, out);
  EXPECT_EQ(lines(out), (std::vector<std::string>{
                            "V-004 s/2 numeric prefix '010' is shared by '010-a' and '010-b'",
                            "V-004 s/4 numeric prefix '010' is shared by '010-a' and '010-c'",
                            "V-003 - duplicate spec id '010-a' (2 specs)",
                            "V-003 - duplicate spec id 'abc' (2 specs)",
                        }));
}

}  // namespace
}  // namespace brackwell
