// The git front on scratch repositories made with real git.

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "core/git/change_set.h"
#include "core/git/changes.h"
#include "core/git/materialise.h"
#include "core/git/revisions.h"
#include "core/git/scratch_dir.h"
#include "core/git/show_file.h"
#include "core/git/tree_export.h"
#include "core/git/worktree_status.h"
#include "core/support/text.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::GitRepo;
using testing::TempDir;
namespace fs = std::filesystem;

std::string trimmed(std::string text) {
  // The explicit std::string gives the caller a copy of its own, since the parameter dies on
  // return.
  return std::string(trim_white_space(text));
}

// The change set that couple reads: the -U0 diff completed by the listing.
ChangeSet read_change(const GitRepo& repo, const std::string& base, const std::string& head) {
  // Three dots compare head with the merge base, while the listing below compares base and head
  // directly. The two describe the same change here because each test passes a base that is an
  // ancestor of its head.
  auto diff = run_git_diff_u0(repo.path(), base + "..." + head);
  EXPECT_TRUE(diff.has_value()) << (diff ? "" : diff.error().message());
  // After a failed diff the empty text parses to an empty set. The checks are EXPECT and not
  // ASSERT because ASSERT cannot be used in a function that returns a value.
  ChangeSet changes = parse_unified_diff_files(diff ? *diff : "");
  auto entries = run_git_name_status(repo.path(), {base, head});
  EXPECT_TRUE(entries.has_value());
  if (entries) merge_name_status(changes, *entries);
  return changes;
}

TEST(GitRevisions, ResolveCommitsTreesAndTags) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  std::string commit = repo.commit_all("one");
  // An annotated tag is an object of its own, so v1 has to be followed to its commit, and for
  // ObjectKind::Tree one step further to the tree.
  repo.git({"tag", "-a", "-m", "annotated", "v1"});
  std::string tree = trimmed(repo.git({"rev-parse", "HEAD^{tree}"}));

  EXPECT_EQ(resolve_commit(repo.path(), "v1").value(), commit);
  EXPECT_EQ(resolve_commit(repo.path(), "main").value(), commit);
  EXPECT_EQ(resolve_object(repo.path(), "v1", ObjectKind::Tree).value(), tree);
  EXPECT_EQ(resolve_revision(repo.path(), "HEAD").value(), commit);

  struct Case {
    std::string rev;
    ObjectKind kind;
    std::string message;
  };
  // A tree exists but cannot be followed to a commit, so its id fails with the same message as an
  // unknown name.
  const Case failures[] = {
      {tree, ObjectKind::Commit, "git: '" + tree + "' does not name a commit"},
      {"nosuchrev", ObjectKind::Commit, "git: 'nosuchrev' does not name a commit"},
      {"nosuchrev", ObjectKind::Tree, "git: 'nosuchrev' does not name a tree"},
      // After --end-of-options a leading "-" is a revision, never an option.
      {"--output=x", ObjectKind::Commit, "git: '--output=x' does not name a commit"},
  };
  for (const Case& c : failures) {
    auto resolved = resolve_object(repo.path(), c.rev, c.kind);
    ASSERT_FALSE(resolved.has_value()) << c.rev;
    EXPECT_EQ(resolved.error().kind(), ErrorKind::Io);
    EXPECT_EQ(resolved.error().message(), c.message);
  }
  // A file called x would show that git had taken the revision for an output option.
  EXPECT_FALSE(repo.exists("x"));
  auto bad = resolve_revision(repo.path(), "nosuchrev");
  ASSERT_FALSE(bad.has_value());
  // rfind with position 0 is a prefix test: it gives 0 only when the message starts with the text.
  // What git prints after "fatal:" is left open. Unlike resolve_object, this call reports the
  // command and its exit code.
  EXPECT_EQ(bad.error().message().rfind("git rev-parse nosuchrev exited Some(128): fatal:", 0), 0u)
      << bad.error().message();
}

TEST(GitRevisions, EmptyRepositoryHasNoHead) {
  GitRepo repo;
  // HEAD of a new repository names a branch with no commit yet, which has to read like any other
  // name that resolves to nothing.
  EXPECT_EQ(resolve_commit(repo.path(), "HEAD").error().message(),
            "git: 'HEAD' does not name a commit");
}

TEST(GitRevisions, MergeBaseOfUnrelatedHistories) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  std::string a = repo.commit_all("one");
  // An orphan branch starts without a parent but keeps the index, so the second commit shares
  // files with the first and yet no history.
  repo.git({"checkout", "-q", "--orphan", "other"});
  repo.write("b.txt", "b\n");
  std::string b = repo.commit_all("two");
  auto base = find_merge_base(repo.path(), a, b);
  ASSERT_FALSE(base.has_value());
  EXPECT_EQ(base.error().kind(), ErrorKind::Io);
  // With no common ancestor git merge-base exits with 1 and prints nothing, so the message ends
  // right after the colon and space.
  EXPECT_EQ(base.error().message(), "git merge-base " + a + " " + b + " exited Some(1): ");

  // side starts at the first commit, where main still stands, so that commit is the merge base of
  // main and side.
  repo.git({"checkout", "-q", "-b", "side", a});
  repo.write("c.txt", "c\n");
  std::string c = repo.commit_all("three");
  EXPECT_EQ(find_merge_base(repo.path(), "main", c).value(), a);
}

TEST(GitChanges, LinesDeletionsAndFilesWithoutText) {
  GitRepo repo;
  repo.write("keep.rs", "1\n2\n3\n4\n5\n6\n");
  repo.write("gone.rs", "x\n");
  repo.write("old.rs", "moved\n");
  // The length is given because the literal holds NUL bytes and would otherwise end at the first
  // one. Those NULs also make git treat the file as binary, so its diff has no hunks.
  repo.write("logo.png", std::string("\x89PNG\0\0\x01", 7));
  repo.write("mode.sh", "echo\n");
  std::string base = repo.commit_all("base");
  repo.write("keep.rs", "1\nTWO\n3\n4\n5\n6\n7\n8\n");
  fs::remove(repo.path() / "gone.rs");
  fs::rename(repo.path() / "old.rs", repo.path() / "new.rs");
  repo.write("logo.png", std::string("\x89PNG\0\0\x02", 7));
  // A change of mode alone gives no hunks either, so mode.sh, like logo.png, reaches the change
  // set only through the listing.
  fs::permissions(repo.path() / "mode.sh", fs::perms::owner_exec, fs::perm_options::add);
  std::string head = repo.commit_all("head");

  // keep.rs has two hunks. "-2 +2" replaces a line: it wrote 2 to 2, its lines run on to 3, and
  // the old side is 2 to 2. "-6,0 +7,2" only adds: lines and written are both 7 to 8, and the old
  // side names the neighbours 6 and 7. The renamed file stands as a deletion of old.rs and a new
  // new.rs.
  ChangeSet expected = {
      {"gone.rs", {}, true, {{1, 1}}},
      {"keep.rs", {{2, 3}, {7, 8}}, false, {{2, 2}, {6, 7}}, false, {{2, 2}, {7, 8}}},
      {"logo.png", {}, false},
      {"mode.sh", {}, false},
      {"new.rs", {{1, 1}}, false, {{1, 1}}, false, {{1, 1}}},
      {"old.rs", {}, true, {{1, 1}}},
  };
  EXPECT_EQ(read_change(repo, base, head), expected);
  EXPECT_EQ(
      list_changed_paths(repo.path(), base, head).value(),
      (std::vector<std::string>{"gone.rs", "keep.rs", "logo.png", "mode.sh", "new.rs", "old.rs"}));
  auto entries = run_git_name_status(repo.path(), {base, head}).value();
  // Only the deletions come out. Were the rename listed as a single R entry, old.rs would be
  // missing here, because such an entry keeps just the new path.
  EXPECT_EQ(collect_entry_paths(entries), (std::set<std::string>{"gone.rs", "old.rs"}));
}

TEST(GitChanges, FileNamedLikeTheRevisionBreaksNothing) {
  GitRepo repo;
  // git calls an argument ambiguous when it names both a revision and a file, unless the command
  // line settles which is meant. These two files put that to each call below.
  repo.write("HEAD", "a file called HEAD\n");
  repo.write("main", "and one called main\n");
  std::string base = repo.commit_all("base");
  repo.write("HEAD", "changed\n");
  std::string head = repo.commit_all("head");
  // A third text makes the working tree differ from HEAD, so the diff against HEAD has one
  // replaced line to show.
  repo.write("HEAD", "changed in the working tree\n");

  auto worktree = run_git_diff_u0(repo.path(), "HEAD");
  ASSERT_TRUE(worktree.has_value()) << worktree.error().message();
  EXPECT_EQ(parse_unified_diff_files(*worktree),
            (ChangeSet{{"HEAD", {{1, 2}}, false, {{1, 1}}, false, {{1, 1}}}}));
  // Only the file HEAD differs between the two commits; main was committed once and left alone.
  EXPECT_EQ(list_changed_paths(repo.path(), "HEAD~1", "HEAD").value(),
            std::vector<std::string>{"HEAD"});
  EXPECT_EQ(git_show_file(repo.path(), "HEAD", "main"), "and one called main\n");
}

TEST(GitChanges, QuotedPathsComeOutUnquoted) {
  GitRepo repo;
  repo.write("plain.txt", "p\n");
  std::string base = repo.commit_all("base");
  // git puts names with a quote, tab, backslash or, by default, non-ASCII bytes in C quotes in
  // diff headers. A name with a space stays bare but is followed by a tab on the --- and +++
  // lines. Both forms must come back as the real name, or merging the listing would add a second
  // entry for the same file.
  for (std::string name :
       {"q\"uote.txt", "ta\tb.txt", "caf\xC3\xA9.txt", "sp ace.txt", "back\\slash"})
    repo.write(name, "x\n");
  std::string head = repo.commit_all("head");
  ChangeSet expected = {
      {"back\\slash", {{1, 1}}, false, {{1, 1}}, false, {{1, 1}}},
      {"caf\xC3\xA9.txt", {{1, 1}}, false, {{1, 1}}, false, {{1, 1}}},
      {"q\"uote.txt", {{1, 1}}, false, {{1, 1}}, false, {{1, 1}}},
      {"sp ace.txt", {{1, 1}}, false, {{1, 1}}, false, {{1, 1}}},
      {"ta\tb.txt", {{1, 1}}, false, {{1, 1}}, false, {{1, 1}}},
  };
  EXPECT_EQ(read_change(repo, base, head), expected);
}

TEST(GitChanges, UserConfigurationDoesNotChangeWhatIsRead) {
  GitRepo repo;
  repo.write("f.txt", "1\n2\n3\n4\n5\n");
  std::string base = repo.commit_all("base");
  repo.write("f.txt", "ONE\n2\n3\n4\nFIVE\n");
  // Ties *.txt to the diff driver "shout", which has no effect until the configuration below
  // defines its textconv.
  repo.write(".gitattributes", "*.txt diff=shout\n");
  std::string head = repo.commit_all("head");
  for (auto [key, value] : {std::pair{"diff.mnemonicPrefix", "true"},
                            {"diff.noprefix", "true"},
                            {"diff.interHunkContext", "10"},
                            {"diff.external", "false"},
                            {"diff.shout.textconv", "tr a-z A-Z <"},
                            {"color.diff", "always"}})
    repo.git({"config", key, value});
  // A replaced line touches the one after it; it wrote only itself.
  ChangeSet expected = {
      {".gitattributes", {{1, 1}}, false, {{1, 1}}, false, {{1, 1}}},
      {"f.txt", {{1, 2}, {5, 6}}, false, {{1, 1}, {5, 5}}, false, {{1, 1}, {5, 5}}}};
  EXPECT_EQ(read_change(repo, base, head), expected);
}

TEST(GitChanges, FailuresNameTheCommand) {
  GitRepo repo;
  repo.write("a", "a\n");
  repo.commit_all("one");
  auto diff = run_git_diff_u0(repo.path(), "nosuch...HEAD");
  ASSERT_FALSE(diff.has_value());
  // 128 is git's exit code for a fatal error. Only the start of the message is fixed, as the rest
  // is git's own wording.
  EXPECT_EQ(diff.error().message().rfind("git diff exited Some(128): fatal: ", 0), 0u);
  // The diff's stderr is given as printed, line feed included.
  EXPECT_EQ(diff.error().message().back(), '\n');
  auto listing = run_git_name_status(repo.path(), {"nosuch", "HEAD"});
  ASSERT_FALSE(listing.has_value());
  EXPECT_EQ(listing.error().message().rfind("git diff --name-status exited Some(128): fatal: ", 0),
            0u);
  // The listing's error drops the final line feed that the diff's error keeps, so the two messages
  // cannot be handled alike.
  EXPECT_NE(listing.error().message().back(), '\n');

  TempDir not_a_repo;
  auto outside = resolve_revision(not_a_repo.path(), "HEAD");
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message().rfind("git rev-parse HEAD exited Some(128): ", 0), 0u);
}

TEST(GitChanges, InheritedRepositoryVariablesAreDropped) {
  GitRepo repo;
  repo.write("a", "a\n");
  std::string commit = repo.commit_all("one");
  // As a hook would leave them: pointing at some other repository.
  TempDir elsewhere;
  ::setenv("GIT_DIR", elsewhere.path().c_str(), 1);
  ::setenv("GIT_WORK_TREE", elsewhere.path().c_str(), 1);
  ::setenv("GIT_INDEX_FILE", (elsewhere.path() / "index").c_str(), 1);
  // Both calls run while the variables are set. If those reached git, it would look for the
  // repository in an empty directory and both calls would fail.
  auto resolved = resolve_commit(repo.path(), "HEAD");
  auto clean = require_clean_worktree(repo.path());
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_WORK_TREE");
  ::unsetenv("GIT_INDEX_FILE");
  EXPECT_EQ(resolved.value(), commit);
  EXPECT_TRUE(clean.has_value());
}

TEST(GitShowFile, TextAtARevisionOrNothing) {
  GitRepo repo;
  repo.write("docs/a.md", "first\n");
  repo.commit_all("one");
  repo.write("docs/a.md", "second\n");
  repo.write("HEAD:docs/a.md", "a file named like the argument\n");
  // The committed text comes back, not the "second" that is now in the working tree.
  EXPECT_EQ(git_show_file(repo.path(), "HEAD", "docs/a.md"), "first\n");
  // A missing path and an unknown revision both give nullopt, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(git_show_file(repo.path(), "HEAD", "docs/missing.md"), std::nullopt);
  EXPECT_EQ(git_show_file(repo.path(), "nosuchrev", "docs/a.md"), std::nullopt);
}

TEST(GitWorktree, CleanCheck) {
  GitRepo repo;
  repo.write(".gitignore", "*.log\n");
  repo.write("a.txt", "a\n");
  repo.commit_all("one");
  repo.write("build.log", "ignored files do not count\n");
  EXPECT_TRUE(require_clean_worktree(repo.path()).has_value());

  // Compares kind and message both: a dirty tree is Refused with a fixed text, which sets it apart
  // from a git command that failed.
  auto refused = [&] {
    auto clean = require_clean_worktree(repo.path());
    return !clean && clean.error().kind() == ErrorKind::Refused &&
           clean.error().message() == "dirty-tree: working tree or index is not clean";
  };
  repo.write("new.txt", "untracked\n");
  EXPECT_TRUE(refused());
  // Puts the tree back to clean, so that the next refusal can come only from the edit of the
  // tracked file.
  fs::remove(repo.path() / "new.txt");
  repo.write("a.txt", "changed\n");
  EXPECT_TRUE(refused());
  // Now the working tree matches the index and only the index differs from HEAD, which still has
  // to be refused.
  repo.git({"add", "a.txt"});
  EXPECT_TRUE(refused());

  TempDir not_a_repo;
  auto outside = require_clean_worktree(not_a_repo.path());
  ASSERT_FALSE(outside.has_value());
  // The whole message is compared: this error gives the exit code without git's own text.
  EXPECT_EQ(outside.error().message(), "git status exited Some(128)");
}

std::string read_file(const fs::path& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
  // string, so two missing files would compare equal.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GitMaterialise, LeavesIndexAndWorkingTreeAlone) {
  GitRepo repo;
  repo.write("src/lib.rs", "committed\n");
  repo.write("README.md", "readme\n");
  repo.commit_all("one");
  // One unstaged edit and one staged new file: the call must neither export them nor disturb them.
  repo.write("src/lib.rs", "edited, unstaged\n");
  repo.write("staged.txt", "staged\n");
  repo.git({"add", "staged.txt"});
  std::string status = repo.git({"status", "--porcelain"});
  // Read after git status, which may itself refresh the index and rewrite the file.
  std::string index = read_file(repo.path() / ".git/index");

  TempDir out;
  fs::create_directory(out.path() / "head");
  // The tree is read into an index file of its own, head.index, beside the target directory. That
  // is how the files can be written out while the repository's index keeps its bytes.
  auto done = materialise_tree(repo.path(), out.path() / "head.index", "HEAD", out.path() / "head");
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(out.read("head/src/lib.rs"), "committed\n");
  EXPECT_EQ(out.read("head/README.md"), "readme\n");
  EXPECT_FALSE(out.exists("head/staged.txt"));
  EXPECT_TRUE(out.exists("head.index"));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), status);
  EXPECT_EQ(read_file(repo.path() / ".git/index"), index);

  auto bad = materialise_tree(repo.path(), out.path() / "x.index", "nosuchrev", out.path() / "x");
  ASSERT_FALSE(bad.has_value());
  // The error comes from read-tree, the step that loads the revision, so no file has been written
  // and the directory x does not appear.
  EXPECT_EQ(bad.error().message().rfind("git read-tree exited Some(128): fatal: ", 0), 0u);
  EXPECT_FALSE(out.exists("x"));
}

TEST(GitTreeExport, WritesEveryBlobAsAPlainFile) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  // NUL, 0xFF and a line feed, three bytes with the length given, show that contents pass through
  // neither as C strings nor as UTF-8 text.
  repo.write("deep/er/b.bin", std::string("\0\xFF\n", 3));
  repo.write("run.sh", "#!/bin/sh\n");
  fs::permissions(repo.path() / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_symlink("a.txt", repo.path() / "link");
  repo.commit_all("one");
  // A submodule entry: exported as nothing.
  repo.git({"update-index", "--add", "--cacheinfo",
            "160000,1111111111111111111111111111111111111111,vendor/sub"});
  // Commits the index as it stands. Staging the whole tree first would drop the submodule entry
  // again, because nothing exists at vendor/sub on disk.
  repo.git({"commit", "-q", "-m", "submodule"});
  std::string tree = resolve_object(repo.path(), "HEAD", ObjectKind::Tree).value();

  TempDir out;
  auto exported = export_tree(repo.path(), tree, out.path());
  ASSERT_TRUE(exported.has_value()) << exported.error().message();
  EXPECT_EQ(out.read("a.txt"), "a\n");
  EXPECT_EQ(out.read("deep/er/b.bin"), std::string("\0\xFF\n", 3));
  // A symbolic link is written as a plain file holding its target, so nothing in the export points
  // elsewhere. The returned list names such paths, since the files alone no longer show that they
  // were links.
  EXPECT_EQ(out.read("link"), "a.txt");
  EXPECT_FALSE(fs::is_symlink(out.path() / "link"));
  EXPECT_EQ(*exported, std::vector<std::string>{"link"});
  EXPECT_FALSE(out.exists("vendor/sub"));
  struct stat st;
  ASSERT_EQ(::stat((out.path() / "run.sh").c_str(), &st), 0);
  // The executable bit is not carried over either, although run.sh was committed with it.
  EXPECT_EQ(st.st_mode & S_IXUSR, 0u);

  auto listed = list_tree_blobs(repo.path(), tree).value();
  // The four are a.txt, deep/er/b.bin, link and run.sh; the submodule entry is not a blob and is
  // not counted.
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(list_tree_blobs(repo.path(), "nosuch").error().message(),
            "could not enumerate exported revision");
}

TEST(GitTreeExport, EmptyTreeStartsNoCatFile) {
  GitRepo repo;
  repo.git({"commit", "-q", "--allow-empty", "-m", "empty"});
  std::string tree = resolve_object(repo.path(), "HEAD", ObjectKind::Tree).value();
  TempDir out;
  ASSERT_TRUE(export_tree(repo.path(), tree, out.path()).has_value());
  EXPECT_TRUE(fs::is_empty(out.path()));
  int calls = 0;
  // An empty list of blobs is a success, and the sink must not be called for it.
  EXPECT_TRUE(stream_blobs(
                  repo.path(), {},
                  [&](const TreeBlob&, std::string) {
                    ++calls;
                    return ReadStatus{};
                  },
                  out.path())
                  .has_value());
  EXPECT_EQ(calls, 0);
}

TEST(GitTreeExport, MissingObjectAndSinkFailuresStopTheExport) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.commit_all("one");
  auto blobs = list_tree_blobs(repo.path(), "HEAD").value();
  ASSERT_EQ(blobs.size(), 2u);

  // The first id is real and the second is in no object store, so the failure comes after one good
  // answer and must name the path "ghost", not the id.
  std::vector<TreeBlob> with_missing = {blobs[0],
                                        {"2222222222222222222222222222222222222222", "ghost"}};
  TempDir spool;
  auto missing = stream_blobs(
      repo.path(), with_missing, [](const TreeBlob&, std::string) { return ReadStatus{}; },
      spool.path());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "could not read exported blob for 'ghost'");

  // The sink refuses the first blob it gets. Its message has to come back unchanged, and because
  // it names a.txt it also shows that the stream stopped before b.txt.
  auto refused = stream_blobs(
      repo.path(), blobs,
      [](const TreeBlob& blob, std::string) {
        return ReadStatus::fail("write exported path " + blob.path + ": Read-only file system");
      },
      spool.path());
  // The spool has no name, so nothing is left behind either way.
  EXPECT_TRUE(fs::is_empty(spool.path()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "write exported path a.txt: Read-only file system");
}

TEST(GitTreeExport, ManyBlobsThroughOneChild) {
  GitRepo repo;
  // Each file holds its own number, so a content paired with the wrong path shows at once. File
  // 1995 lands in d6, since 1995 = 17 * 117 + 6.
  for (int i = 0; i < 2000; ++i)
    repo.write(fmt::format("d{}/f{}.txt", i % 17, i), std::to_string(i));
  repo.commit_all("many");
  TempDir out;
  ASSERT_TRUE(export_tree(repo.path(), "HEAD", out.path()).has_value());
  EXPECT_EQ(out.read("d6/f1995.txt"), "1995");
  EXPECT_EQ(out.read("d0/f0.txt"), "0");
}

TEST(ScratchDir, PrivateNamedAndRemovedWithoutFollowingLinks) {
  TempDir parent;
  TempDir outside;
  outside.write("keep.txt", "must survive");
  fs::path made;
  {
    // The fields are the purpose, the retry policy, the message for giving up, the parent
    // directory and a number. Fixing that number at 42 makes the whole name predictable.
    auto dir =
        create_scratch_dir({"delta", ScratchRetry::OnCollision, "exhausted", parent.path(), 42});
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    made = dir->path();
    // The name is made of the purpose, the process id, the number given and the attempt, which
    // counts from 0.
    EXPECT_EQ(made.filename().string(), fmt::format("brackwell-delta-{}-42-0", ::getpid()));
    struct stat st;
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    // The mask leaves only the permission bits: the owner has full access, group and others have
    // none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto head = dir->make_subdir("head");
    ASSERT_TRUE(head.has_value());
    // make_subdir does not reuse a directory that exists; a second call with the same name is an
    // error.
    EXPECT_EQ(dir->make_subdir("head").error().message(),
              fmt::format("create {}: File exists", (made / "head").string()));
    // A removal that followed this link would empty the outside directory and take keep.txt with
    // it. Only the link itself may go.
    fs::create_directory_symlink(outside.path(), *head / "escape");
    fs::create_symlink(outside.path() / "keep.txt", made / "file-link");
    std::ofstream(*head / "f.txt") << "x";
    fs::create_directories(*head / "a/b/c");
  }
  // symlink_status looks at the path itself, so even a dangling link left in its place would count
  // as still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  EXPECT_EQ(outside.read("keep.txt"), "must survive");
}

TEST(ScratchDir, RetriesPerPolicy) {
  TempDir parent;
  std::string pid = std::to_string(::getpid());
  auto name = [&](int attempt) {
    return parent.path() / fmt::format("brackwell-content-{}-7-{}", pid, attempt);
  };
  // Attempt 0 is taken, so the policy has to move on and the directory gets the name of attempt 1.
  fs::create_directory(name(0));
  {
    auto dir = create_scratch_dir({"content", ScratchRetry::OnCollision, "x", parent.path(), 7});
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->path(), name(1));
  }
  // The directory of attempt 1 went away with its scope, so this fills every name from 0 to 15.
  // After 16 collisions the call gives up with the message passed in.
  for (int attempt = 0; attempt < 16; ++attempt) fs::create_directories(name(attempt));
  auto full = create_scratch_dir({"content", ScratchRetry::OnCollision,
                                  "could not create content export directory", parent.path(), 7});
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().kind(), ErrorKind::Io);
  EXPECT_EQ(full.error().message(), "could not create content export directory");

  fs::path missing = parent.path() / "missing";
  // A missing parent is not a collision, so OnCollision stops at attempt 0 and reports the path
  // and the system's reason.
  auto no_parent = create_scratch_dir({"content", ScratchRetry::OnCollision, "x", missing, 7});
  ASSERT_FALSE(no_parent.has_value());
  EXPECT_EQ(no_parent.error().message(),
            fmt::format("create {}/brackwell-content-{}-7-0: No such file or directory",
                        missing.string(), pid));
  // Under OnAnyFailure the same missing parent ends in the caller's message, and the system's
  // reason is not shown.
  auto any =
      create_scratch_dir({"affected", ScratchRetry::OnAnyFailure,
                          "could not create a temporary directory for the head tree", missing, 7});
  ASSERT_FALSE(any.has_value());
  EXPECT_EQ(any.error().message(), "could not create a temporary directory for the head tree");
}

TEST(ScratchDir, DefaultsToTheSystemTemporaryDirectory) {
  // Parent and number are left out, so both take their defaults. The number is then not known
  // here, which is why only the start of the name is checked below.
  auto dir = create_scratch_dir({"couple", ScratchRetry::OnAnyFailure, "x"});
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(dir->path().parent_path(), fs::temp_directory_path());
  EXPECT_EQ(dir->path().filename().string().rfind("brackwell-couple-", 0), 0u);
}

}  // namespace
}  // namespace brackwell
