// Ancestry of many commits at once, against `git merge-base --is-ancestor`
// asked once per name on the same repository.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "core/git/ancestry.h"
#include "core/git/cat_file.h"
#include "core/git/git_command.h"
#include "core/git/rev_list.h"
#include "core/support/text.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::GitRepo;
using testing::TempDir;
namespace fs = std::filesystem;

// Despite its name this runs no git; it trims the output of a call already made. The trailing line
// break would otherwise become part of the id.
std::string rev_parse(const std::string& out) {
  return std::string(trim_white_space(out));
}

// The answer one merge-base child gives: none for any exit but 0 and 1.
std::optional<bool> is_ancestor_by_merge_base(const GitRepo& repo, const std::string& name,
                                              const std::string& head) {
  // After --end-of-options a name that begins with a hyphen is still read as a name and not as an
  // option.
  auto run = run_git(repo.path(), {"merge-base", "--is-ancestor", "--end-of-options", name, head});
  if (!run || run->signaled || run->exit_status > 1) return std::nullopt;
  return run->exit_status == 0;
}

// main: first <- second; side: first <- aside. Tags, a branch whose name
// is hexadecimal and, when asked, a few hundred blobs among which two share a
// prefix.
struct History {
  GitRepo repo;
  std::string first, second, aside, tag_object, tree, blob, ambiguous;

  // The order of the steps shapes the history. The tag is made while first is the newest commit,
  // side branches off before second exists, and cafe is created with side checked out, so it names
  // aside.
  explicit History(int blobs = 0) {
    repo.write("a.txt", "a\n");
    first = repo.commit_all("first");
    // An annotated tag is an object of its own, so rev-parse on v1 gives the id of the tag and not
    // that of first.
    repo.git({"tag", "-a", "-m", "annotated", "v1"});
    tag_object = rev_parse(repo.git({"rev-parse", "v1"}));
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("b.txt", "b\n");
    aside = repo.commit_all("aside");
    repo.git({"branch", "cafe"});
    repo.git({"checkout", "-q", "main"});
    repo.write("c.txt", "c\n");
    // The contents differ, as equal files would share one blob. A blob's id depends on its content
    // alone, so the same ids share prefixes on every run. 400 ids form 79,800 pairs over 65,536
    // four-digit prefixes, which makes about one shared prefix likely.
    for (int i = 0; i < blobs; ++i)
      repo.write(fmt::format("many/{}.txt", i), fmt::format("{}\n", i));
    second = repo.commit_all("second");
    tree = rev_parse(repo.git({"rev-parse", "HEAD^{tree}"}));
    blob = rev_parse(repo.git({"rev-parse", "HEAD:a.txt"}));
    std::map<std::string, int> prefixes;
    const std::string objects = repo.git({"rev-list", "--objects", "--all"});
    for (std::string_view id : split_pieces(objects, '\n')) {
      // Four digits is the shortest abbreviation git accepts. The length is tested first so that a
      // short or empty piece is not counted as a prefix.
      if (id.size() >= 4 && ++prefixes[std::string(id.substr(0, 4))] == 2)
        ambiguous = std::string(id.substr(0, 4));
    }
  }
};

TEST(GitAncestry, AnswersAsMergeBaseDoesForEachName) {
  History h(400);
  // Without a shared prefix the set below would hold an empty name and the ambiguous case would go
  // untested.
  ASSERT_FALSE(h.ambiguous.empty());
  std::string upper = h.first.substr(0, 10);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Answers are keyed by the name as it was asked, so the full, short and upper-case forms of
  // first each need an entry of their own.
  const std::set<std::string> asked = {
      h.first,
      h.first.substr(0, 7),
      upper,
      h.second,
      h.aside,
      h.aside.substr(0, 8),
      h.tag_object,
      h.tree,
      h.blob,
      "cafe",
      h.ambiguous,
      "deadbeefdeadbeef",
      std::string(40, '0'),
  };

  for (const std::string& head :
       std::vector<std::string>{"main", "side", "v1", "cafe", h.second.substr(0, 8)}) {
    auto answers = find_ancestors(h.repo.path(), asked, head);
    ASSERT_TRUE(answers.has_value()) << head << ": " << answers.error().message();
    for (const std::string& name : asked) {
      std::optional<bool> expected = is_ancestor_by_merge_base(h.repo, name, head);
      auto found = answers->find(name);
      // A name left out of the answers turns into nullopt, the value the merge-base helper gives
      // for a name it cannot judge. Yes, no and no answer are thus compared in one expectation.
      std::optional<bool> got =
          found == answers->end() ? std::nullopt : std::optional<bool>(found->second);
      EXPECT_EQ(got, expected) << name << " against " << head;
    }
  }

  // The comparison above is not vacuous.
  auto on_main = find_ancestors(h.repo.path(), asked, "main").value();
  EXPECT_TRUE(on_main.at(h.first));
  EXPECT_TRUE(on_main.at(h.tag_object));  // peeled to its commit
  EXPECT_TRUE(on_main.at(h.second));      // the head itself
  EXPECT_FALSE(on_main.at(h.aside));
  EXPECT_FALSE(on_main.at("cafe"));  // the branch of that name, not an id prefix
  for (const std::string& none : {h.tree, h.blob, h.ambiguous, std::string("deadbeefdeadbeef")})
    EXPECT_FALSE(on_main.contains(none)) << none;
  // No head to ask of is a failure, never a set of missing answers.
  for (const std::string& head : {std::string("nosuch"), h.tree, h.blob}) {
    auto no_head = find_ancestors(h.repo.path(), asked, head);
    ASSERT_FALSE(no_head.has_value()) << head;
    EXPECT_NE(no_head.error().message().find("names no commit git can read"), std::string::npos);
  }
  EXPECT_TRUE(find_ancestors(h.repo.path(), {}, "main").value().empty());
}

TEST(GitAncestry, ThousandsOfNamesCostThreeGitChildrenAFewOneEach) {
  History h;
  TempDir bin;
  const std::string log = (bin.path() / "calls").string();
  const char* real = std::getenv("PATH");
  // Copied because setenv below may invalidate the pointer that getenv returned.
  const std::string saved = real ? real : "";
  // This wrapper logs the subcommand, which is its third argument, and then runs the real git. It
  // puts the saved PATH back first, as otherwise exec would find the wrapper again and loop.
  bin.write("git",
            fmt::format("#!/bin/sh\necho \"$3\" >>'{}'\nPATH='{}' exec git \"$@\"\n", log, saved));
  fs::permissions(bin.path() / "git", fs::perms::owner_all);

  std::set<std::string> names = {h.first.substr(0, 7), h.aside};
  // The unsigned product wraps at 2 to the power of 32, and because the factor is odd the 3000
  // names all differ. The first one, for i = 0, is 9e3779b9.
  for (int i = 0; i < 3000; ++i) names.insert(fmt::format("{:08x}", 0x9e3779b9u * (i + 1)));
  ::setenv("PATH", (bin.path().string() + ":" + saved).c_str(), 1);
  // PATH is put back straight after the call, before any assertion, because a failed ASSERT
  // returns from the test and would leave the wrapper in force for later ones.
  auto answers = find_ancestors(h.repo.path(), names, "main");
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(answers.has_value()) << answers.error().message();
  EXPECT_TRUE(answers->at(h.first.substr(0, 7)));
  EXPECT_FALSE(answers->at(h.aside));
  EXPECT_EQ(bin.read("calls"), "cat-file\ncat-file\nrev-list\n");

  // A few are cheaper asked one by one, which never walks a whole history.
  fs::remove(bin.path() / "calls");
  ::setenv("PATH", (bin.path().string() + ":" + saved).c_str(), 1);
  auto few = find_ancestors(h.repo.path(), {h.first.substr(0, 7), h.aside}, "main");
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(few.value(),
            (std::map<std::string, bool>{{h.first.substr(0, 7), true}, {h.aside, false}}));
  EXPECT_EQ(bin.read("calls"), "cat-file\ncat-file\nmerge-base\nmerge-base\n");
}

TEST(GitAncestry, AHistoryGitCannotReadFailsWithGitsMessage) {
  History h;
  // A loose object lies in a directory named by the first two digits of its id, in a file named by
  // the rest. Removing first breaks the history below both branches, while second and aside can
  // still be read.
  const fs::path object = h.repo.path() / ".git/objects" / h.first.substr(0, 2) / h.first.substr(2);
  ASSERT_TRUE(fs::remove(object));
  // Nine names, eight of them made up, are enough to take the rev-list way, where aside alone is
  // asked through merge-base.
  std::set<std::string> many = {h.aside};
  for (int i = 0; i < 8; ++i) many.insert(fmt::format("{:08x}", 0x9e3779b9u * (i + 1)));
  struct Case {
    std::set<std::string> names;
    std::string message;  // how the failure begins
  };
  for (const Case& c : std::initializer_list<Case>{
           {{h.aside},
            fmt::format("git merge-base --is-ancestor {} main exited Some(1): ", h.aside)},
           {many, "git rev-list " + h.second + " exited Some(128): "},
       }) {
    // In the first case merge-base exits with 1, which otherwise means no. The status alone
    // therefore cannot tell a broken history from an answer, and the failure has to carry git's
    // own message.
    auto answers = find_ancestors(h.repo.path(), c.names, "main");
    ASSERT_FALSE(answers.has_value()) << c.names.size();
    EXPECT_EQ(answers.error().kind(), ErrorKind::Io);
    EXPECT_TRUE(answers.error().message().starts_with(c.message)) << answers.error().message();
    EXPECT_NE(answers.error().message().find("Could not read " + h.first), std::string::npos)
        << answers.error().message();
  }
  // Names git does not know, the lost commit's among them, are still no question.
  EXPECT_TRUE(find_ancestors(h.repo.path(), {h.first, "deadbeef"}, "main").value().empty());
  // Met before the walk reaches the gap, the head itself is answered.
  EXPECT_EQ(find_ancestors(h.repo.path(), {h.second}, "main").value(),
            (std::map<std::string, bool>{{h.second, true}}));
}

TEST(RevListAnswers, MetCommitsUntilAllAreFound) {
  const std::string a(40, 'a'), b(40, 'b'), c(64, 'c');
  struct Case {
    std::string stream;
    std::set<std::string> wanted, met, left;
    std::string message;  // empty: read whole
  };
  // Reading stops once nothing is wanted: `not read` after b does no harm, nor does `junk` when
  // the wanted set is empty. While an id is still wanted, such a line is an error, as are
  // upper-case digits and a last id without its line break.
  const Case cases[] = {
      {a + "\n" + b + "\n" + c + "\n", {b, c}, {b, c}, {}, ""},
      {a + "\n" + b + "\nnot read\n", {b}, {b}, {}, ""},
      {a + "\n", {b}, {}, {b}, ""},
      {"", {b}, {}, {b}, ""},
      {"junk\n", {}, {}, {}, ""},
      {a + "\nfatal: x\n", {b}, {}, {b}, "read git rev-list: not an object id: fatal: x\\n"},
      {a, {b}, {}, {b}, "read git rev-list: not an object id: " + a},
      {std::string(40, 'A') + "\n", {b}, {}, {b}, "read git rev-list: not an object id: "},
  };
  for (const Case& k : cases) {
    std::string_view rest = k.stream;
    BufferedReader reader(
        [&rest](char* buffer, size_t n) -> ssize_t {
          // At most 7 bytes go out per call, so a 41-byte line arrives in six or more pieces that
          // the reader has to join. When rest is used up, take is 0, which signals the end.
          size_t take = std::min<size_t>({n, rest.size(), 7});
          std::copy_n(rest.data(), take, buffer);
          rest.remove_prefix(take);
          return static_cast<ssize_t>(take);
        },
        16);
    // The call moves ids from wanted to met, so it works on a copy and the table stays as it is.
    std::set<std::string> wanted = k.wanted, met;
    ReadStatus read = read_rev_list_commits(reader, wanted, met);
    if (k.message.empty()) {
      ASSERT_TRUE(read.ok()) << read.message();
      EXPECT_EQ(met, k.met) << escape_quoted(k.stream);
      EXPECT_EQ(wanted, k.left) << escape_quoted(k.stream);
    } else {
      ASSERT_FALSE(read.ok()) << escape_quoted(k.stream);
      EXPECT_TRUE(read.message().starts_with(k.message)) << read.message();
    }
  }
}

TEST(CatFileBatchCheck, OneAnswerPerName) {
  const std::string a(40, 'a'), b(64, 'b');
  std::vector<std::optional<std::string>> ids;
  // Answers belong to names by position, so a missing or ambiguous name must still take up its
  // place as nullopt.
  ASSERT_TRUE(parse_batch_check_ids(a + "\nx missing\n" + b + "\nab ambiguous\n", 4, ids).ok());
  EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{a, std::nullopt, b, std::nullopt}));
  // The vector still holds the four entries of the call before; asking for no names has to clear
  // them.
  ASSERT_TRUE(parse_batch_check_ids("", 0, ids).ok());
  EXPECT_TRUE(ids.empty());

  struct Case {
    std::string output;
    size_t count;
    std::string message;
  };
  const Case failures[] = {
      {a + "\n", 2, "read git cat-file: fewer answers than names"},
      {a + "\n" + a + "\n", 1, "read git cat-file: more answers than names"},
      {"\n", 1, "read git cat-file: fewer answers than names"},
      {a + "\n\n" + a + "\n", 3, "read git cat-file: not an object id: "},
      {std::string(40, 'A') + "\n", 1,
       "read git cat-file: not an object id: " + std::string(40, 'A')},
      {"abc\x1b\n", 1, "read git cat-file: not an object id: abc\\u{1b}"},
  };
  for (const Case& c : failures) {
    ReadStatus read = parse_batch_check_ids(c.output, c.count, ids);
    ASSERT_FALSE(read.ok()) << escape_quoted(c.output);
    EXPECT_EQ(read.message(), c.message) << escape_quoted(c.output);
  }
}

}  // namespace
}  // namespace brackwell
