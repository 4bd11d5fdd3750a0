#include <gtest/gtest.h>

#include "core/compile/spec_id_shape.h"

namespace brackwell {
namespace {

TEST(SpecIdShape, AcceptsThreeDigitsAndHyphenatedLowercaseGroups) {
  for (const char* good : {"049-compile-one-spec", "000-a", "123-4b-c9"})
    EXPECT_TRUE(matches_spec_id_shape(good)) << good;
  for (const char* bad : {"049-Compile", "049-", "049-a--b", "049-ab-", "49-ab", "0491-ab",
                          "049--a", "049_ab", "", "abc-d", "049-a b"})
    EXPECT_FALSE(matches_spec_id_shape(bad)) << bad;
}

TEST(RelationId, LetterThenAlphanumericGroups) {
  for (const char* good : {"ob-1", "A", "Req2-X-y3"}) EXPECT_TRUE(is_relation_id(good)) << good;
  for (const char* bad : {"", "1ob", "-a", "a-", "a--b", "a_b", "a.b", "\xc3\xa9t"})
    EXPECT_FALSE(is_relation_id(bad)) << bad;
}

}  // namespace
}  // namespace brackwell
