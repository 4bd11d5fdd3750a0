/*
 * Checks how paths are named relative to a repository root, which files a walk of it lists, and
 * which symbolic links make the guard refuse it. The path tests work on text alone, while the walk
 * and guard tests build small trees in temporary directories. Guard cases mostly go through
 * guard_text, which turns a pass into an empty string and a refusal into its message. Several link
 * targets do not exist, because the verdict rests on the link's text and place, and the link
 * reported must not vary with listing order or thread count.
 */
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/support/worker_pool.h"
#include "core/workspace/link_guard.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/repo_walk.h"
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
  // A path outside the root comes back whole, with the root slash counted as a component, so /r2/x
  // gives //r2/x. A leading dot counts too: ./r does not cover r/x, although the dot inside
  // /r//a/./b.rs is dropped. The byte 0xFF is not valid UTF-8 and comes out as the three bytes of
  // U+FFFD.
  for (const Case& c : std::initializer_list<Case>{
           {"/r", "/r", ""},
           {"/r", "/r/a/b.rs", "a/b.rs"},
           {"/r/", "/r//a/./b.rs", "a/b.rs"},
           {"/r", "/r2/x", "//r2/x"},
           {".", "./specs/a/spec.md", "specs/a/spec.md"},
           {"repo", "repo/specs/", "specs"},
           {"repo", "other/x", "other/x"},
           {"/r/a/b", "/r/a", "//r/a"},
           {"./r", "r/x", "r/x"},
           {"./r", "./r/x", "x"},
           {"r", "r/\xFF/x", "\xEF\xBF\xBD/x"},
           {"\xFF", "\xFF/x", "x"},
       }) {
    EXPECT_EQ(to_repo_relative(c.root, c.path), c.expected) << c.root << " " << c.path;
  }
}

TEST(RepoRelative, ExcludedComponentsAreWholeNames) {
  const std::vector<std::string> target{"target"};
  EXPECT_TRUE(has_excluded_component("/r", "/r/crates/x/target/debug/a", target));
  EXPECT_TRUE(has_excluded_component("/r", "/r/target", target));
  EXPECT_FALSE(has_excluded_component("/r", "/r/targets/a", target));
  EXPECT_FALSE(has_excluded_component("/r/target", "/r/target/a", target));  // the root's own
  EXPECT_TRUE(has_excluded_component("/r", "/elsewhere/target/a", target));  // left whole
  EXPECT_FALSE(has_excluded_component("/r", "/r/target/a", {}));
}

TEST(RepoRelative, NormalisedPathTextAndContainment) {
  // White space at the ends, U+3000 and U+00A0 included, and backslashes are dealt with before one
  // leading ./ is removed. So the first text loses its dot, while ././a keeps one.
  const std::pair<std::string, std::string> texts[] = {
      {" .\\src\\a.rs\t", "src/a.rs"}, {"./", ""},     {".", "."}, {"././a", "./a"},
      {"\u3000a/b\u00a0", "a/b"},      {"a/b", "a/b"},
  };
  for (const auto& [text, expected] : texts) EXPECT_EQ(normalize_path_text(text), expected) << text;

  struct Within {
    const char* dir;
    const char* path;
    bool within;
  };
  // Containment is strict and respects component borders: crates contains neither itself nor
  // crates2/a. An empty directory or a dot stands for the root.
  for (const Within& c : std::initializer_list<Within>{
           {"crates/", "crates/a", true},
           {"crates//", "crates/a", true},
           {"crates", "crates", false},
           {"", "anything", true},
           {".", "a/b", true},
           {"crates", "crates2/a", false},
           {"crates/a", "crates/ab/x", false},
       }) {
    EXPECT_EQ(is_path_within(c.dir, c.path), c.within) << c.dir << " " << c.path;
  }
}

class RepoWalk : public ::testing::Test {
 protected:
  TempDir repo;
  Config config;
};

TEST_F(RepoWalk, SkipsTopLevelGitDerivedStateAndExcludedNames) {
  // src/target is a file, which shows that excluded names apply to files as well as directories.
  // sub/.git/HEAD is kept because .git is skipped at the top level alone.
  for (const char* file : {".git/config", "sub/.git/HEAD", ".derived/x.json", "target/a",
                           "crates/c/node_modules/m/i.js", "state/s", "src/a.rs", "src/target"})
    repo.write(file, "x");
  config.layout.state_dir = "state";
  EXPECT_EQ(list_repo_files(config, repo.path()),
            (std::set<std::string>{"src/a.rs", "sub/.git/HEAD"}));
}

TEST_F(RepoWalk, LinksAreListedAsFilesAndNeverEntered) {
  TempDir outside;
  outside.write("secret.rs", "x");
  repo.write("src/a.rs", "x");
  fs::create_directories(repo.path() / "docs");
  fs::create_symlink(outside.path(), repo.path() / "docs/ext");
  fs::create_symlink(repo.path() / "src", repo.path() / "docs/in");
  // This link leads back to the root, so a walk that entered links would come round through src
  // again.
  fs::create_symlink(repo.path(), repo.path() / "src/loop");
  fs::create_symlink(repo.path() / "missing", repo.path() / "dangling");
  EXPECT_EQ(list_repo_files(config, repo.path()),
            (std::set<std::string>{"dangling", "docs/ext", "docs/in", "src/a.rs", "src/loop"}));
  // Walking a subdirectory still speaks in paths relative to the root.
  std::set<std::string> below;
  walk_repo_files(config, repo.path(), repo.path() / "src", below);
  EXPECT_EQ(below, (std::set<std::string>{"src/a.rs", "src/loop"}));
}

TEST_F(RepoWalk, UnreadableDirectoryIsPassedOver) {
  // Permission bits do not hold root back: the locked directory would be read and the expected
  // list would be wrong.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  repo.write("locked/a.rs", "x");
  repo.write("open/b.rs", "x");
  fs::permissions(repo.path() / "locked", fs::perms::none);
  EXPECT_EQ(list_repo_files(config, repo.path()), std::set<std::string>{"open/b.rs"});
  EXPECT_EQ(refuse_escaping_links(config, repo.path()).has_value(), true);
  // Without its permissions back, the directory could not be emptied when the temporary tree is
  // removed.
  fs::permissions(repo.path() / "locked", fs::perms::owner_all);
}

TEST(ExistingRelativePaths, OnlyRegularFilesInPatternOrder) {
  TempDir repo;
  repo.write("docs/a.md", "x");
  repo.write("docs/sub/b.md", "x");
  repo.write("notes/c.md", "x");
  fs::create_symlink(repo.path() / "gone", repo.path() / "docs/dangling.md");
  fs::create_symlink(repo.path() / "notes/c.md", repo.path() / "docs/linked.md");
  // Results follow the patterns, so notes/c.md comes first. A link to a regular file counts; a
  // dangling link and the directory docs/sub do not. The malformed [bad adds nothing and does not
  // stop the others.
  EXPECT_EQ(collect_existing_relative_paths(repo.path(), {"notes/*", "docs/*", "[bad"}),
            (std::vector<std::string>{"notes/c.md", "docs/a.md", "docs/linked.md"}));
}

// Gives the refusal's message, or an empty string for a pass. The kind is checked with EXPECT
// because the fatal ASSERT forms need a function that returns void.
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
  // Stores the target as given, so a relative one is read from the link's own directory: ../src at
  // docs/in means src under the root. The parents come first because create_symlink does not make
  // them.
  void link(const std::string& at, const fs::path& target) const {
    fs::create_directories((repo.path() / at).parent_path());
    fs::create_symlink(target, repo.path() / at);
  }
};

TEST_F(LinkGuard, LinkOutsideIsRefusedWithItsRelativePath) {
  repo.write("docs/readme.md", "x");
  link("docs/ext", outside.path());
  EXPECT_EQ(guard_text(config, repo.path()),
            "refused to read the repository: 'docs/ext' is a link to " + outside.path().string() +
                ", outside it (spec 144). A governed read through it would judge content the "
                "repository does not hold; remove the link or point it inside the repository");
}

TEST_F(LinkGuard, InsideDanglingExcludedAndGitLinksPass) {
  repo.write("src/a.rs", "x");
  link("docs/in", "../src");
  link("docs/dangling", "../missing");
  // A link that itself bears an excluded name is passed over, like one below an excluded
  // directory. A link named .git passes at depth too, although a real sub/.git is walked for
  // files.
  link("target", outside.path());
  link("sub/.git", outside.path());
  link("build/deep/x", outside.path());  // below an excluded directory
  EXPECT_EQ(guard_text(config, repo.path()), "");
}

TEST_F(LinkGuard, DerivedDirectoryLinkIsJudgedThoughItsNameIsExcluded) {
  link(".derived", outside.path());
  std::string text = guard_text(config, repo.path());
  EXPECT_TRUE(text.starts_with("refused to read the repository: '.derived' is a link to " +
                               outside.path().string() + ", outside it, and the derived tree"))
      << text;
  EXPECT_TRUE(text.ends_with("(a link there that stays inside is spec 127's to judge, on write)"));
}

TEST_F(LinkGuard, AncestorOfTheDerivedDirectoryIsGuarded) {
  config.layout.derived_dir = "./out/.derived/";
  link("out", outside.path());
  EXPECT_NE(guard_text(config, repo.path()).find("'out' is a link to"), std::string::npos);
}

// A reader going straight to the derived tree gets the walk's judgement of
// the links on its way there, and only of those.
TEST_F(LinkGuard, TheWayDownToTheDerivedDirectoryIsJudgedAsTheWalkJudgesIt) {
  config.layout.derived_dir = "./out/.derived/";
  struct Case {
    const char* link;
    bool to_outside;
    bool refused;
  };
  // The full walk would refuse docs/ext, but it passes here because it is not on the way to
  // out/.derived. A link at out/.derived/spec-registry lies below that directory, beyond the part
  // that is judged.
  for (const Case& c : std::initializer_list<Case>{{"out", true, true},
                                                   {"out/.derived", true, true},
                                                   {"out", false, false},
                                                   {"docs/ext", true, false},
                                                   {"out/.derived/spec-registry", true, false}}) {
    TempDir fresh;
    fs::create_directories((fresh.path() / c.link).parent_path());
    std::string inside = "kept";
    // Adds one ../ for each directory above the link, so the text means kept at the root: it stays
    // kept for out and would be ../kept for out/.derived. It has to be relative, because an
    // absolute target counts as outside even when it points into the repository.
    for (fs::path up = fs::path(c.link).parent_path(); !up.empty(); up = up.parent_path())
      inside = "../" + inside;
    fs::create_symlink(c.to_outside ? outside.path() : fs::path(inside), fresh.path() / c.link);
    fs::create_directories(fresh.path() / "kept");
    auto result = refuse_escaping_derived_dir(config, fresh.path());
    EXPECT_EQ(!result, c.refused) << c.link;
    if (!result) {
      // The short check must word its refusal exactly as the full walk does.
      EXPECT_EQ(result.error().message(), guard_text(config, fresh.path())) << c.link;
    }
  }
}

TEST_F(LinkGuard, NothingBelowTheDerivedOrStateDirectoryIsExamined) {
  config.layout.state_dir = "state";
  link(".derived/spec-registry/x", outside.path());
  link("state/x", outside.path());
  EXPECT_EQ(guard_text(config, repo.path()), "");
}

TEST_F(LinkGuard, TheFirstEscapingLinkInNameOrderIsReported) {
  // Directory listings come in no fixed order; the refusal must not depend on it.
  for (const char* name : {"m", "c", "x", "a", "q"}) link(std::string("d/") + name, outside.path());
  for (int run = 0; run < 3; ++run)
    EXPECT_NE(guard_text(config, repo.path()).find("'d/a' is a link"), std::string::npos);
}

// A directory's own links are judged before anything below its
// subdirectories, and subdirectories in name order: the refusal is the one
// that walk meets first, on one thread or on many.
TEST_F(LinkGuard, TheFirstRefusalOfTheDepthFirstWalkWhateverTheThreads) {
  struct Case {
    std::vector<const char*> links;
    const char* first;
  };
  // In the first tree a/z-ext wins over a/b/c/ext, though b sorts before z-ext, because the links
  // in a are judged before its subdirectories are entered. In the third, b comes before z although
  // its link lies much deeper.
  for (const Case& c : std::initializer_list<Case>{
           {{"a/b/c/ext", "a/z-ext", "b/ext"}, "'a/z-ext' is"},
           {{"a/b/c/ext", "b/ext", "a/b/d/e/ext"}, "'a/b/c/ext' is"},
           {{"z/ext", "b/c/d/e/f/ext"}, "'b/c/d/e/f/ext' is"},
       }) {
    TempDir tree;
    // Forty sibling directories give several threads work to share, so they can finish in an order
    // other than the walk's.
    for (int n = 0; n < 40; ++n) tree.write("wide/" + std::to_string(n) + "/f", "x");
    for (const char* at : c.links) {
      fs::create_directories((tree.path() / at).parent_path());
      fs::create_symlink(outside.path(), tree.path() / at);
    }
    for (size_t threads : {1, 8}) {
      WorkerPool pool(threads);
      auto result = refuse_escaping_links(config, tree.path(), pool);
      ASSERT_FALSE(result) << c.first;
      EXPECT_NE(result.error().message().find(c.first), std::string::npos)
          << threads << ": " << result.error().message();
    }
  }
}

TEST_F(LinkGuard, LinkToAnAncestorIsInsideAndNotFollowed) {
  repo.write("a/b/c.rs", "x");
  // Two steps up from a/b reach the root itself, which still counts as inside.
  link("a/b/up", "../..");
  link("a/b/parent", "..");
  EXPECT_EQ(guard_text(config, repo.path()), "");
}

// A link is judged by its text from where it stands, not by what lies
// there: an export of the tree elsewhere must get the same verdict.
TEST(LinkText, AbsoluteOrClimbingAboveTheRootLeadsOut) {
  struct Case {
    const char* place;
    const char* text;
    bool out;
  };
  // The place is the directory that holds the link, and depth is followed step by step. From a,
  // the text b/../.. goes through a/b and a to the root and stays in; b/../../.. takes one step
  // more and leads out. A single step above the root decides it, whatever follows.
  for (const Case& c : std::initializer_list<Case>{
           {"", "a/b", false},
           {"", "/abs/inside/the/repo", true},
           {"", "../x", true},
           {"", "../repo/x", true},  // out and back in still climbs above the root
           {"a/b", "../../x", false},
           {"a/b", "../../../x", true},
           {"a", "b/../..", false},
           {"a", "b/../../..", true},
           {"a", ".//..//./b", false},
           {"a", "././../../", true},
           {"", "x/..", false},
           {"", ".", false},
           {"a/./b//", "../../..", true},
       }) {
    EXPECT_EQ(link_text_leads_out(c.place, c.text), c.out) << c.place << " -> " << c.text;
  }
}

// Each case: the links below a fresh root (place, text) and the link the
// guard names, or "" for a pass.
TEST_F(LinkGuard, LinksAreJudgedLexicallyFromTheirOwnPlace) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;
    std::string refused;
  };
  const std::string out = outside.path().string();
  for (const Case& c : std::vector<Case>{
           // A target that does not exist outside is still outside.
           {{{"specs/001-x/spec.md", "../../../out/spec.md"}}, "specs/001-x/spec.md"},
           {{{"a/x", "../../nowhere"}}, "a/x"},
           {{{"up", "../{root name}/src"}}, "up"},
           {{{"abs", "{root}/src"}}, "abs"},
           // Each link of a chain is judged from its own place.
           {{{"a", "b"}, {"b", "../x"}}, "b"},
           {{{"d/a", "../e/b"}, {"e/b", "../../x"}}, "e/b"},
           // The inner link leaves its own text inside, but after it the
           // outer one's ".." climb above the root.
           {{{"d/x", "sub/../.."}, {"d/sub", ".."}}, "d/x"},
           // What the walk does not enter is judged on the way through it.
           {{{"docs/x", "../target/foo"}, {"target/foo", out}}, "target/foo"},
           {{{"docs/in", "../src"}, {"src/self", "."}, {"a/b/c", "../../src/./"}}, ""},
           {{{"loop1", "loop2"}, {"loop2", "loop1"}}, ""},
       }) {
    TempDir tree;
    // With src in place, the absolute target and the one that goes out and back in both exist
    // inside the tree, so their refusal can come from the text alone.
    fs::create_directories(tree.path() / "src");
    // The temporary root is known only at run time, so the cases carry placeholders. The closing
    // brace keeps {root} from matching inside {root name}.
    auto expand = [&](std::string text) {
      for (auto [name, value] :
           {std::pair<std::string, std::string>{"{root name}", tree.path().filename()},
            {"{root}", tree.path().string()}})
        if (size_t at = text.find(name); at != std::string::npos)
          text.replace(at, name.size(), value);
      return text;
    };
    for (const auto& [at, text] : c.links) {
      fs::create_directories((tree.path() / at).parent_path());
      fs::create_symlink(expand(text), tree.path() / at);
    }
    const std::string text = guard_text(config, tree.path());
    // A passing tree, such as the two links that point at each other, ends here. After a refusal
    // the named link need not be the first one made: where a points to b, the guard names b, and
    // asking leads_outside about a must still find the way out.
    if (c.refused.empty()) {
      EXPECT_EQ(text, "") << c.links.front().first;
      continue;
    }
    std::string target;
    for (const auto& [at, link_text] : c.links)
      if (at == c.refused) target = expand(link_text);
    EXPECT_NE(text.find("'" + c.refused + "' is a link to " + target + ", outside it (spec 144)"),
              std::string::npos)
        << c.refused << ": " << text;
    // A reader that goes down one path gets the same judgement.
    EXPECT_TRUE(leads_outside(tree.path(), tree.path() / c.links.front().first))
        << c.links.front().first;
  }
}

TEST_F(LinkGuard, UnusableRootChecksNothing) {
  // A root that does not exist is a pass, not a refusal.
  EXPECT_EQ(guard_text(config, repo.path() / "missing"), "");
}

TEST(LinkGuardRoots, LeadingDotSlashesAndTrailingSlashesGo) {
  LayoutConfig layout;
  layout.derived_dir = "././x/";
  // Stripping ./ leaves nothing here, and an empty entry is dropped, so the list holds x alone.
  // When both remain, the derived directory comes first.
  layout.state_dir = "./";
  EXPECT_EQ(collect_link_guard_roots(layout), std::vector<std::string>{"x"});
  layout.state_dir = "st";
  EXPECT_EQ(collect_link_guard_roots(layout), (std::vector<std::string>{"x", "st"}));
}

}  // namespace
}  // namespace brackwell
