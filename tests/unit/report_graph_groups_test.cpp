/*
 * Checks that group_specs divides a corpus into uniquely named groups no larger than a bound, with
 * each spec in exactly one group. Tables of id and domain pairs are built by worded and joined,
 * turned into GroupedSpec values and grouped twice to show that the result is repeatable. A group
 * refers to its specs by their positions in the input vector.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "report/graph_groups.h"

namespace brackwell::report {
namespace {

struct Shape {
  const char* what;
  std::vector<std::pair<std::string, std::string>> specs;  // id, domain
  // Names some of the groups must have; empty to check only the shape.
  std::vector<std::string> named;
  size_t groups = 0;  // how many groups, 0 when any count within the bound holds
};

// ids "NNN-{word}-{n}" over the given words, in turn.
std::vector<std::pair<std::string, std::string>> worded(size_t count,
                                                        const std::vector<std::string>& words,
                                                        const std::string& domain = "",
                                                        size_t from = 0) {
  // The number starts at from, while the word and the x suffix follow i: worded(20, {"login"},
  // "ui", 280) begins with 0280-login-x0. Passing the size of the preceding part as from keeps
  // joined ids distinct.
  std::vector<std::pair<std::string, std::string>> specs;
  for (size_t i = 0; i < count; ++i)
    specs.emplace_back(fmt::format("{:04}-{}-x{}", from + i, words[i % words.size()], i), domain);
  return specs;
}

std::vector<std::pair<std::string, std::string>> joined(
    std::vector<std::pair<std::string, std::string>> a,
    const std::vector<std::pair<std::string, std::string>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReportGraphGroups, EveryShapeOfCorpusGivesGroupsEachGraphCanShow) {
  constexpr size_t kBound = 150;
  std::vector<std::pair<std::string, std::string>> tiny;
  // Two specs share each domain, giving 200 domains. The first 75 hold 150 specs, exactly the
  // bound, hence the merged name "area-000 … area-074".
  for (size_t i = 0; i < 400; ++i)
    tiny.emplace_back(fmt::format("{:04}-spec", i), fmt::format("area-{:03}", i / 2));
  std::vector<std::pair<std::string, std::string>> plain;
  for (size_t i = 0; i < 600; ++i) plain.emplace_back(fmt::format("{:04}-spec", i), "");
  std::vector<std::pair<std::string, std::string>> deep;
  // Odd positions end in read and even ones in write, 140 of each. The words before that are the
  // same throughout, so only the last one can split them.
  for (size_t i = 0; i < 280; ++i)
    deep.emplace_back(fmt::format("{:04}-api-v1-{}", i, i % 2 ? "read" : "write"), "");
  // Sizes are chosen around the bound of 150. Four words over 600 specs give exactly 150 each, and
  // 280 payments specs must split into two of 140. In the mixed case the 200 without a domain
  // split, while core with 100 stays whole.
  const Shape shapes[] = {
      {"all without a domain, ids by area",
       worded(600, {"auth", "billing", "cart", "search"}),
       {"(no domain) › auth", "(no domain) › billing", "(no domain) › cart",
        "(no domain) › search"},
       4},
      {"all without a domain, ids that tell nothing",
       plain,
       {"(no domain) › 0000-spec … 0149-spec", "(no domain) › 0450-spec … 0599-spec"},
       4},
      {"ids alike in their first words", deep, {"(no domain) › read", "(no domain) › write"}, 2},
      {"one giant domain",
       joined(worded(280, {"ledger", "refund"}, "payments"), worded(20, {"login"}, "ui", 280)),
       {"payments › ledger", "payments › refund", "ui"},
       3},
      {"many tiny domains", tiny, {"area-000 … area-074"}, 0},
      {"mixed",
       joined(joined(worded(100, {"a"}, "core"), worded(200, {"auth", "cart"}, "", 100)),
              worded(30, {"b"}, "ui", 300)),
       {"core", "ui", "(no domain) › auth", "(no domain) › cart"},
       4},
      {"a few without a domain stay one group",
       joined(worded(160, {"a"}, "core"), worded(5, {"x", "y"}, "", 160)),
       {"(no domain)"},
       0},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::vector<GroupedSpec> specs;
    for (const auto& [id, domain] : shape.specs) specs.push_back({id, domain});
    const std::vector<SpecGroup> groups = group_specs(specs, kBound);
    // Counts how often each position is used, so both a lost spec (0) and a doubled one (2) show
    // up.
    std::vector<int> seen(specs.size(), 0);
    std::set<std::string> names;
    for (const SpecGroup& group : groups) {
      EXPECT_FALSE(group.specs.empty()) << group.name;
      EXPECT_LE(group.specs.size(), kBound) << group.name;
      EXPECT_TRUE(names.insert(group.name).second) << "two groups named " << group.name;
      for (size_t position : group.specs) ++seen[position];
      EXPECT_TRUE(std::is_sorted(group.specs.begin(), group.specs.end())) << group.name;
    }
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_EQ(seen[i], 1) << shape.specs[i].first << " is in " << seen[i] << " groups";
    // The number of groups has the same limit as the size of one group.
    EXPECT_LE(groups.size(), kBound);
    if (shape.groups) {
      EXPECT_EQ(groups.size(), shape.groups);
    }
    for (const std::string& name : shape.named) EXPECT_TRUE(names.contains(name)) << name;
    // The same corpus, the same groups.
    const std::vector<SpecGroup> again = group_specs(specs, kBound);
    // Must stop the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(again.size(), groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(again[g].name, groups[g].name);
      EXPECT_EQ(again[g].specs, groups[g].specs);
    }
  }
}

// A group of one domain keeps the domain's own name and whole membership.
TEST(ReportGraphGroups, ASmallDomainIsOneGroupOfItsName) {
  // The two core specs are not adjacent, so the group must gather positions 0 and 2 across the one
  // without a domain.
  std::vector<GroupedSpec> specs = {{"001-a", "core"}, {"002-b", ""}, {"003-c", "core"}};
  const std::vector<SpecGroup> groups = group_specs(specs, 150);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].name, "core");
  EXPECT_EQ(groups[0].specs, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(groups[1].name, "(no domain)");
  EXPECT_EQ(groups[1].specs, (std::vector<size_t>{1}));
}

}  // namespace
}  // namespace brackwell::report
