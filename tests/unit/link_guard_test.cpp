#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/repo_paths.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(RepoRelative, ComponentsBelowTheRootOrTheWholePath) {
  struct Case {
    const char* root;
    const char* path;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/r", "/r", ""},
           {"/r", "/r/a/b.rs", "a/b.rs"},
           {"/r/", "/r//a/./b.rs", "a/b.rs"},
           {"/r", "/r2/x", "//r2/x"},
           {".", "./specs/a/spec.md", "specs/a/spec.md"},
           {"repo", "repo/specs/", "specs"},
           {"repo", "other/x", "other/x"},
       }) {
    EXPECT_EQ(to_repo_relative(c.root, c.path), c.expected) << c.root << " " << c.path;
  }
}

std::string guard_text(const Config& config, const fs::path& root) {
  auto result = refuse_escaping_links(config, root);
  if (result) return "";
  EXPECT_EQ(result.error().kind(), ErrorKind::Refused);
  return result.error().message();
}

class LinkGuard : public ::testing::Test {
 protected:
  TempDir repo;
  TempDir outside;
  Config config;
  fs::path outside_canonical() const { return fs::canonical(outside.path()); }
  void link(const std::string& at, const fs::path& target) const {
    fs::create_directories((repo.path() / at).parent_path());
    fs::create_symlink(target, repo.path() / at);
  }
};

TEST_F(LinkGuard, LinkOutsideIsRefusedWithItsRelativePath) {
  repo.write("docs/readme.md", "x");
  link("docs/ext", outside.path());
  EXPECT_EQ(guard_text(config, repo.path()),
            "refused to read the repository: 'docs/ext' is a link to " +
                outside_canonical().string() +
                ", outside it (spec 144). A governed read through it would judge content the "
                "repository does not hold; remove the link or point it inside the repository");
}

TEST_F(LinkGuard, InsideDanglingExcludedAndGitLinksPass) {
  repo.write("src/a.rs", "x");
  link("docs/in", repo.path() / "src");
  link("docs/dangling", repo.path() / "missing");
  link("target", outside.path());
  link("sub/.git", outside.path());
  link("build/deep/x", outside.path());  // below an excluded directory
  EXPECT_EQ(guard_text(config, repo.path()), "");
}

TEST_F(LinkGuard, DerivedDirectoryLinkIsJudgedThoughItsNameIsExcluded) {
  link(".derived", outside.path());
  std::string text = guard_text(config, repo.path());
  EXPECT_TRUE(text.starts_with("refused to read the repository: '.derived' is a link to " +
                               outside_canonical().string() + ", outside it, and the derived tree"))
      << text;
  EXPECT_TRUE(text.ends_with("(a link there that stays inside is spec 127's to judge, on write)"));
}

TEST_F(LinkGuard, AncestorOfTheDerivedDirectoryIsGuarded) {
  config.layout.derived_dir = "./out/.derived/";
  link("out", outside.path());
  EXPECT_NE(guard_text(config, repo.path()).find("'out' is a link to"), std::string::npos);
}

TEST_F(LinkGuard, NothingBelowTheDerivedOrStateDirectoryIsExamined) {
  config.layout.state_dir = "state";
  link(".derived/spec-registry/x", outside.path());
  link("state/x", outside.path());
  EXPECT_EQ(guard_text(config, repo.path()), "");
}

TEST_F(LinkGuard, UnusableRootChecksNothing) {
  EXPECT_EQ(guard_text(config, repo.path() / "missing"), "");
}

TEST(LinkGuardRoots, LeadingDotSlashesAndTrailingSlashesGo) {
  LayoutConfig layout;
  layout.derived_dir = "././x/";
  layout.state_dir = "./";
  EXPECT_EQ(collect_link_guard_roots(layout), std::vector<std::string>{"x"});
  layout.state_dir = "st";
  EXPECT_EQ(collect_link_guard_roots(layout), (std::vector<std::string>{"x", "st"}));
}

}  // namespace
}  // namespace brackwell
