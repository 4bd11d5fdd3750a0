#include <gtest/gtest.h>

#include "core/compile/canonical_refs.h"
#include "core/spec/obligation_ref.h"

namespace brackwell {
namespace {

TEST(ObligationRef, OneHashTwoPartsNoWhiteSpace) {
  auto parsed = parse_obligation_ref("049-a#ob-1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->spec, "049-a");
  EXPECT_EQ(parsed->obligation, "ob-1");
  for (const char* bad : {"", "#", "a#", "#b", "a#b#c", "a b#c", "a#b\t",
                          "a#\xc2\xa0"
                          "b",
                          "ab"})
    EXPECT_FALSE(parse_obligation_ref(bad)) << bad;
}

TEST(CanonicalRefs, ExactIdOrTheOneIdOfAnOrdinal) {
  KnownIds ids = {"001-a", "002-b", "002-c", "abc"};
  CanonicalRefs canon(ids);
  struct Case {
    const char* in;
    const char* spec;
    const char* obligation;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"001-a", "001-a", "001-a"},
           {"001", "001-a", "001"},
           {"002", "002", "002"},
           {"009", "009", "009"},
           {"abc", "abc", "abc"},
           {"001#ob", "001#ob", "001-a#ob"},
           {"002#ob", "002#ob", "002#ob"},
           {"001-a#ob", "001-a#ob", "001-a#ob"},
           {"001 #ob", "001 #ob", "001 #ob"},
       }) {
    EXPECT_EQ(canon.spec(c.in), c.spec) << c.in;
    EXPECT_EQ(canon.obligation(c.in), c.obligation) << c.in;
    EXPECT_EQ(canonical_obligation_ref(c.in, ids), c.obligation) << c.in;
  }
}

}  // namespace
}  // namespace brackwell
