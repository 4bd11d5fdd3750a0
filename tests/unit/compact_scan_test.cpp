/*
 * Exercises the steps that decide what a compaction scan reads and touches: leaving out nested
 * repositories, reading a file in blocks, probing a block for anything a rewrite could change, and
 * telling paths that must stay from paths that move. Blocks go from LineBlockReader to
 * RewriteProbe, whose reach() serves as the overlap between pieces of a long line, so that a
 * candidate split by one cut is whole in the next piece. The probe and PathCitations share a
 * CitationIndex built from the same IdMap. repeated() and cut() describe the block that next()
 * gave last, so they are read before the following call.
 */
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compact/id_citations.h"
#include "core/compact/path_citations.h"
#include "core/compact/rewrite_probe.h"
#include "core/compact/scanned_files.h"
#include "core/support/line_blocks.h"
#include "core/support/utf8.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;

// Chosen for its collisions: 002-b and 003-c both become 001-c, whose ordinal 001 is also the old
// ordinal of 001-a. The key 0491 has four digits and no name part, so it can only be recognised as
// a whole id, not by a three-digit ordinal.
IdMap scan_map() {
  IdMap map;
  map["001-a"] = {"000-a", "000", false};
  map["002-b"] = {"001-c", "001", true};
  map["003-c"] = {"001-c", "001", false};
  map["0491"] = {"0491", "049", false};
  return map;
}

// Repository roots are compared by whole path components: vendor/x must not take vendor/xy with
// it, nor libs/sub take libs/sub2. A root inside another is not listed, so libs/sub/inner is
// covered by libs/sub alone.
TEST(CompactScan, NestedRepositoriesAreFoundAndLeftOut) {
  struct Case {
    const char* name;
    std::set<std::string> walked;
    std::vector<std::string> gitlinks;
    std::vector<std::string> nested;
    std::set<std::string> kept;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a .git directory's files mark the directory above",
            {"docs/a.md", "vendor/x/.git/HEAD", "vendor/x/.git/refs/heads/002-b", "vendor/x/a.md",
             "vendor/xy/a.md"},
            {},
            {"vendor/x"},
            {"docs/a.md", "vendor/xy/a.md"}},
           {"a .git file marks it too; a name that only begins with .git does not",
            {"a/.git", "a/b.md", "b/.github/ci.yml", "b/.gitignore", "c.md"},
            {},
            {"a"},
            {"b/.github/ci.yml", "b/.gitignore", "c.md"}},
           {"a gitlink holds everything below it, and a repository inside another goes with it",
            {"libs/sub/x.md", "libs/sub/inner/.git/HEAD", "libs/sub2/y.md", "top.md"},
            {"libs/sub"},
            {"libs/sub"},
            {"libs/sub2/y.md", "top.md"}},
           {"the top-level .git is the walk's to skip, and nothing else is nested",
            {"README.md", "specs/001-a/spec.md"},
            {},
            {},
            {"README.md", "specs/001-a/spec.md"}},
       }) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> nested = find_nested_repositories(c.walked, c.gitlinks);
    EXPECT_EQ(nested, c.nested);
    // The list just found is what gets dropped, so a wrong root shows up in the kept files as
    // well.
    EXPECT_EQ(drop_nested_repositories(c.walked, nested), c.kept);
  }
  // A root counts as inside itself. a/bb only shares its first letters with a/b, and a is above
  // both roots, so neither belongs to a nested repository.
  const std::vector<std::string> nested = {"a/b", "a/c"};
  EXPECT_EQ(nested_repository_of(nested, "a/b"), "a/b");
  EXPECT_EQ(nested_repository_of(nested, "a/b/x/y"), "a/b");
  EXPECT_FALSE(nested_repository_of(nested, "a/bb/x"));
  EXPECT_FALSE(nested_repository_of(nested, "a"));
}

// The probe may flag too much but not too little. 0491 is flagged although the map gives it the
// same id back; a flag only means that the piece needs the full rewrite, while an unflagged piece
// can be skipped.
TEST(CompactScan, TheProbeFlagsEveryPieceARewriteCouldChange) {
  const IdMap map = scan_map();
  const CitationIndex index(map, {});
  RetireEntry retired;
  retired.path = "docs/old.md";
  const RewriteProbe probe(index, {retired});
  struct Case {
    const char* piece;
    bool flagged;
  };
  // An ordinal counts only when it stands alone. Punctuation may touch it, as in `(001)'s`, but a
  // letter or digit on either side makes it part of something else, as in 2003, x003 and 0034.
  for (const Case& c : std::initializer_list<Case>{
           {"see 003-c\n", true},
           {"spec 003\n", true},
           {"003\n", true},
           {"(001)'s\n", true},
           {"0491 stands alone\n", true},  // an id of four digits
           {"see docs/old.md\n", true},
           {"2003 and x003 and 003x and 0034\n", false},
           {"spec 777 and 777-z\n", false},  // no spec has that ordinal
           {"nothing here\n", false},
           {"", false},
       }) {
    SCOPED_TRACE(c.piece);
    EXPECT_EQ(probe.may_rewrite(c.piece), c.flagged);
    // A flag is never lost by the id forms: what they rewrite was flagged.
    if (!c.flagged) {
      EXPECT_TRUE(rewrite_id_citations(c.piece, index).rewrites.empty());
    }
  }
}

// Opened without piece limits, the reader gives even the line of 200000 bytes in one block and
// never splits it.
TEST(CompactScan, BlocksAreWholeLinesAndTheWholeFileCanStillBeTaken) {
  testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of the file\n";
  text += std::string(200000, 'x') + "\n";  // longer than a block
  text += "last line without an end";
  dir.write("f.txt", text);
  auto reader = LineBlockReader::open(dir.path() / "f.txt");
  ASSERT_TRUE(reader);
  struct stat info;
  // The stamp taken from the open file must equal one made from the path, or an unchanged file
  // would look changed when the two are compared.
  ASSERT_EQ(::lstat((dir.path() / "f.txt").c_str(), &info), 0);
  EXPECT_EQ(reader->stamp(), file_stamp_of(info));
  std::string joined;
  std::string_view block;
  size_t blocks = 0;
  while (reader->next(block)) {
    ++blocks;
    joined += block;
    // The text has no newline at its end, so the block that completes it is the one block allowed
    // to end without one.
    if (joined.size() < text.size()) {
      EXPECT_TRUE(block.ends_with('\n'));
    }
  }
  EXPECT_FALSE(reader->failed());
  EXPECT_GT(blocks, 2u);
  EXPECT_EQ(joined, text);
  // The blocks are used up by now, so this shows that read_whole() starts from the beginning and
  // not from where next() stopped.
  EXPECT_EQ(reader->read_whole(), text);

  // Never through a link, and only a regular file.
  fs::create_symlink("f.txt", dir.path() / "link.txt");
  EXPECT_FALSE(LineBlockReader::open(dir.path() / "link.txt"));
  EXPECT_FALSE(LineBlockReader::open(dir.path()));
  dir.write("empty", "");
  auto empty = LineBlockReader::open(dir.path() / "empty");
  ASSERT_TRUE(empty);
  // An empty file opens like any other and simply has no block to give, which is different from a
  // file that cannot be opened.
  EXPECT_FALSE(empty->next(block));
  EXPECT_EQ(empty->read_whole(), "");
}

TEST(CompactScan, ALongLineIsGivenInPiecesThatOverlap) {
  testing::TempDir dir;
  // One line of two- and three-byte characters, so that cuts fall inside
  // characters unless moved, then a short line.
  std::string line;
  // Three rounds add 5, 2 and 2 bytes. Nine does not divide the piece size of 100, so the cuts
  // meet the pattern at changing places. The line ends at exactly 5000 bytes.
  for (int i = 0; line.size() < 5000; ++i) line += i % 3 ? "\xc3\xa9" : "ab\xe2\x82\xac";
  const std::string text = line + "\nend\n";
  dir.write("f.txt", text);
  const LinePieces pieces{.overlap = 7, .bytes = 100};
  auto reader = LineBlockReader::open(dir.path() / "f.txt", pieces);
  ASSERT_TRUE(reader);
  std::string joined;
  std::string last;
  std::string_view block;
  size_t cuts = 0;
  while (reader->next(block)) {
    const size_t repeated = reader->repeated();
    // This has to stop the test rather than only record a failure, because substr below throws
    // when its start lies past the end of the block.
    ASSERT_LE(repeated, std::min(block.size(), pieces.overlap));
    // The repeated bytes are the end of the block before.
    EXPECT_TRUE(last.ends_with(block.substr(0, repeated)));
    if (repeated > 0) {
      // The overlap is all or nothing: a block that starts on a new line repeats 0 bytes, and one
      // that goes on with a cut line repeats the full 7.
      EXPECT_EQ(repeated, pieces.overlap);
    }
    const std::string_view fresh = block.substr(repeated);
    // Only the fresh bytes are checked, since the 7 repeated ones are counted in bytes and may
    // begin inside a character.
    EXPECT_TRUE(is_valid_utf8(fresh)) << joined.size();
    if (reader->cut()) {
      ++cuts;
      EXPECT_LE(block.size(), pieces.bytes + pieces.overlap);
      EXPECT_EQ(fresh.find('\n'), std::string_view::npos);
    }
    joined += fresh;
    last = block;
  }
  EXPECT_FALSE(reader->failed());
  EXPECT_EQ(joined, text);
  // At 100 fresh bytes a piece, 5000 bytes need at least 49 cuts; without this bound the test
  // would also pass if the line were never cut.
  EXPECT_GE(cuts, line.size() / pieces.bytes - 1);
  EXPECT_EQ(reader->read_whole(), text);

  // Invalid UTF-8 stays invalid in some piece wherever the cuts fall.
  std::string bad(300, '\x80');
  // A run of 300 continuation bytes is longer than a piece and has no character start for a cut to
  // move to. The reader must still get through it, and must not make it look valid.
  dir.write("bad.txt", "ok " + bad);
  auto invalid = LineBlockReader::open(dir.path() / "bad.txt", pieces);
  ASSERT_TRUE(invalid);
  bool valid = true;
  while (invalid->next(block)) valid = valid && is_valid_utf8(block.substr(invalid->repeated()));
  EXPECT_FALSE(valid);
}

// Whatever a candidate's place against the cuts of a long line, the pieces
// find it exactly where a search of the whole text does.
TEST(CompactScan, TheProbeFindsACandidateAcrossEveryCut) {
  const IdMap map = scan_map();
  const CitationIndex index(map, {});
  RetireEntry retired;
  retired.path = "docs/retired.md";
  const RewriteProbe probe(index, {retired});
  // An overlap shorter than the retired path could leave it split across two pieces with neither
  // holding all of it.
  ASSERT_GE(probe.reach(), retired.path.size());
  testing::TempDir dir;
  // Pieces as short as the reader makes them: their overlap and a little.
  // A candidate at each offset up to two pieces straddles the first cut at
  // every place, and the second at some.
  const LinePieces pieces{.overlap = probe.reach(), .bytes = 1};
  // An estimate of a piece's length that only sets the range of offsets and the text's size. At
  // least one more piece of filler follows a candidate at the highest offset.
  const size_t piece = probe.reach() + 8;
  for (const char* candidate :
       {"003-c", " 003 ", "(001)", "0491.", "docs/retired.md", " x003 ", "0034", "docs/retired"}) {
    for (size_t offset = 0; offset < 2 * piece; ++offset) {
      // The letter joins onto a candidate and can make it part of a longer word, while the blank
      // leaves it standing alone. The same candidate may thus be found with one filler and not
      // with the other.
      for (const char* filler : {"w", " "}) {
        std::string text;
        while (text.size() < offset) text += filler;
        text += candidate;
        while (text.size() < offset + 3 * piece) text += filler;
        dir.write("f.txt", text);
        auto reader = LineBlockReader::open(dir.path() / "f.txt", pieces);
        ASSERT_TRUE(reader);
        bool found = false;
        std::string_view block;
        // The two flags tell the probe that an edge of the piece is not an edge of the text.
        // Without them, 0034 cut after its third digit would look like 003 standing alone.
        while (!found && reader->next(block))
          found = probe.may_rewrite(block, reader->repeated() > 0, reader->cut());
        ASSERT_EQ(found, probe.may_rewrite(text))
            << candidate << " at " << offset << " in '" << filler << "'";
      }
    }
  }
}

// The files on disk decide. docs/002-report.md begins with an ordinal but is no spec, so a path
// that reaches it has to stay; a path into a spec directory that is renamed has to follow it.
TEST(CompactScan, PathsThatNameFilesAreJudgedByWhatTheyName) {
  testing::TempDir root;
  root.write("docs/002-report.md", "r\n");
  root.write("specs/003-c/spec.md", "s\n");
  root.write("specs/002-b/notes.md", "n\n");
  root.write("specs/001-a/spec.md", "s\n");
  const IdMap map = scan_map();
  const CitationIndex index(map, {});
  const PathCitations paths(root.path(), "specs", map, index);
  struct Case {
    const char* file;
    const char* text;
    std::vector<std::string> kept;    // the texts of the kept ranges
    std::vector<std::string> moving;  // written -> rewritten, from root or not
  };
  // Paths are tried from the citing file's directory and from the root: `../002-b/notes.md` is
  // found the first way and specs/003-c/spec.md the second. specs/002-b/gone.md names no file and
  // `../../outside` leaves the repository, so neither is reported. In `002-report.md.` the full
  // stop is part of the kept range.
  for (const Case& c : std::initializer_list<Case>{
           {"crates/x/src/lib.rs",
            "include_str!(\"../../../docs/002-report.md\")",
            {"../../../docs/002-report.md"},
            {}},
           {"tools/a.py", "open('docs/002-report.md')", {"docs/002-report.md"}, {}},
           {"docs/index.md", "see 002-report.md.", {"002-report.md."}, {}},
           {"docs/index.md",
            "read specs/003-c/spec.md",
            {},
            {"specs/003-c/spec.md -> specs/001-c/spec.md root"}},
           {"specs/001-a/spec.md",
            "see ../002-b/notes.md",
            {},
            {"../002-b/notes.md -> ../001-c/notes.md dir"}},
           {"docs/index.md", "specs/002-b/gone.md and 002-b and docs/777-x.md", {}, {}},
           // Ids that end a sentence are citations, even where the id names
           // a directory from the file's own.
           {"specs/index.md", "see 002-b. And 003.", {}, {}},
           {"docs/index.md", "../../outside/002-report.md", {}, {}},
       }) {
    SCOPED_TRACE(c.text);
    const PathFindings found = paths.find(c.file, c.text);
    std::vector<std::string> kept, moving;
    const std::string_view text = c.text;
    // Kept findings are ranges into the searched text, with `end` one past the last byte, while
    // moving ones carry both spellings and the base they were resolved from.
    for (const CitationEdit& edit : found.kept) {
      EXPECT_TRUE(edit.keep);
      kept.emplace_back(text.substr(edit.start, edit.end - edit.start));
    }
    for (const PathSighting& sighting : found.moving)
      moving.push_back(sighting.written + " -> " + sighting.rewritten +
                       (sighting.from_root ? " root" : " dir"));
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(moving, c.moving);
  }
  // `..` removes b, `.` and the closing slash add nothing, and a leading slash means the
  // repository root. From a there is one level to climb, so `../../c` has no result.
  EXPECT_EQ(resolve_repo_path("a/b", "../c/./d/"), "a/c/d");
  EXPECT_EQ(resolve_repo_path("a/b", "/c"), "c");
  EXPECT_FALSE(resolve_repo_path("a", "../../c"));
}

}  // namespace
}  // namespace brackwell
