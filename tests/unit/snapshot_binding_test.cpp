// Binding the clean snapshot that content is served from: which commit,
// what the export holds, where its configuration comes from, that it goes
// with the snapshot, and the recheck that the repository has not moved.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/content/snapshot_binding.h"
#include "core/support/error_value.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::GitRepo;
namespace fs = std::filesystem;

std::string error_text(const CommandError& error) {
  return format_command_error(error);
}

// Follows one binding from creation to the end of its scope, then binds an older commit by tag and
// finally tries an object that is not a commit.
TEST(SnapshotBinding, ExportsTheNamedOrCleanHeadAndRemovesItAfterwards) {
  GitRepo repo;
  // The configuration is part of the commit, so the specs_dir value "corpus" checked below shows
  // that the bound configuration was read and not defaulted.
  repo.write("brackwell.toml", "[layout]\nspecs_dir = \"corpus\"\n");
  repo.write("src/a.rs", "fn a() {}\n");
  const std::string first = repo.commit_all("one");
  // An annotated tag is an object of its own that points at the commit, so binding v1 has to
  // follow it to reach the commit id.
  repo.git({"tag", "-a", "v1", "-m", "v1"});
  repo.write("src/b.rs", "fn b() {}\n");
  const std::string second = repo.commit_all("two");

  // Declared outside the block so that the path can still be checked once the binding that owns
  // the directory is gone.
  fs::path export_dir;
  {
    auto bound = bind_clean_snapshot(repo.path(), "  opaque  ", std::nullopt);
    ASSERT_TRUE(bound) << error_text(bound.error());
    export_dir = bound->export_dir.path();
    EXPECT_EQ(bound->commit, second);
    // Git ends its output with a newline; the first 40 characters are the bare SHA-1 id.
    EXPECT_EQ(bound->tree, repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40));
    // The repository label is handed through as given, with its surrounding spaces.
    EXPECT_EQ(bound->repository, "  opaque  ");
    EXPECT_EQ(bound->dirty_state(), DirtyState::CleanWorkingTree);
    EXPECT_EQ(bound->root, export_dir / "tree");
    EXPECT_TRUE(export_dir.filename().string().starts_with("brackwell-content-"));
    // The mask drops the special bits and leaves 0700: the owner has full access and nobody else
    // has any.
    EXPECT_EQ(fs::status(export_dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(bound->root / "src/b.rs"));
    EXPECT_FALSE(fs::exists(bound->root / ".git"));
    EXPECT_EQ(bound->config.layout.specs_dir, "corpus");
    EXPECT_TRUE(recheck_snapshot(repo.path(), std::nullopt, bound->commit));
  }
  EXPECT_FALSE(fs::exists(export_dir));

  auto tagged = bind_clean_snapshot(repo.path(), "r", "v1");
  ASSERT_TRUE(tagged) << error_text(tagged.error());
  EXPECT_EQ(tagged->commit, first);
  // Naming a revision changes the reported state from CleanWorkingTree to CleanExport, because the
  // working tree has no part in what is exported.
  EXPECT_EQ(tagged->dirty_state(), DirtyState::CleanExport);
  EXPECT_FALSE(fs::exists(tagged->root / "src/b.rs"));

  // The tree id names a real object in the repository, so the refusal is about its type and not
  // about a failed lookup.
  const std::string tree = repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40);
  auto not_a_commit = bind_clean_snapshot(repo.path(), "r", tree);
  ASSERT_FALSE(not_a_commit);
  EXPECT_EQ(error_text(not_a_commit.error()),
            "io error: git: '" + tree + "' does not name a commit");
}

TEST(SnapshotBinding, RefusesADirtyTreeAndAMovedRepository) {
  GitRepo repo;
  // A repository without commits has a HEAD that points at nothing yet.
  auto empty = bind_clean_snapshot(repo.path(), "r", std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(error_text(empty.error()), "io error: git: 'HEAD' does not name a commit");

  repo.write(".gitignore", "ignored\n");
  const std::string first = repo.commit_all("one");
  // An ignored file does not make the tree dirty, but the untracked one written next does.
  repo.write("ignored", "x");
  EXPECT_TRUE(bind_clean_snapshot(repo.path(), "r", std::nullopt));
  repo.write("untracked", "x");
  auto dirty = bind_clean_snapshot(repo.path(), "r", std::nullopt);
  ASSERT_FALSE(dirty);
  EXPECT_EQ(error_text(dirty.error()), "refused: dirty-tree: working tree or index is not clean");
  // The same commit binds while the tree is dirty once HEAD is named, since cleanliness matters
  // when no revision is given.
  EXPECT_TRUE(bind_clean_snapshot(repo.path(), "r", "HEAD"));

  // HEAD still names the first commit at this point, so the refusal comes from the untracked file
  // alone.
  auto dirty_recheck = recheck_snapshot(repo.path(), std::nullopt, first);
  ASSERT_FALSE(dirty_recheck);
  EXPECT_EQ(dirty_recheck.error().kind(), ErrorKind::Refused);
  repo.commit_all("two");
  // With a named revision the recheck resolves it again: main now names the second commit, not the
  // one that was bound.
  auto moved = recheck_snapshot(repo.path(), "main", first);
  ASSERT_FALSE(moved);
  EXPECT_EQ(error_text(moved.error()),
            "refused: snapshot-changed: the repository moved while the packet was read");
}

}  // namespace
}  // namespace brackwell
