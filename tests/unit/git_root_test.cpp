// The git front answers for the root alone: a root below the top of its
// work tree is refused by name, git never climbs above the root, and the
// variables and files that move a repository or rewrite its history are
// set aside.

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/git/ancestry.h"
#include "core/git/git_command.h"
#include "core/git/revisions.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::GitRepo;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(GitRoot, OnlyTheTopOfAWorkTreeIsARoot) {
  GitRepo outer;
  outer.write("sub/deeper/a.txt", "a\n");
  outer.write("nested/b.txt", "b\n");
  outer.commit_all("one");
  outer.git({"init", "-q", (outer.path() / "nested").string()});
  TempDir none;
  struct Case {
    fs::path root;
    bool refused;
  };
  const Case cases[] = {
      {outer.path(), false},
      {outer.path() / "sub", true},
      {outer.path() / "sub/deeper", true},
      {outer.path() / "sub/../sub", true},
      {outer.path() / "nested", false},
      {none.path(), false},
      {outer.path() / "missing", false},
  };
  const std::string top = fs::canonical(outer.path()).string();
  for (const Case& c : cases) {
    auto checked = require_work_tree_top(c.root);
    EXPECT_EQ(!checked.has_value(), c.refused) << c.root;
    if (checked) continue;
    EXPECT_EQ(checked.error().kind(), ErrorKind::Refused);
    EXPECT_NE(checked.error().message().find("'" + c.root.string() +
                                             "' is not the top of its "
                                             "git work tree '" +
                                             top + "'"),
              std::string::npos)
        << checked.error().message();
  }
  // Asked anyway, git does not find the enclosing repository.
  EXPECT_FALSE(resolve_commit(outer.path() / "sub", "HEAD").has_value());
  EXPECT_TRUE(resolve_commit(outer.path(), "HEAD").has_value());
}

TEST(GitRoot, InheritedRepositoryVariablesAndGraftsAreSetAside) {
  GitRepo repo, other;
  repo.write("a.txt", "a\n");
  const std::string first = repo.commit_all("one");
  repo.write("a.txt", "b\n");
  const std::string second = repo.commit_all("two");
  other.write("x.txt", "x\n");
  other.commit_all("elsewhere");
  repo.write(".git/info/grafts", second + "\n");  // makes `second` a root commit

  ::setenv("GIT_DIR", (other.path() / ".git").c_str(), 1);
  ::setenv("GIT_OBJECT_DIRECTORY", (other.path() / ".git/objects").c_str(), 1);
  ::setenv("GIT_NAMESPACE", "elsewhere", 1);
  auto head = resolve_commit(repo.path(), "HEAD");
  auto ancestry = find_ancestors(repo.path(), {first}, second);
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_OBJECT_DIRECTORY");
  ::unsetenv("GIT_NAMESPACE");
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(*head, second);
  ASSERT_TRUE(ancestry.has_value()) << ancestry.error().message();
  EXPECT_EQ(ancestry->at(first), true);
}

}  // namespace
}  // namespace brackwell
