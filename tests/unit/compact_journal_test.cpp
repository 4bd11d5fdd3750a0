/*
 * Exercises the journal that records the file steps of a compaction and how far they got, so that
 * a stopped run can be picked up from it. A sample journal is rendered and parsed back at
 * different stages, cut off at successive bytes, and replaced by hand-built records that
 * contradict each other. The last test compares the place locate_journal picks with git's own
 * answer in real repositories.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compact/journal.h"
#include "core/compact/journal_place.h"
#include "core/support/error_value.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

// A digest is 64 characters long; the refusal table shows that a shorter one is turned down.
const std::string kOld(64, 'a');
const std::string kNew(64, 'b');

Journal sample() {
  Journal journal;
  journal.pid = 77;
  // The fields are kind, path, backup number, set-aside path, old digest, new digest and mode.
  // Which of them are filled depends on the kind: a remove has a backup and an old digest, a
  // create only a new one. An absolute path is accepted for this create, while a remove of one is
  // refused further down.
  journal.steps = {
      {JournalStepKind::SetAside, "specs/002-b", {}, "specs/.002-b.x", {}, {}, 0},
      {JournalStepKind::Ensure, "specs/000-a", {}, {}, {}, {}, 0755},
      {JournalStepKind::Create, "specs/000-a/spec.md", {}, {}, {}, kNew, 0644},
      {JournalStepKind::Remove, "specs/001-a/spec.md", "0", {}, kOld, {}, 0644},
      {JournalStepKind::RemoveDir, "specs/001-a", {}, {}, {}, {}, 0755},
      {JournalStepKind::RenameIn, "specs/001-c", {}, "specs/.001-c.new", {}, {}, 0},
      // A path may hold any byte but NUL, a line break included.
      {JournalStepKind::Replace, "docs/a b\nc.md", "1", {}, kOld, kNew, 0600},
      {JournalStepKind::Create, "/tmp/out/map.md", {}, {}, {}, kNew, 0},
      {JournalStepKind::Drop, {}, {}, "specs/.002-b.x", {}, {}, 0},
  };
  journal.begun = true;
  // Both lists need one slot per step, or the journal would not compare equal to the one parsed
  // back.
  journal.done.assign(journal.steps.size(), StepOutcome::Pending);
  journal.undone.assign(journal.steps.size(), false);
  return journal;
}

TEST(CompactJournal, ProgressReadsBackAsWritten) {
  Journal journal = sample();
  ASSERT_EQ(parse_journal(render_journal(journal)), journal);
  // The first eight steps must be done before the journal may be marked complete, and the drop of
  // the set-aside directory, step 8, comes after that mark. Step 4 is Idle so that the two
  // outcomes are seen to stay apart.
  for (size_t i = 0; i < 8; ++i) journal.done[i] = i == 4 ? StepOutcome::Idle : StepOutcome::Acted;
  journal.complete = true;
  journal.done[8] = StepOutcome::Acted;
  ASSERT_EQ(parse_journal(render_journal(journal)), journal);

  Journal back = sample();
  // Undoing runs backwards: with steps 0 and 1 done, step 2 is undone first, then 1, and 0 is
  // still to come.
  back.done[0] = back.done[1] = StepOutcome::Acted;
  back.restoring = true;
  back.undone[2] = back.undone[1] = true;  // the step after the last done one may be undone
  ASSERT_EQ(parse_journal(render_journal(back)), back);
}

// A run killed while writing leaves its last record cut short: that record
// is dropped, and a journal cut before "begin" stands for no step taken.
TEST(CompactJournal, ARecordCutShortIsDropped) {
  Journal journal = sample();
  journal.done[0] = StepOutcome::Acted;
  // Step 0 is done in the rendered part and step 1 in the appended line, so the cuts also fall
  // inside progress records.
  const std::string whole = render_journal(journal) + render_done_line(1, StepOutcome::Acted);
  const std::string head = render_journal_head(sample());
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    auto read = parse_journal(std::string_view(whole).substr(0, cut));
    ASSERT_TRUE(read.has_value()) << cut << ": " << read.error().message();
    // The head ends with the line break of its begin record. One byte less and the run has not
    // begun, so even step records that are whole are not reported.
    if (cut < head.size()) {
      EXPECT_FALSE(read->begun) << cut;
      EXPECT_TRUE(read->steps.empty()) << cut;
    } else {
      EXPECT_EQ(read->steps, sample().steps) << cut;
    }
  }
}

TEST(CompactJournal, WhatDoesNotHoldTogetherIsRefused) {
  const std::string head = render_journal_head(sample());
  const std::string pid = std::string(kJournalHeader) + "\npid 1:7\n";
  auto step = [](std::string kind, std::string path, std::string backup, std::string aside,
                 std::string old_digest, std::string new_digest, std::string mode) {
    std::string out = "step";
    // Each field carries its length in front, so create becomes 6:create and an empty field 0:.
    // That is how a path can hold blanks and line breaks.
    for (const std::string& field : {kind, path, backup, aside, old_digest, new_digest, mode})
      out += " " + std::to_string(field.size()) + ":" + field;
    return out + "\n";
  };
  struct Case {
    std::string text;
    std::string why;
  };
  // The texts all end in a line break, so the rule that drops a record cut short cannot excuse
  // them. Step numbers are strict too: 00 is not taken for 0, and step 1 cannot be done before
  // step 0.
  const std::vector<Case> cases = {
      {"brackwell compact journal 2\n", "does not begin with the journal header"},
      {pid + step("create", "../x", "", "", "", kNew, "644") + "begin\n", "unsafe path"},
      {pid + step("remove", "/etc/passwd", "0", "", kOld, "", "644") + "begin\n", "unsafe path"},
      {pid + step("create", "a//b", "", "", "", kNew, "644") + "begin\n", "unsafe path"},
      {pid + step("replace", "a", "x", "", kOld, kNew, "644") + "begin\n", "not a number"},
      {pid + step("replace", "a", "0", "", "short", kNew, "644") + "begin\n", "earlier digest"},
      {pid + step("aside", "specs/a", "", "docs/.a", "", "", "0") + "begin\n",
       "outside its parent"},
      {pid + step("rename-in", "specs/a", "", "docs/.a", "", "", "0") + "begin\n",
       "outside its parent"},
      {pid + step("rename-in", "specs/a", "", "specs/a", "", "", "0") + "begin\n",
       "outside its parent"},
      {pid + step("rename-in", "specs/a", "", "", "", "", "0") + "begin\n",
       "set-aside path does not fit"},
      {pid + step("rename-in", "specs/a", "0", "specs/.a", kOld, "", "0") + "begin\n",
       "backup does not fit"},
      {pid + step("create", "a", "", "", "", kNew, "99999") + "begin\n", "mode"},
      {pid + step("rename", "a", "", "", "", "", "0") + "begin\n", "unknown kind"},
      {head + "done 1:1 5:acted\n", "out of order"},
      {head + "done 1:0 5:maybe\n", "outcome is unknown"},
      {head + "complete\n", "marked complete before"},
      {pid + "complete\n", "marked complete before"},
      {head + "undone 1:0\n", "undone out of place"},
      {head + "restoring\nundone 1:5\n", "undone out of place"},
      {head + "begin\n", "begins twice"},
      {head + "what\n", "unknown record `what`"},
      {head + "done 2:00 5:acted\n", "out of order"},
      {head + "done 1:0 5:acted 1:x\n", "too many fields"},
  };
  for (const Case& c : cases) {
    auto read = parse_journal(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().kind(), ErrorKind::Refused);
    EXPECT_NE(read.error().message().find(c.why), std::string::npos) << c.text << "\n"
                                                                     << read.error().message();
  }
}

std::string place_trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Where git itself would put the journal, as an absolute path.
fs::path git_says(const testing::GitRepo& repo, const fs::path& root) {
  const std::string path = place_trimmed(
      repo.git({"-C", root.string(), "rev-parse", "--git-path", "brackwell-compact.journal"}));
  // Git may answer with a path relative to the directory given by -C, which is root here.
  return fs::path(path).is_absolute() ? fs::path(path) : root / path;
}

// The journal goes where git puts a file of its own, whether or not git is
// asked: a plain repository, a linked worktree (whose `.git` is a file), and
// a `.git` directory that is no repository, which git passes over.
TEST(CompactJournalPlace, IsWhereGitPutsItsOwnFiles) {
  testing::GitRepo repo;
  repo.write("a.txt", "a\n");
  // The linked worktree below needs a commit to check out.
  repo.commit_all("first");
  EXPECT_EQ(locate_journal(repo.path()).journal, git_says(repo, repo.path()));
  EXPECT_EQ(locate_journal(repo.path()).journal,
            repo.path() / ".git" / "brackwell-compact.journal");

  const fs::path linked = repo.path().parent_path() / (repo.path().filename().string() + "-wt");
  repo.git({"worktree", "add", "-q", linked.string()});
  const JournalPlace place = locate_journal(linked);
  // These checks do not end the test when they fail, so the worktree beside the repository is
  // still removed.
  EXPECT_EQ(place.journal, git_says(repo, linked));
  EXPECT_NE(place.journal.parent_path(), linked / ".git");
  repo.git({"worktree", "remove", "--force", linked.string()});

  testing::TempDir plain;
  fs::create_directories(plain.path() / ".git" / "objects");
  EXPECT_EQ(locate_journal(plain.path()).journal, plain.path() / ".brackwell-compact.journal");
}

}  // namespace
}  // namespace brackwell
