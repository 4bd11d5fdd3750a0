#include <gtest/gtest.h>

#include "core/support/frame_digest.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

// The digests below were computed apart from this code (Python's hashlib
// over the stream as laid out: header, zero byte, then per key in byte order
// the tag, the key's and the value's 64-bit big-endian lengths and bytes).
TEST(FrameDigest, HandComputedVectors) {
  EXPECT_EQ(compute_frame_digest({}),
            "1efeaf4cb022d17ae9bb8e2396c96cbb06f76cf71e36bd5104c9bcff873fee26");

  FrameMap worked;
  insert_frame_entry(worked, "a.txt", "hi\r\n");
  EXPECT_EQ(worked.at("a.txt"), (FrameEntry{FrameTag::Text, "hi\n"}));
  EXPECT_EQ(compute_frame_digest(worked),
            "12ccc2fbee735083220cee14c6f2c6cfa4e05996c1498ed9f6eefb7312ea2bdc");

  // An empty file and an empty directory differ only in their tag.
  FrameMap empty_file, empty_dir;
  insert_frame_entry(empty_file, "x", "");
  insert_frame_value(empty_dir, "x", FrameTag::Directory, "");
  EXPECT_EQ(compute_frame_digest(empty_file),
            "2525e9036b006318f252bf20287cdef20f9e11adbbf48096c1586ab6e44d78ed");
  EXPECT_EQ(compute_frame_digest(empty_dir),
            "aeda785f1f8e78d2048f59a2b52d13fb7db205a28ea54a80d92170a8efbd0999");

  // Every tag, an empty key, a value past 255 bytes, keys inserted out of
  // order ('.' sorts before '/', a key before the keys it prefixes).
  FrameMap mixed;
  insert_frame_entry(mixed, "a/b", std::string(300, '\xff'));
  insert_frame_value(mixed, "a.b", FrameTag::Link, "../t");
  insert_frame_value(mixed, "a", FrameTag::Directory, "");
  insert_frame_entry(mixed, "", "root");
  EXPECT_EQ(mixed.at("a/b").tag, FrameTag::Binary);
  EXPECT_EQ(compute_frame_digest(mixed),
            "8126eacb3561191fe73fd04d4d04fac3d78ad3b78a9aecc1231295485b553ad4");
}

TEST(FrameDigest, EntriesFromBytesAndTheFirstInsertionWins) {
  FrameMap frame;
  insert_frame_entry(frame, "crlf", "\xEF\xBB\xBFone\r\ntwo\r\r\n");
  insert_frame_entry(frame, "binary", "\xff\r\n");
  insert_frame_entry(frame, "crlf", "replaced");
  insert_frame_value(frame, "crlf", FrameTag::Link, "t");
  EXPECT_EQ(frame.at("crlf"), (FrameEntry{FrameTag::Text, "one\ntwo\n\n"}));
  EXPECT_EQ(frame.at("binary"), (FrameEntry{FrameTag::Binary, "\xff\r\n"}));

  FrameMap saved_as_lf;
  insert_frame_entry(saved_as_lf, "crlf", "one\ntwo\n\n");
  insert_frame_entry(saved_as_lf, "binary", "\xff\r\n");
  EXPECT_EQ(compute_frame_digest(frame), compute_frame_digest(saved_as_lf));
  const std::string digest = compute_frame_digest(frame);
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(FrameDigest, ReadFailureNamesWhatWasRead) {
  testing::TempDir dir;
  auto read = read_file_for_digest(dir.path() / "gone", "spec '042-x' territory");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(format_command_error(read.error()),
            "io error: read " + (dir.path() / "gone").string() +
                " for spec '042-x' territory: No such file or directory");
}

}  // namespace
}  // namespace brackwell
