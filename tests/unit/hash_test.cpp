#include <gtest/gtest.h>

#include "core/support/hash.h"

namespace brackwell {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 split;
  split.update("a");
  split.update("bc");
  EXPECT_EQ(split.finish_hex(), sha256_hex("abc"));
  EXPECT_EQ(sha256_pin("00"), "sha256:00");
}

}  // namespace
}  // namespace brackwell
