// Readers of git's output on hand-written text.

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/git/cat_file.h"
#include "core/git/change_set.h"
#include "core/git/name_status.h"
#include "core/git/tree_listing.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

using namespace std::string_literals;
using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(NameStatus, ReadsNulEndedFields) {
  struct Case {
    std::string output;
    std::vector<NameStatusEntry> entries;
  };
  // The s suffix keeps the NULs inside the literals. Empty fields where a status is due are
  // skipped, so two NULs give no entry. R and C take two paths and keep the second, the new name.
  // The byte 0xFF is not UTF-8 and becomes U+FFFD, written EF BF BD.
  const Case cases[] = {
      {"M\0a.txt\0D\0b.txt\0"s, {{"M", "a.txt"}, {"D", "b.txt"}}},
      {"", {}},
      {"\0\0"s, {}},
      // The last field may lack its NUL.
      {"A\0new file"s, {{"A", "new file"}}},
      {"R100\0old.rs\0new.rs\0C75\0x\0y\0"s, {{"R100", "new.rs"}, {"C75", "y"}}},
      {"M\0caf\xC3\xA9\xFF\0"s, {{"M", "caf\xC3\xA9\xEF\xBF\xBD"}}},
  };
  for (const Case& c : cases) {
    std::vector<NameStatusEntry> entries;
    ReadStatus read = parse_name_status(c.output, entries);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(entries, c.entries) << escape_quoted(c.output);
  }
}

TEST(NameStatus, StatusWithoutPathFails) {
  // In turn: the text ends after a status, the path is empty, a rename has only one of its two
  // paths, and a tab stands where the NUL should end the status.
  for (std::string output : {"M\0a\0D"s, "M\0\0"s, "R100\0old\0"s, "M\t\0"s}) {
    std::vector<NameStatusEntry> entries;
    ReadStatus read = parse_name_status(output, entries);
    ASSERT_FALSE(read.ok()) << escape_quoted(output);
  }
  std::vector<NameStatusEntry> entries;
  ReadStatus read = parse_name_status("M\0a\0D\"\t"s, entries);
  // Quote and tab come out escaped, so an odd status cannot break up the message.
  EXPECT_EQ(read.message(), "git diff --name-status: status \"D\\\"\\t\" with no path");
}

TEST(NameStatus, DeletedPathsAreAnOrderedSet) {
  // The status is compared whole, so "DX" is not a deletion, and the second "z" falls away in the
  // set.
  std::vector<NameStatusEntry> entries = {
      {"D", "z"}, {"M", "m"}, {"D", "a"}, {"D", "z"}, {"DX", "q"}};
  EXPECT_EQ(collect_entry_paths(entries), (std::set<std::string>{"a", "z"}));
}

std::string hunk_diff(std::string_view hunk) {
  // The body is a single "+x" whatever the hunk header counts, so the expected ranges can come
  // only from the header.
  return fmt::format("diff --git a/f b/f\n--- a/f\n+++ b/f\n{}\n+x\n", hunk);
}

TEST(UnifiedDiff, HunkHeadersGiveNewSideRanges) {
  struct Case {
    std::string_view hunk;
    // Both ends are included and the end stops at the largest uint64_t: start 18446744073709551614
    // with count 9 ends at 18446744073709551615 instead of wrapping round.
    Ranges lines;
    Ranges written;  // what the hunk wrote: no line past its new ones
  };
  // A missing count means 1. In "-6,2 +7,2" the new lines are 7 and 8, so written is 7 to 8 and
  // lines runs on to 9 because something was removed. An old start that cannot be read, as in
  // "-x", still counts as a removal. A new side that is missing, malformed or too large for 64
  // bits gives no range at all.
  const Case cases[] = {
      {"@@ -3,0 +4,2 @@", {{4, 5}}, {{4, 5}}},
      // A hunk that removes lines reaches the line after its new ones.
      {"@@ -6 +7 @@ fn main() {", {{7, 8}}, {{7, 7}}},
      {"@@ -6,0 +7 @@", {{7, 7}}, {{7, 7}}},
      {"@@ -6,2 +7,2 @@", {{7, 9}}, {{7, 8}}},
      // A pure deletion after new line N gives line N + 1, the top of the
      // file included.
      {"@@ -4,3 +4,0 @@", {{5, 5}}, {{5, 5}}},
      {"@@ -1,2 +0,0 @@", {{1, 1}}, {{1, 1}}},
      {"@@ -1 +18446744073709551615,0 @@",
       {{18446744073709551615u, 18446744073709551615u}},
       {{18446744073709551615u, 18446744073709551615u}}},
      {"@@ -0,0 +0 @@", {}, {}},
      {"@@    -1\t+9,3 @@", {{9, 12}}, {{9, 11}}},
      {"@@ -x +9,3 @@", {{9, 12}}, {{9, 11}}},
      {"@@ +4,2 @@", {}, {}},
      {"@@ -1,2 @@", {}, {}},
      {"@@ -1 +x,2 @@", {}, {}},
      {"@@ -1 +4,y @@", {}, {}},
      {"@@ -1 +-4 @@", {}, {}},
      {"@@ -1 +18446744073709551616 @@", {}, {}},
      {"@@ -1 +18446744073709551615,9 @@",
       {{18446744073709551615u, 18446744073709551615u}},
       {{18446744073709551615u, 18446744073709551615u}}},
      {"@@ -2 +18446744073709551614,9 @@",
       {{18446744073709551614u, 18446744073709551615u}},
       {{18446744073709551614u, 18446744073709551615u}}},
  };
  for (const Case& c : cases) {
    ChangeSet changes = parse_unified_diff_files(hunk_diff(c.hunk));
    // The file is recorded even when its hunk header gives no range. An ASSERT is needed because
    // changes[0] is read next.
    ASSERT_EQ(changes.size(), 1u) << c.hunk;
    EXPECT_EQ(changes[0].lines, c.lines) << c.hunk;
    EXPECT_EQ(changes[0].written, c.written) << c.hunk;
    EXPECT_FALSE(changes[0].deleted);
  }
}

TEST(UnifiedDiff, FilesAddedDeletedAndChanged) {
  // Mixes CR LF and LF line ends, content that looks like a header, the marker for a missing final
  // newline, and a last line without a line feed. None of these may add a file or shift a range.
  std::string diff =
      "diff --git a/gone.rs b/gone.rs\r\n"
      "deleted file mode 100644\r\n"
      "--- a/gone.rs\r\n"
      "+++ /dev/null\r\n"
      "@@ -1,2 +0,0 @@\r\n"
      "-fn a() {}\r\n"
      // A removed line that reads like a header stays content.
      "--- not/a/header\r\n"
      "+++ not/a/header\r\n"
      "diff --git a/new.rs b/new.rs\n"
      "--- /dev/null\n"
      "+++ b/new.rs\n"
      "@@ -0,0 +1,3 @@\n"
      "+a\n+b\n+c\n"
      "\\ No newline at end of file\n"
      "diff --git a/src/lib.rs b/src/lib.rs\n"
      "--- a/src/lib.rs\n"
      "+++ b/src/lib.rs\n"
      "@@ -2 +2 @@\n"
      "-x\n+y\n"
      "@@ -10,0 +11,2 @@\n"
      "+z\n+w";
  ChangeSet expected = {
      {"gone.rs", {}, true, {{1, 2}}},
      {"new.rs", {{1, 3}}, false, {{1, 1}}, false, {{1, 3}}},
      {"src/lib.rs", {{2, 3}, {11, 12}}, false, {{2, 2}, {10, 11}}, false, {{2, 2}, {11, 12}}},
  };
  EXPECT_EQ(parse_unified_diff_files(diff), expected);
  EXPECT_TRUE(parse_unified_diff_files("").empty());
  // A deletion with no old side records nothing.
  EXPECT_TRUE(parse_unified_diff_files("+++ /dev/null\n@@ -1 +0,0 @@\n").empty());
}

TEST(UnifiedDiff, HeaderPaths) {
  struct Case {
    std::string_view text;
    // nullopt stands for /dev/null, the side on which the file does not exist. It differs from the
    // empty path that a pair of quotes gives.
    std::optional<std::string> path;
  };
  // One leading "a/" or "b/" is dropped, whichever side the line is from; any other first
  // directory belongs to the path. In quoted names an octal escape needs three digits: \303\251
  // gives the bytes C3 A9, while \30 makes the name malformed, and it is then kept with its quotes
  // and prefix.
  const Case cases[] = {
      {"/dev/null", std::nullopt},
      {"a/src/x.rs", "src/x.rs"},
      {"b/src/x.rs", "src/x.rs"},
      {"c/src/x.rs", "c/src/x.rs"},
      {"plain", "plain"},
      // git's C quoting is undone before the prefix goes.
      {R"("b/q\"u\tte")", "q\"u\tte"},
      {R"("a/back\\slash\n")", "back\\slash\n"},
      {R"("b/caf\303\251")", "caf\xC3\xA9"},
      {R"("b/bell\a\b\f\v\r")", "bell\a\b\f\v\r"},
      // Text that is not a well-formed quoted name is taken whole.
      {R"("b/open)", "\"b/open"},
      {R"("b/bad\q")", "\"b/bad\\q\""},
      {R"("b/short\30")", "\"b/short\\30\""},
      {R"("b/stray"quote")", "\"b/stray\"quote\""},
      {R"("")", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_diff_header_path(c.text), c.path) << c.text;
}

TEST(ChangeSetMerge, AddsWhatTheDiffDidNotShow) {
  // Starts with one changed and one deleted file, both of which the listing names again.
  ChangeSet changes = {{"b.rs", {{1, 2}}, false}, {"d.rs", {}, true}};
  merge_name_status(changes, {{"M", "b.rs"},
                              {"D", "a.bin"},
                              {"M", "c.png"},
                              {"D", "d.rs"},
                              {"M", "a.bin"},
                              {"T", "e.sh"}});
  // Files already in the set stay as they are, so b.rs keeps its range. New ones go in by path
  // order with no ranges. a.bin is listed twice and its first status, D, stands: the later M
  // neither adds an entry nor undoes the deletion.
  ChangeSet expected = {{"a.bin", {}, true},
                        {"b.rs", {{1, 2}}, false},
                        {"c.png", {}, false},
                        {"d.rs", {}, true},
                        {"e.sh", {}, false}};
  EXPECT_EQ(changes, expected);
  // Only a path that is both asked for and deleted comes out. b.rs was merely changed, d.rs was
  // not asked for, and zz is not in the set.
  EXPECT_EQ(collect_change_paths(changes, {"a.bin", "b.rs", "zz"}),
            (std::set<std::string>{"a.bin"}));
}

TEST(SplitEntries, DropsEmptyPieces) {
  // Separators at either end or side by side would each yield an empty piece. Dropping those means
  // that text made only of separators gives an empty list, just as empty text does.
  EXPECT_EQ(collect_split_entries(",010-a,,049-b,", ','),
            (std::vector<std::string>{"010-a", "049-b"}));
  EXPECT_EQ(collect_split_entries(",,,", ','), std::vector<std::string>{});
  EXPECT_EQ(collect_split_entries("", ','), std::vector<std::string>{});
  EXPECT_EQ(collect_split_entries("a\0b\0"s, '\0'), (std::vector<std::string>{"a", "b"}));
}

TEST(TreeListing, BlobsInOrderSubmodulesSkipped) {
  // Each record is mode, type, id, a tab, the path and a NUL. The tab ends the fixed part, so a
  // path may hold spaces, as "bin/run tool" does.
  std::string listing =
      "100644 blob 1111\tREADME.md\0"
      "160000 commit 2222\tvendor/sub\0"
      "120000 blob 3333\tdocs/link\0"
      "100755 blob 4444\tbin/run tool\0"s;
  std::vector<TreeBlob> blobs;
  ReadStatus read = parse_tree_listing(listing, blobs);
  ASSERT_TRUE(read.ok()) << read.message();
  // Mode 120000 sets the third field, which marks a symbolic link. The executable mode 100755
  // leaves no trace, and the commit entry is passed over without an error.
  EXPECT_EQ(blobs,
            (std::vector<TreeBlob>{
                {"1111", "README.md"}, {"3333", "docs/link", true}, {"4444", "bin/run tool"}}));
}

TEST(TreeListing, RefusesWhatCannotBeExported) {
  struct Case {
    std::string listing;
    std::string message;
  };
  // The first listing has a space where the tab belongs. "a/../b" contains a step upwards, and CON
  // is a device name reserved on Windows, so both are refused before anything is written. A record
  // that starts with the tab has no type, hence the empty quotes.
  const Case cases[] = {
      {"100644 blob 1111 README.md\0"s, "invalid git ls-tree output"},
      {"100644 blob 1111\tbad\xFF\0"s, "non-UTF-8 path in exported revision"},
      {"100644 blob 1111\ta/../b\0"s, "unsafe path in exported revision: 'a/../b' "},
      {"100644 blob 1111\tdocs/CON\0"s, "unsafe path in exported revision: 'docs/CON' "},
      {"040000 tree 1111\tdocs\0"s, "unsupported tree entry type 'tree'"},
      {"\tpath\0"s, "unsupported tree entry type ''"},
  };
  for (const Case& c : cases) {
    std::vector<TreeBlob> blobs;
    ReadStatus read = parse_tree_listing(c.listing, blobs);
    ASSERT_FALSE(read.ok()) << escape_quoted(c.listing);
    // Only the start is compared, because some of these messages continue after the text given
    // here.
    EXPECT_EQ(read.message().substr(0, c.message.size()), c.message);
  }
}

// A reader of the rest of stream through a buffer of the given size.
BufferedReader string_reader(std::string_view& stream, size_t capacity = 8192) {
  // The view is held by reference: it must outlive the reader, and each read shortens it for the
  // caller as well.
  return BufferedReader(
      [&stream](char* buffer, size_t n) -> ssize_t {
        // Gives at most n bytes, and 0 once the view is empty, which the reader takes for the end
        // of the stream.
        size_t take = std::min(n, stream.size());
        std::copy_n(stream.data(), take, buffer);
        stream.remove_prefix(take);
        return static_cast<ssize_t>(take);
      },
      capacity);
}

ReadStatus read_answers(std::string_view stream, const std::vector<TreeBlob>& blobs,
                        std::vector<std::string>& contents, size_t capacity = 8192) {
  // The reader refers to the parameter stream, which lives until this function returns, so the two
  // must stay in the same scope.
  BufferedReader reader = string_reader(stream, capacity);
  return read_batch_blobs(reader, blobs, [&](const TreeBlob&, std::string content) {
    contents.push_back(std::move(content));
    return ReadStatus{};
  });
}

TEST(CatFileBatch, ReadsEachAnswerWhole) {
  std::vector<TreeBlob> blobs = {{"aa", "a.txt"}, {"bb", "b.bin"}, {"cc", "empty"}};
  // An answer is the id, the type and the size on one line, then the content and one more line
  // feed that is not part of it. For a.txt the six bytes are "line" and two line feeds, and the
  // third is the closing one. A plus sign before the size is accepted, and an empty blob still has
  // its closing line feed.
  std::string stream = "aa blob 6\nline\n\n\nbb blob +3\n\0\n\xFF\ncc blob 0\n\n"s;
  // The small buffers split header lines and contents over several reads, so nothing may rely on
  // an answer arriving in one piece.
  for (size_t capacity : {1u, 2u, 7u, 8192u}) {
    std::vector<std::string> contents;
    ReadStatus read = read_answers(stream, blobs, contents, capacity);
    ASSERT_TRUE(read.ok()) << read.message() << " " << capacity;
    EXPECT_EQ(contents, (std::vector<std::string>{"line\n\n", "\0\n\xFF"s, ""})) << capacity;
  }
}

TEST(CatFileBatch, RefusesAnswersThatAreNotTheBlob) {
  struct Case {
    std::string stream;
    std::string message;
  };
  // The size decides what must follow: five announced bytes with three present are too few, and
  // three bytes with no line feed after them, or with "d" in its place, are truncated too. An
  // answer with another id is refused because it would pair the wrong content with a.txt.
  const Case cases[] = {
      {"aa missing\n", "could not read exported blob for 'a.txt'"},
      {"aa tree 3\nabc\n", "could not read exported blob for 'a.txt'"},
      {"", "could not read exported blob for 'a.txt'"},
      {"aa blob\n", "could not read exported blob for 'a.txt'"},
      {"aa blob -3\nabc\n", "invalid git cat-file size"},
      {"aa blob 3x\nabc\n", "invalid git cat-file size"},
      {"aa blob 18446744073709551616\n", "invalid git cat-file size"},
      {"ab blob 3\nabc\n", "git cat-file answered ab for 'a.txt'"},
      {"aa blob 5\nabc", "truncated exported blob for 'a.txt'"},
      {"aa blob 3\nabc", "truncated exported blob for 'a.txt'"},
      {"aa blob 3\nabcd", "truncated exported blob for 'a.txt'"},
      // A size far beyond the stream costs no memory up front.
      {"aa blob 18446744073709551615\nabc\n", "truncated exported blob for 'a.txt'"},
      {"aa blob 3\xFF\n", "read git cat-file: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> contents;
    ReadStatus read = read_answers(c.stream, {{"aa", "a.txt"}}, contents);
    ASSERT_FALSE(read.ok()) << escape_quoted(c.stream);
    EXPECT_EQ(read.message(), c.message) << escape_quoted(c.stream);
  }
}

TEST(CatFileBatch, SinkFailureStopsTheRead) {
  // The second answer is complete and valid, so a count of one call shows that the sink's failure
  // ended the read, not the end of the stream.
  std::string_view stream = "aa blob 1\na\nbb blob 1\nb\n";
  BufferedReader reader = string_reader(stream);
  int calls = 0;
  ReadStatus read =
      read_batch_blobs(reader, {{"aa", "a"}, {"bb", "b"}}, [&](const TreeBlob&, std::string) {
        ++calls;
        return ReadStatus::fail("write exported path a: No space left on device");
      });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read.message(), "write exported path a: No space left on device");
}

}  // namespace
}  // namespace brackwell
