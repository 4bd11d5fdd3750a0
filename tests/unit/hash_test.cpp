/*
 * Checks SHA-256 against fixed digests, then the digest of a list of files built on it. A Sha256
 * is fed by update, closed by finish_hex or finish_hex_digits, and reset before it is used again;
 * sha256_hex does the same in one call and serves as the reference. The corpus tests write out by
 * hand the bytes to be hashed: path, a zero byte, then normalised content, file after file in path
 * order.
 */
#include <gtest/gtest.h>

#include "core/support/hash.h"

namespace brackwell {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The split falls inside a block, so the first byte must be kept until the next update.
  Sha256 split;
  split.update("a");
  split.update("bc");
  EXPECT_EQ(split.finish_hex(), sha256_hex("abc"));
  // The pin only adds a prefix; a text too short to be a digest is accepted as it is.
  EXPECT_EQ(sha256_pin("00"), "sha256:00");
}

// One hasher reset between digests gives each the digest of its own bytes,
// whether it was finished or abandoned half way, in either written form.
TEST(Sha256, ResetStartsAFreshDigest) {
  // 1000 bytes make 15 blocks of 64 and a rest of 40, so both whole blocks and a partial one are
  // left behind for reset to clear.
  const std::string long_text(1000, 'x');  // several blocks
  Sha256 hasher;
  hasher.update(long_text);
  EXPECT_EQ(hasher.finish_hex(), sha256_hex(long_text));
  hasher.reset();
  hasher.update("abandoned");
  hasher.reset();
  hasher.update("abc");
  const std::array<char, 64> digits = hasher.finish_hex_digits();
  // The array has no terminating zero, so the string is built from pointer and length.
  EXPECT_EQ(std::string(digits.data(), digits.size()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  hasher.reset();
  EXPECT_EQ(hasher.finish_hex(), sha256_hex(""));
  EXPECT_EQ(to_hex(sha256_bytes("abc")), sha256_hex("abc"));
}

}  // namespace
}  // namespace brackwell

namespace brackwell {
namespace {

std::string digest_of(std::string path, std::string content) {
  return digest_corpus_files({CorpusFile{std::move(path), std::move(content)}});
}

TEST(ContentDigest, EmptyListAndEmptyEntry) {
  EXPECT_EQ(digest_corpus_files({}), sha256_hex(""));
  // An empty path and content: SHA-256 of one zero byte.
  EXPECT_EQ(digest_of("", ""), sha256_hex(std::string_view("\0", 1)));
  EXPECT_EQ(digest_of("", ""), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
  // The length 7 is 4 for the path, 1 for the zero byte and 2 for the content. Without it the
  // string would stop at the zero byte.
  EXPECT_EQ(digest_of("a.md", "x\n"), sha256_hex(std::string("a.md\0x\n", 7)));
}

TEST(ContentDigest, NormalisesLineEndsAndTheByteOrderMark) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A pair `\r\n` and a lone `\r` each become one `\n`, so `\r\r\n` gives two. The literals are
  // split after the byte order mark because a following `a` would be read as part of the hex
  // escape.
  const Case cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF"
       "a\r\nb",
       "a\nb"},
      {"a\rb\r", "a\nb\n"},
      {"\r\r\n", "\n\n"},
      {"\n\r", "\n\n"},
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},  // a mark elsewhere stays
      {"trailing  \n\n", "trailing  \n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_text(c.in), c.out);
    Sha256 streamed;
    // Feeding the hasher directly must give the same digest as normalising into a string first.
    update_normalized(streamed, c.in);
    EXPECT_EQ(streamed.finish_hex(), sha256_hex(c.out));
  }
  EXPECT_EQ(digest_of("s.md", "a\r\nb\r\n"), digest_of("s.md", "a\nb\n"));
  EXPECT_EQ(digest_of("s.md", "a\rb\r"), digest_of("s.md", "a\nb\n"));
  EXPECT_EQ(digest_of("s.md",
                      "\xEF\xBB\xBF"
                      "a\n"),
            digest_of("s.md", "a\n"));
  // Trailing spaces and a missing final newline are content, and change the digest.
  EXPECT_NE(digest_of("s.md", "a \n"), digest_of("s.md", "a\n"));
  EXPECT_NE(digest_of("s.md", "a"), digest_of("s.md", "a\n"));
  // sha256_hex itself hashes the bytes as given.
  EXPECT_NE(sha256_hex("a\r\n"), sha256_hex("a\n"));
}

TEST(ContentDigest, OrderIsBytewiseByPathAndStable) {
  auto files = [](std::vector<std::pair<std::string, std::string>> entries) {
    std::vector<CorpusFile> out;
    for (auto& [path, content] : entries) out.push_back({path, content});
    return out;
  };
  // In byte order `B` comes before `a`, and `-` before `/`, so `a-b` precedes `a/b`. The entries
  // take 3, 3, 5 and 5 bytes, 16 in all.
  std::string expected =
      sha256_hex(std::string("B\0b"
                             "a\0a"
                             "a-b\0c"
                             "a/b\0d",
                             16));
  EXPECT_EQ(digest_corpus_files(files({{"a/b", "d"}, {"a", "a"}, {"a-b", "c"}, {"B", "b"}})),
            expected);
  EXPECT_EQ(digest_corpus_files(files({{"B", "b"}, {"a-b", "c"}, {"a", "a"}, {"a/b", "d"}})),
            expected);
  // Equal paths keep their given order, and both are hashed.
  EXPECT_EQ(digest_corpus_files(files({{"p", "1"}, {"p", "2"}})), sha256_hex(std::string("p\0"
                                                                                         "1"
                                                                                         "p\0"
                                                                                         "2",
                                                                                         6)));
  // The order given for equal paths reaches the digest, so the sort by path has to be stable.
  EXPECT_NE(digest_corpus_files(files({{"p", "2"}, {"p", "1"}})),
            digest_corpus_files(files({{"p", "1"}, {"p", "2"}})));
}

}  // namespace
}  // namespace brackwell
