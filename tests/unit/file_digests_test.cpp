/*
 * Checks that each file's digest equals that of a corpus holding it alone, so path and content
 * both matter.
 */
#include <gtest/gtest.h>

#include "core/spec/file_digests.h"

namespace brackwell {
namespace {

TEST(FileDigests, EachFileIsAOneFileCorpus) {
  auto digests = digest_each_corpus_file({{"b.txt", "same\n"},
                                          {"a.txt", "same\n"},
                                          {"crlf.txt", "\xEF\xBB\xBFline\r\nnext\r"},
                                          {"lf.txt", "line\nnext\n"},
                                          {"empty", ""}});
  ASSERT_EQ(digests.size(), 5u);
  // Input order, paths unchanged.
  EXPECT_EQ(digests[0].first, "b.txt");
  EXPECT_EQ(digests[4].first, "empty");
  EXPECT_NE(digests[0].second, digests[1].second);
  EXPECT_EQ(digests[1].second, digest_corpus_files({{"a.txt", "same\n"}}));
  // The byte order mark is dropped, and CRLF and lone CR become LF, before hashing.
  EXPECT_EQ(digests[2].second, digest_corpus_files({{"crlf.txt", "line\nnext\n"}}));
  // The explicit length 6 keeps the zero byte after the path.
  EXPECT_EQ(digests[4].second, sha256_hex(std::string_view("empty\0", 6)));
  EXPECT_TRUE(digest_each_corpus_file({}).empty());
}

}  // namespace
}  // namespace brackwell
