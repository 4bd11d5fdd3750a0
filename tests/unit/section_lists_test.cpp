#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/section_lists.h"

namespace brackwell {
namespace {

using Digests = std::map<std::string, std::string>;
using DigestBytes = std::array<uint8_t, SectionDigest::kBytes>;

// A digest's bytes made from a number, and the hex digits they are written as.
DigestBytes bytes_of(unsigned n) {
  DigestBytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(n * 37 + i * 11 + (n >> 8));
  return bytes;
}

std::string hex_of(unsigned n) {
  std::string hex;
  for (uint8_t byte : bytes_of(n)) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  return hex;
}

TEST(HeadingList, KeepsTitlesInOrderEmptyOnesToo) {
  const std::vector<std::string> titles = {"Intro", "", "Intro", "§3.2 Route table", "x"};
  HeadingList list;
  for (const std::string& title : titles) list.push_back(title);
  ASSERT_EQ(list.size(), titles.size());
  for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(list[i], titles[i]) << i;
  EXPECT_EQ(list, titles);
  EXPECT_EQ(list.to_vector(), titles);
  EXPECT_EQ(HeadingList(titles), list);
  // One title moved from one end of its neighbour to the other is another list.
  EXPECT_NE(HeadingList({"ab", "c"}), HeadingList({"a", "bc"}));
  EXPECT_TRUE(HeadingList().empty());
}

// Built in body order, the first section of an anchor keeps its slot; a
// later one gets none. The result is ordered by anchor as the map is.
TEST(SectionDigestMap, OpenedInBodyOrderKeepsTheFirstOfEachAnchor) {
  struct Case {
    std::vector<std::pair<std::string, unsigned>> opened;  // anchor, digest
    std::map<std::string, unsigned> expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"b", 2}, {"a", 1}}, {{"a", 1}, {"b", 2}}},
      {{{"a", 10}, {"a", 11}, {"a-b", 12}, {"a/b", 13}}, {{"a", 10}, {"a-b", 12}, {"a/b", 13}}},
      {{{"notes", 1}, {"B", 300}, {"notes", 2}, {"a", 0}}, {{"B", 300}, {"a", 0}, {"notes", 1}}},
      // An anchor's size is held in one byte below 255, in five from there.
      {{{std::string(254, 'a'), 1},
        {std::string(255, 'a'), 2},
        {std::string(256, 'a'), 3},
        {std::string(254, 'a'), 4},
        {std::string(70000, 'a'), 5},
        {"", 6}},
       {{"", 6},
        {std::string(254, 'a'), 1},
        {std::string(255, 'a'), 2},
        {std::string(256, 'a'), 3},
        {std::string(70000, 'a'), 5}}},
  };
  for (const Case& c : cases) {
    SectionDigestMap map;
    std::vector<std::pair<uint32_t, unsigned>> slots;
    for (const auto& [anchor, digest] : c.opened) {
      uint32_t slot = map.open(anchor);
      if (slot != SectionDigestMap::kTaken) {
        EXPECT_EQ(map.opened_anchor(slot), anchor);
        slots.push_back({slot, digest});
      }
    }
    // Filled later, as sections close: in another order than they opened.
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
      map.fill(it->first, bytes_of(it->second));
    map.finish();
    Digests expected;
    for (auto [anchor, digest] : c.expected) expected[anchor] = hex_of(digest);
    EXPECT_EQ(map.to_map(), expected);
    EXPECT_EQ(map, SectionDigestMap(expected));
    // Written out, the anchors and the digits take what they would as text.
    size_t text = 0;
    for (const auto& [anchor, digest] : expected) text += anchor.size() + digest.size();
    EXPECT_EQ(map.text_size(), text);
    for (const auto& [anchor, digest] : expected) {
      EXPECT_EQ(map.at(anchor), digest);
      EXPECT_EQ(map.at(anchor).str(), digest);
      ASSERT_NE(map.find(anchor), map.end());
      EXPECT_EQ(map.find(anchor)->second, digest);
    }
    EXPECT_EQ(map.find("zz-absent"), map.end());
    EXPECT_THROW((void)map.at("zz-absent"), std::out_of_range);
  }
}

// Beyond the hash table's first size, with anchors that share long prefixes.
TEST(SectionDigestMap, ManyAnchorsStayFindable) {
  SectionDigestMap map;
  Digests expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string anchor = "heading-number-" + std::to_string(i % 3000);
    uint32_t slot = map.open(anchor);
    if (i >= 3000) {
      EXPECT_EQ(slot, SectionDigestMap::kTaken) << i;
      continue;
    }
    map.fill(slot, bytes_of(i));
    expected[anchor] = hex_of(i);
  }
  map.finish();
  EXPECT_EQ(map.size(), 3000u);
  EXPECT_EQ(map, expected);
}

// The order is found eight bytes at a time: anchors that share a prefix
// across several such steps, end at a step or just past it, are a prefix of
// one another, or hold bytes past ASCII and NUL bytes still come out in
// std::map's byte order, opened in any order.
TEST(SectionDigestMap, FinishedInByteOrderWhateverTheSharedPrefix) {
  const std::string tails[] = {"",
                               "-",
                               "a",
                               "a-b",
                               "0",
                               "z",
                               std::string(1, '\0'),
                               "\x7f",
                               "\xc3\xa9",
                               std::string("b\0c", 3)};
  std::vector<std::string> anchors;
  for (size_t shared : {0, 1, 7, 8, 9, 15, 16, 17, 24, 33})
    for (const std::string& tail : tails) anchors.push_back(std::string(shared, 'x') + tail);
  // Opened from the middle out, each a second time too.
  std::vector<std::string> opened;
  for (size_t i = 0; i < anchors.size(); ++i)
    opened.push_back(anchors[(i * 37 + anchors.size() / 2) % anchors.size()]);
  SectionDigestMap map;
  Digests expected;
  for (int round = 0; round < 2; ++round)
    for (const std::string& anchor : opened) {
      const uint32_t slot = map.open(anchor);
      if (round == 1 || expected.contains(anchor)) {
        EXPECT_EQ(slot, SectionDigestMap::kTaken) << anchor;
        continue;
      }
      ASSERT_NE(slot, SectionDigestMap::kTaken) << anchor;
      const auto n = static_cast<unsigned>(expected.size());
      map.fill(slot, bytes_of(n));
      expected[anchor] = hex_of(n);
    }
  map.finish();
  ASSERT_EQ(expected.size(), anchors.size());
  EXPECT_EQ(map, expected);
  for (const auto& [anchor, digest] : expected) EXPECT_EQ(map.at(anchor), digest);
}

// Digests kept as text, of every size about the one held in a single byte
// (253 is the largest), beside anchors of the same sizes, read back whole.
TEST(SectionDigestMap, TextsAboutTheOneByteSizeReadBackWhole) {
  Digests expected;
  for (size_t size : {0, 1, 63, 64, 65, 253, 254, 255, 256, 300, 70000}) {
    std::string digest(size, 'D');
    if (!digest.empty()) digest.back() = 'e';
    expected[std::string(size, 'k')] = digest;
  }
  expected["upper"] = std::string(64, 'A');
  expected["hex"] = hex_of(7);
  SectionDigestMap map(expected);
  EXPECT_EQ(map.to_map(), expected);
  size_t text = 0;
  for (const auto& [anchor, digest] : expected) {
    text += anchor.size() + digest.size();
    EXPECT_EQ(map.at(anchor).str(), digest) << anchor.size();
  }
  EXPECT_EQ(map.text_size(), text);
  map.insert_or_assign(std::string(254, 'k'), std::string(255, 'x'));
  expected[std::string(254, 'k')] = std::string(255, 'x');
  EXPECT_EQ(map.to_map(), expected);
}

TEST(SectionDigestMap, AssignmentReplacesOrAdds) {
  SectionDigestMap map = {{"scope", "1111"}, {"rules", "2222"}, {"scope", "ignored"}};
  EXPECT_EQ(map.to_map(), (Digests{{"rules", "2222"}, {"scope", "1111"}}));
  map.insert_or_assign("scope", "3333");
  map.insert_or_assign("rules", "a longer digest");
  map.insert_or_assign("overview", "4444");
  EXPECT_EQ(map.to_map(),
            (Digests{{"overview", "4444"}, {"rules", "a longer digest"}, {"scope", "3333"}}));
  EXPECT_TRUE(map.contains("overview"));
  EXPECT_FALSE(map.contains("over"));
}

}  // namespace
}  // namespace brackwell
