/*
 * Applies compaction results to real temporary directory trees and checks what is left on disk. A
 * shared tree and a shared result serve as the base, which single tests alter before the apply. An
 * apply that succeeds must leave the moved, rewritten and removed paths in their final state, and
 * one that fails must leave the files it started from. Refusals are told apart from I/O failures
 * by the error kind.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/compact/apply.h"
#include "core/compact/read_record.h"
#include "core/support/error_value.h"
#include "core/support/unique_fd.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at the entry itself, so a link in place of a file would not report its target's
// mode. The mask drops the file type bits.
mode_t mode_of(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Each write gives the new path, the path it comes from and the content. The first two move files
// out of specs/001-a; the third has equal paths and rewrites docs/x.md in place. The read record
// is not filled here, so a test about changes since the read has to add its own entries.
CompactionResult moving_result() {
  CompactionResult result;
  result.removed_directories = {"specs/002-b"};
  result.writes = {{"specs/000-a/spec.md", "specs/001-a/spec.md", "new a\n"},
                   {"specs/000-a/run.sh", "specs/001-a/run.sh", "#!/bin/sh\n"},
                   {"docs/x.md", "docs/x.md", "rewritten\n"}};
  result.map_text = "# Corpus map\n";
  return result;
}

// The modes 0750 for the script and 0604 for docs/x.md are unlike what new files commonly get, so
// a mode lost in a move or a rewrite is noticed.
void write_tree(const TempDir& repo) {
  repo.write("specs/001-a/spec.md", "old a\n");
  repo.write("specs/001-a/run.sh", "#!/bin/sh\n");
  repo.write("specs/002-b/spec.md", "b\n");
  repo.write("docs/x.md", "x\n");
  ::chmod((repo.path() / "specs/001-a/run.sh").c_str(), 0750);
  ::chmod((repo.path() / "docs/x.md").c_str(), 0604);
}

TEST(CompactApply, MovesRemovesAndKeepsModes) {
  TempDir repo;
  write_tree(repo);
  ASSERT_TRUE(apply_compaction(repo.path(), moving_result(), "docs/corpus-map.md").has_value());
  EXPECT_FALSE(repo.exists("specs/002-b"));
  EXPECT_FALSE(repo.exists("specs/001-a"));  // emptied by its last move
  EXPECT_EQ(repo.read("specs/000-a/spec.md"), "new a\n");
  EXPECT_EQ(mode_of(repo.path() / "specs/000-a/run.sh"), 0750u);
  EXPECT_EQ(mode_of(repo.path() / "docs/x.md"), 0604u);
  EXPECT_EQ(repo.read("docs/x.md"), "rewritten\n");
  EXPECT_EQ(repo.read("docs/corpus-map.md"), "# Corpus map\n");
  for (const auto& entry : fs::recursive_directory_iterator(repo.path()))
    EXPECT_EQ(entry.path().filename().string().find(".brackwell-"), std::string::npos);
}

TEST(CompactApply, ADirectoryStillHoldingASubdirectoryStays) {
  TempDir repo;
  write_tree(repo);
  // Moving both files out leaves img behind in specs/001-a, so the directory is not empty and
  // stays, with the logo untouched though no write names it.
  repo.write("specs/001-a/img/logo.png", "png");
  ASSERT_TRUE(apply_compaction(repo.path(), moving_result(), "map.md").has_value());
  EXPECT_TRUE(repo.exists("specs/001-a/img/logo.png"));
  EXPECT_FALSE(repo.exists("specs/001-a/spec.md"));
}

TEST(CompactApply, TheLastMoveOutOfASubdirectoryTakesTheOldDirectoryAlong) {
  TempDir repo;
  write_tree(repo);
  repo.write("specs/001-a/z/y/notes.md", "n\n");
  CompactionResult result = moving_result();
  result.writes.push_back({"specs/000-a/z/y/notes.md", "specs/001-a/z/y/notes.md", "n\n"});
  ASSERT_TRUE(apply_compaction(repo.path(), result, "map.md").has_value());
  EXPECT_EQ(repo.read("specs/000-a/z/y/notes.md"), "n\n");
  // With notes.md gone, y, z and then 001-a are empty in turn and are taken away. The climb ends
  // at specs, which still holds 000-a.
  EXPECT_FALSE(repo.exists("specs/001-a"));
  EXPECT_TRUE(repo.exists("specs"));
}

TEST(CompactApply, LinksAreRefusedBeforeAnyChange) {
  TempDir outside;
  struct Case {
    const char* link;    // made a link to `outside`
    const char* reason;  // part of the refusal
  };
  for (const Case& c : std::initializer_list<Case>{
           {"docs", "`docs/x.md` lies under `docs`, a symbolic link"},
           {"docs/x.md", "`docs/x.md` is a symbolic link"},
           {"specs/000-a", "`specs/000-a/spec.md` lies under `specs/000-a`, a symbolic link"},
           {"specs/002-b", "`specs/002-b` is a symbolic link"},
           {"out", "`out/map.md` lies under `out`, a symbolic link"},
       }) {
    TempDir repo;
    write_tree(repo);
    // Whatever stands at the path is cleared first, since symlink fails when the name exists.
    fs::remove_all(repo.path() / c.link);
    fs::create_directories((repo.path() / c.link).parent_path());
    ASSERT_EQ(::symlink(outside.path().c_str(), (repo.path() / c.link).c_str()), 0);
    // The map goes to out/map.md so that a link at "out" lies on its path; in the other cases
    // "out" does not exist.
    auto applied = apply_compaction(repo.path(), moving_result(), "out/map.md");
    ASSERT_FALSE(applied.has_value()) << c.link;
    EXPECT_EQ(applied.error().kind(), ErrorKind::Refused);
    EXPECT_NE(applied.error().message().find(c.reason), std::string::npos)
        << applied.error().message();
    EXPECT_TRUE(applied.error().message().ends_with("and nothing was written"));
    // In the excepted case the path is itself the link to an empty directory, so there is no
    // spec.md to find. Elsewhere the file's survival shows that the refusal came before the
    // removal.
    if (std::string_view(c.link) != "specs/002-b") {
      EXPECT_TRUE(repo.exists("specs/002-b/spec.md"));
    }
    EXPECT_EQ(repo.read("specs/001-a/spec.md"), "old a\n");
    EXPECT_TRUE(fs::is_empty(outside.path()));
  }
}

TEST(CompactApply, OnlyCreatedPathsMustBePortable) {
  TempDir repo;
  write_tree(repo);
  repo.write("docs/notes.", "x\n");
  repo.write("specs/002-b:x/spec.md", "b\n");
  CompactionResult result = moving_result();
  // Both odd names exist already: the directory is removed and the file is rewritten in place. The
  // name check applies to paths the apply would bring into being, so neither is refused.
  result.removed_directories.push_back("specs/002-b:x");
  result.writes.push_back({"docs/notes.", "docs/notes.", "rewritten\n"});
  ASSERT_TRUE(apply_compaction(repo.path(), result, "map.md").has_value());
  EXPECT_EQ(repo.read("docs/notes."), "rewritten\n");
  EXPECT_FALSE(repo.exists("specs/002-b:x"));

  // One name is the target of a move and the other the map's own path, so both ways of creating a
  // file are covered.
  for (const char* created : {"specs/000-a/moved.", "map."}) {
    TempDir again;
    write_tree(again);
    CompactionResult moving = moving_result();
    const bool is_map = std::string_view(created) == "map.";
    if (!is_map) moving.writes.push_back({created, "docs/x.md", "moved\n"});
    auto refused = apply_compaction(again.path(), moving, is_map ? created : "map.md");
    ASSERT_FALSE(refused.has_value()) << created;
    EXPECT_EQ(refused.error().message(),
              fmt::format("compact: `{}` has a segment ending in '.' or a space, which Windows "
                          "strips, and nothing was written",
                          created));
    EXPECT_TRUE(again.exists("specs/002-b/spec.md"));
  }
}

TEST(CompactApply, AFailurePartWayUndoesWhatWasDone) {
  TempDir repo;
  write_tree(repo);
  ::chmod((repo.path() / "specs/001-a/run.sh").c_str(), 0755);
  CompactionResult result = moving_result();
  // A name the file system refuses, found only when it is written.
  result.writes.push_back({"docs/" + std::string(300, 'n') + ".md", "docs/x.md", "y\n"});
  auto applied = apply_compaction(repo.path(), result, "map.md");
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error().kind(), ErrorKind::Io);
  const std::string& message = applied.error().message();
  EXPECT_TRUE(message.starts_with("compact: writing docs/nnn")) << message;
  EXPECT_TRUE(message.ends_with("\nevery change already made was undone; the tree is as it was"))
      << message;
  // Every file as it was, the removed directory back, nothing made left.
  EXPECT_EQ(repo.read("specs/001-a/spec.md"), "old a\n");
  EXPECT_EQ(repo.read("specs/002-b/spec.md"), "b\n");
  EXPECT_EQ(repo.read("docs/x.md"), "x\n");
  struct stat st;
  ASSERT_EQ(::stat((repo.path() / "specs/001-a/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(repo.exists("specs/000-a"));
  EXPECT_FALSE(repo.exists("map.md"));
  // Listing the names, instead of asking for known ones, also catches a leftover under an
  // unexpected name, such as a directory set aside during the apply.
  std::vector<std::string> specs;
  for (const auto& entry : std::filesystem::directory_iterator(repo.path() / "specs"))
    specs.push_back(entry.path().filename().string());
  std::sort(specs.begin(), specs.end());
  EXPECT_EQ(specs, (std::vector<std::string>{"001-a", "002-b"}));
  EXPECT_EQ(compaction_io_error("removing a", "gone").message(), "compact: removing a: gone");
}

// What the compaction read is what the apply may change: a file edited, a
// removed directory that gained an entry, or a target that appeared since
// refuses the apply, and the steps already taken are undone.
TEST(CompactApply, WhatChangedSinceItWasReadIsNeverWrittenOver) {
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> change;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"edited", [](const TempDir& repo) { repo.write("docs/x.md", "mine\n"); },
       "compact: `docs/x.md` changed after the compaction read it"},
      {"entry", [](const TempDir& repo) { repo.write("specs/002-b/notes.md", "n\n"); },
       "compact: `specs/002-b` holds other entries than when the compaction read it"},
      {"appeared", [](const TempDir& repo) { repo.write("specs/000-a/spec.md", "other\n"); },
       "compact: `specs/000-a/spec.md` appeared after the tree was read"},
  };
  for (const Case& c : cases) {
    TempDir repo;
    write_tree(repo);
    CompactionResult result = moving_result();
    // Records docs/x.md with the text write_tree gave it, which stands for the state the
    // compaction read.
    result.read.files["docs/x.md"] = note_file_read(std::nullopt, "x\n");
    UniqueFd dir(::open((repo.path() / "specs/002-b").c_str(), O_RDONLY | O_DIRECTORY));
    // The listing is taken before the change, so the later notes.md makes it differ. The case
    // where a file appears needs no record: its target is a new path, and finding something there
    // is enough.
    result.read.dirs["specs/002-b"] = list_dir_entries(dir.get(), true);
    c.change(repo);
    // Taken after the change, so the comparison at the end demands that the foreign edit survives
    // as well as that finished steps are undone. Both maps hold the paths and bytes of regular
    // files, so a stray file also shows.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(repo.path()))
      if (entry.is_regular_file()) before[entry.path().string()] = bytes_of(entry.path());
    auto applied = apply_compaction(repo.path(), result, "map.md");
    ASSERT_FALSE(applied.has_value()) << c.label;
    EXPECT_EQ(applied.error().kind(), ErrorKind::Refused) << c.label;
    EXPECT_TRUE(applied.error().message().starts_with(c.refusal)) << applied.error().message();
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(repo.path()))
      if (entry.is_regular_file()) after[entry.path().string()] = bytes_of(entry.path());
    EXPECT_EQ(after, before) << c.label;
  }
}

}  // namespace
}  // namespace brackwell
