/*
 * Walks small temporary trees and compares the relative paths taken with exact, ordered lists.
 * Each test sets up files and links, adjusts the rules, and calls the fixture's walk(), which
 * supplies a step where the rules have none and runs on a new worker pool. The tests cover result
 * order, stopping at the first entry taken, the two ways of treating links, and leaving files out.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/tree_walk.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

class TreeWalk : public ::testing::Test {
 protected:
  TempDir tree;
  // The relative form of what the walk takes: files whose name starts with
  // "t", links as entries; every directory entered.
  std::vector<std::string> walk(WalkRules rules, size_t threads) const {
    // The rules are a copy, so this default step does not leak into the caller's rules, which
    // several tests use for more than one walk.
    if (!rules.step)
      rules.step = [](const WalkEntry& entry) {
        if (entry.type == EntryType::Directory) return WalkStep::Enter;
        return entry.name().starts_with("t") || entry.type == EntryType::Link ? WalkStep::Take
                                                                              : WalkStep::Skip;
      };
    WorkerPool pool(threads);
    std::vector<std::string> out;
    for (WalkEntry& entry : walk_tree(tree.path().string() + "/", "top", rules, pool))
      out.push_back(entry.rel);
    return out;
  }
};

TEST_F(TreeWalk, OrderAndFirstTakenAreTheSameOnAnyThreadCount) {
  for (const char* file : {"a/b/t1", "a/t2", "a/x", "b/t3", "t4", "c/d/e/t5"})
    tree.write(file, "x");
  for (int n = 0; n < 40; ++n) tree.write("w/" + std::to_string(n) + "/t", "x");
  std::vector<std::string> wide;
  for (int n = 0; n < 40; ++n) wide.push_back("top/w/" + std::to_string(n) + "/t");
  // Names sort as text, not as numbers: 0, 1, 10, 11 and so on, with 2 after 19.
  std::sort(wide.begin(), wide.end());

  std::vector<std::string> by_name{"top/a/b/t1", "top/a/t2", "top/b/t3", "top/c/d/e/t5", "top/t4"};
  by_name.insert(by_name.end(), wide.begin(), wide.end());
  // Entries taken in a directory come before anything found deeper: t4 precedes all of a, and a/t2
  // precedes a/b/t1.
  std::vector<std::string> taken_first{"top/t4", "top/a/t2", "top/a/b/t1", "top/b/t3",
                                       "top/c/d/e/t5"};
  taken_first.insert(taken_first.end(), wide.begin(), wide.end());
  for (size_t threads : {1, 8}) {
    WalkRules rules;
    EXPECT_EQ(walk(rules, threads), by_name) << threads;
    // The first entry is the first in the chosen order, not the first one found: a/b/t1 by name,
    // but t4 when taken entries lead.
    rules.first_only = true;
    EXPECT_EQ(walk(rules, threads), std::vector<std::string>{"top/a/b/t1"}) << threads;
    rules = WalkRules{};
    rules.order = WalkOrder::TakenFirst;
    EXPECT_EQ(walk(rules, threads), taken_first) << threads;
    rules.first_only = true;
    EXPECT_EQ(walk(rules, threads), std::vector<std::string>{"top/t4"}) << threads;
  }
}

TEST_F(TreeWalk, LinksAreEntriesOrFollowedButNeverRoundALoop) {
  tree.write("d/t1", "x");
  fs::create_directory_symlink(tree.path() / "d", tree.path() / "e");
  // A relative link target is read from the link's own directory, so ".." in d is the top of the
  // tree and makes a loop.
  fs::create_directory_symlink("..", tree.path() / "d/up");
  fs::create_symlink(tree.path() / "gone", tree.path() / "dangling");
  WalkRules rules;
  EXPECT_EQ(walk(rules, 1),
            (std::vector<std::string>{"top/d/t1", "top/d/up", "top/dangling", "top/e"}));
  rules.links = LinkMode::Follow;
  // e is d again, entered once by each name; up leads back to the top,
  // which is open.
  EXPECT_EQ(walk(rules, 1), (std::vector<std::string>{"top/d/t1", "top/e/t1"}));
  // A followed link to a directory reaches the step as a directory, so e is taken beside d.
  // Neither is entered, so d/up is not met.
  rules.step = [](const WalkEntry& entry) {
    return entry.type == EntryType::Directory ? WalkStep::Take : WalkStep::Skip;
  };
  EXPECT_EQ(walk(rules, 1), (std::vector<std::string>{"top/d", "top/e"}));
}

// Files left out unseen: the step meets only directories and links, and a
// file named to be taken is not taken.
TEST_F(TreeWalk, FilesLeftOutUnseenNeverReachTheStep) {
  tree.write("d/t1", "x");
  tree.write("t2", "x");
  // The link points at a file but counts as a link here, so skipping files does not hide it.
  fs::create_symlink(tree.path() / "t2", tree.path() / "link");
  WalkRules rules;
  rules.skip_files = true;
  std::vector<std::string> seen;
  rules.step = [&](const WalkEntry& entry) {
    seen.push_back(entry.rel);
    if (entry.type == EntryType::Directory) return WalkStep::Enter;
    return WalkStep::Take;
  };
  EXPECT_EQ(walk(rules, 1), std::vector<std::string>{"top/link"});
  EXPECT_EQ(seen, (std::vector<std::string>{"top/d", "top/link"}));
}

}  // namespace
}  // namespace brackwell
