#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/section_lists.h"

namespace brackwell {
namespace {

using Digests = std::map<std::string, std::string>;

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
    std::vector<std::pair<std::string, std::string>> opened;  // anchor, digest
    Digests expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"b", "2"}, {"a", "1"}}, {{"a", "1"}, {"b", "2"}}},
      {{{"a", "first"}, {"a", "second"}, {"a-b", "x"}, {"a/b", "y"}},
       {{"a", "first"}, {"a-b", "x"}, {"a/b", "y"}}},
      {{{"notes", "n1"}, {"B", "upper"}, {"notes", "n2"}, {"a", "lower"}},
       {{"B", "upper"}, {"a", "lower"}, {"notes", "n1"}}},
  };
  for (const Case& c : cases) {
    SectionDigestMap map;
    std::vector<std::pair<uint32_t, std::string>> slots;
    for (const auto& [anchor, digest] : c.opened) {
      uint32_t slot = map.open(anchor, 6);
      if (slot != SectionDigestMap::kTaken) {
        EXPECT_EQ(map.opened_anchor(slot), anchor);
        slots.push_back({slot, digest});
      }
    }
    // Filled later, as sections close: in another order than they opened.
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
      std::string digest = it->second;
      digest.resize(6, '.');
      map.fill(it->first, digest);
    }
    map.finish();
    Digests expected;
    for (auto [anchor, digest] : c.expected)
      expected[anchor] = digest + std::string(6 - digest.size(), '.');
    EXPECT_EQ(map.to_map(), expected);
    EXPECT_EQ(map, SectionDigestMap(expected));
    for (const auto& [anchor, digest] : expected) {
      EXPECT_EQ(map.at(anchor), digest);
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
    uint32_t slot = map.open(anchor, 4);
    if (i >= 3000) {
      EXPECT_EQ(slot, SectionDigestMap::kTaken) << i;
      continue;
    }
    const std::string digest = std::to_string(1000 + i % 9000).substr(0, 4);
    map.fill(slot, digest);
    expected[anchor] = digest;
  }
  map.finish();
  EXPECT_EQ(map.size(), 3000u);
  EXPECT_EQ(map, expected);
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
