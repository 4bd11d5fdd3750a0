// The title heading, the frontmatter unit edits and the retired-path rewrite.

#include <gtest/gtest.h>

#include "core/compact/retired_paths.h"
#include "core/compact/spec_dir_edits.h"

namespace brackwell {
namespace {

// Two plans for the tests to tell apart: 012-parser gets both a new name and a new ordinal, while
// 013-same maps to itself, so a rewrite keyed on it must come out as no change and no record.
IdMap renumbered_parser() {
  IdMap map;
  map["012-parser"] = IdMapEntry{"007-parser", "007", false};
  map["013-same"] = IdMapEntry{"013-same", "013", false};
  return map;
}

// The first line shaped as a title decides, and the search ends there. `# 012 Parser` lacks the
// colon and `#012: P` the blank, so both are passed over and the later `# 012: P` is changed; `#
// 013: Other` has the shape but another ordinal, so it stays and the 012 line below it is not
// tried. A level-two heading counts as well, and `---` opens a frontmatter block only at the start
// of the text.
TEST(TitleHeading, TheFirstTitleLineOutsideTheFrontmatterFollowsTheOrdinal) {
  const IdMap map = renumbered_parser();
  struct Case {
    const char* dir;
    const char* text;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"012-parser", "---\nid: x\n---\n# 012: Parser\n", "---\nid: x\n---\n# 007: Parser\n"},
           {"012-parser", "## 012: Parser\r\n", "## 007: Parser\r\n"},
           {"012-parser", "# 012 Parser\n#012: P\n## Overview\n# 012: P\n",
            "# 012 Parser\n#012: P\n## Overview\n# 007: P\n"},
           {"012-parser", "# 013: Other\n# 012: Parser\n", "# 013: Other\n# 012: Parser\n"},
           {"012-parser", "---\n# 012: In\n---\nbody\n", "---\n# 012: In\n---\nbody\n"},
           {"012-parser", "text\n---\n# 012: P\n", "text\n---\n# 007: P\n"},
           // The block is cut as the compiler cuts it: a byte order mark and
           // blanks after `---` still open and close it.
           {"012-parser", "\xEF\xBB\xBF--- \n# 012: a comment\n---\t\n# 012: P\n",
            "\xEF\xBB\xBF--- \n# 012: a comment\n---\t\n# 007: P\n"},
           {"013-same", "# 013: Same\n", "# 013: Same\n"},
           {"099-unknown", "# 099: X\n", "# 099: X\n"},
       }) {
    TextRewrite r = rewrite_title_heading(c.text, std::string_view(c.dir), map);
    EXPECT_EQ(r.text, c.expected) << c.text;
    // The count is derived from the texts, so a record for an edit that changes nothing fails
    // here: `# 013: Same` maps to its own ordinal and must leave no trace.
    EXPECT_EQ(r.rewrites.size(), std::string(c.text) == c.expected ? 0u : 1u) << c.text;
  }
  TextRewrite r = rewrite_title_heading("a\n# 012: P\n", std::string_view("012-parser"), map);
  ASSERT_EQ(r.rewrites.size(), 1u);
  EXPECT_EQ(r.rewrites[0], (RewriteRecord{"012", "007", 2, CitationForm::TitleHeading}));
  // With no directory given there is no ordinal to look for, so the heading stays although the map
  // has an entry for 012-parser.
  EXPECT_TRUE(rewrite_title_heading("# 012: P\n", std::nullopt, map).rewrites.empty());
}

// Only the path is set; each test adds the units, forms or historical lists it needs, and whatever
// it leaves out stays at its default.
RetireEntry retired(std::string path) {
  RetireEntry entry;
  entry.path = std::move(path);
  return entry;
}

// Every action made here belongs to 012-parser, which is why collecting for another directory
// finds none. `to` is left empty for a withdrawal and holds the new path for a retarget.
UnitAction unit(UnitActionKind action, std::string edge, std::optional<std::string> to = {}) {
  UnitAction u;
  u.spec = "012-parser";
  u.edge = std::move(edge);
  u.action = action;
  u.to = std::move(to);
  return u;
}

// The plan holds a chain, docs/a.md to docs/b.md and docs/b.md to docs/c.md. The pairs are applied
// one after another to the same item, so a single pass takes docs/a.md to docs/c.md and leaves one
// record for each step.
TEST(FrontmatterUnits, WithdrawRetargetAndEmptyKeys) {
  RetireEntry old_doc = retired("docs/old.md");
  old_doc.units = {unit(UnitActionKind::Withdraw, "establishes")};
  RetireEntry moved = retired("docs/a.md");
  moved.units = {unit(UnitActionKind::Retarget, "references", "docs/b.md")};
  RetireEntry again = retired("docs/b.md");
  again.units = {unit(UnitActionKind::Retarget, "references", "docs/c.md")};
  const std::vector<RetireEntry> plan = {old_doc, moved, again};
  const std::vector<UnitPair> pairs = collect_compact_pairs(plan, "012-parser");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_TRUE(collect_compact_pairs(plan, "013-x").empty());

  struct Case {
    const char* text;
    const char* expected;
    size_t records;
  };
  // An item must equal the path once brackets, quotes and a trailing comment are set aside, so
  // docs/old.md.bak and src/docs/old.md stay. Withdrawing the last item takes its key along.
  // `amends_sections:` with nothing under it goes too, though no pair touched it, while
  // `obligations: []` has a value and stays. A list written on the key's own line is not edited.
  // `--- ` with a blank still closes the block, which keeps `Usage:` and `Steps:` in the body from
  // being taken for empty keys.
  for (const Case& c : std::initializer_list<Case>{
           {"---\nestablishes:\n  - docs/old.md\n  - docs/keep.md\n---\n",
            "---\nestablishes:\n  - docs/keep.md\n---\n", 1},
           {"---\nid: x\nestablishes:\n  - docs/old.md\nobligations: []\n---\nbody docs/old.md\n",
            "---\nid: x\nobligations: []\n---\nbody docs/old.md\n", 1},
           {"---\nestablishes:\n  - docs/old.md.bak\n  - src/docs/old.md\n  - docs/old.mdx\n---\n",
            "---\nestablishes:\n  - docs/old.md.bak\n  - src/docs/old.md\n  - docs/old.mdx\n---\n",
            0},
           {"---\nestablishes:\n  - [docs/old.md]\n  - \"docs/old.md\"\n---\n", "---\n---\n", 2},
           {"---\nreferences:\n  - docs/a.md # was here\n---\n",
            "---\nreferences:\n  - docs/c.md # was here\n---\n", 2},
           {"---\nestablishes: [docs/old.md]\nestablishes2:\n- docs/old.md\n---\n",
            "---\nestablishes: [docs/old.md]\nestablishes2:\n- docs/old.md\n---\n", 0},
           {"---\namends_sections:\nobligations:\n  - a\ntraceability:\n  map: x\n---\n",
            "---\nobligations:\n  - a\ntraceability:\n  map: x\n---\n", 0},
           {"---\nestablishes:\n  - docs/old.md\n--- \nUsage:\n\nSteps:\n",
            "---\n--- \nUsage:\n\nSteps:\n", 1},
           {"no frontmatter\nestablishes:\n  - docs/old.md\n",
            "no frontmatter\nestablishes:\n  - docs/old.md\n", 0},
       }) {
    TextRewrite r = rewrite_frontmatter_units(c.text, pairs);
    EXPECT_EQ(r.text, c.expected) << c.text;
    // Records count applied pairs, not changed lines: the docs/a.md item is one line with two
    // records, and dropping a key that was empty from the start adds none.
    EXPECT_EQ(r.rewrites.size(), c.records) << c.text;
  }
  // The carriage return belongs to the line end: it stays in the text but is absent from both
  // sides of each record.
  TextRewrite r = rewrite_frontmatter_units("---\nreferences:\n  - docs/a.md\r\n---\n", pairs);
  ASSERT_EQ(r.rewrites.size(), 2u);
  EXPECT_EQ(r.rewrites[0],
            (RewriteRecord{"  - docs/a.md", "  - docs/b.md", 3, CitationForm::RetiredPath}));
  EXPECT_EQ(r.rewrites[1],
            (RewriteRecord{"  - docs/b.md", "  - docs/c.md", 3, CitationForm::RetiredPath}));
  EXPECT_EQ(r.text, "---\nreferences:\n  - docs/c.md\r\n---\n");
}

// The citation form brings its own backticks and the path form is bare, so the expected texts show
// which of the two was chosen.
RetireEntry old_md() {
  RetireEntry entry = retired("docs/old.md");
  entry.forms = {{"citation", "`docs/new.md`"}, {"path", "docs/new.md"}};
  return entry;
}

// What stands around the path picks the form. In backticks or as a bare word in prose it becomes
// the citation, without doubling backticks already there; between matching double quotes it
// becomes the plain path. Followed by `!` or a tab, or between quotes that do not match, it fits
// no form and is reported as a survivor with its text unchanged. docs/old.mdx and docs/old.md5 are
// other paths and are neither rewritten nor reported.
TEST(RetiredPaths, EachFormRewritesItsSpelling) {
  const std::vector<RetireEntry> plan = {old_md()};
  struct Case {
    const char* line;
    const char* expected;
    bool survives;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"See `docs/old.md` here.\n", "See `docs/new.md` here.\n", false},
           {"It moved from docs/old.md.\n", "It moved from `docs/new.md`.\n", false},
           {"open(\"docs/old.md\")\n", "open(\"docs/new.md\")\n", false},
           {"docs/old.mdx and docs/old.md5\n", "docs/old.mdx and docs/old.md5\n", false},
           {"docs/old.md!\n", "docs/old.md!\n", true},
           {"docs/old.md\tx\n", "docs/old.md\tx\n", true},
           {"'docs/old.md\"\n", "'docs/old.md\"\n", true},
           {"no newline at end: docs/old.md", "no newline at end: `docs/new.md`", false},
       }) {
    RetiredPathRewrite r = rewrite_citations("a.md", c.line, plan);
    EXPECT_EQ(r.text, c.expected) << c.line;
    EXPECT_EQ(r.survivors.size(), c.survives ? 1u : 0u) << c.line;
    EXPECT_EQ(r.rewrites.size(), std::string(c.line) == c.expected ? 0u : 1u) << c.line;
  }
  RetiredPathRewrite empty = rewrite_citations("a.md", "", plan);
  EXPECT_EQ(empty.text, "");
  EXPECT_TRUE(empty.rewrites.empty() && empty.left_alone.empty() && empty.survivors.empty());
}

TEST(RetiredPaths, SparingClausesKeepWholeLines) {
  RetireEntry first = old_md();
  first.historical_sections = {"History"};
  RetireEntry second = retired("rules/");
  second.forms = {{"glob", "policies/"}};
  second.historical_files = {"CHANGELOG.md"};
  const std::vector<RetireEntry> plan = {first, second};

  const std::string text =
      "test: docs/old.md MUST NOT exist, nor rules/\n"  // 1: negation, both reported
      "## History of docs\n"                            // 2: heading, itself spared
      "docs/old.md was here\n"                          // 3
      "### Details\n"                                   // 4
      "docs/old.md still history\n"                     // 5
      "```\n"                                           // 6
      "# not a heading docs/old.md\n"                   // 7
      "```\n"                                           // 8
      "## Now\n"                                        // 9
      "see docs/old.md, and ls rules/*.md\n";           // 10
  RetiredPathRewrite r = rewrite_citations("guide.md", text, plan);
  ASSERT_EQ(r.left_alone.size(), 5u);
  EXPECT_EQ(r.left_alone[0],
            (LeftAloneOccurrence{"guide.md", "test: docs/old.md MUST NOT exist, nor rules/",
                                 "docs/old.md", 1, SparingClause::Negation}));
  EXPECT_EQ(r.left_alone[1].retired, "rules/");
  EXPECT_EQ(r.left_alone[1].clause, SparingClause::Negation);
  EXPECT_EQ(r.left_alone[2].line, 3u);
  EXPECT_EQ(r.left_alone[2].clause, SparingClause::HistoricalSection);
  EXPECT_EQ(r.left_alone[3].line, 5u);
  EXPECT_EQ(r.left_alone[4].line, 7u);  // the fence keeps the heading trail as it was
  ASSERT_EQ(r.rewrites.size(), 1u);
  EXPECT_EQ(r.rewrites[0], (RewriteRecord{"see docs/old.md, and ls rules/*.md",
                                          "see `docs/new.md`, and ls policies/*.md", 10,
                                          CitationForm::RetiredPath}));
  EXPECT_TRUE(r.survivors.empty());

  // A historical file keeps its own entry's mentions; another entry's path
  // is spared only on a line that the file's entry spares too.
  RetiredPathRewrite history = rewrite_citations(
      "CHANGELOG.md", "rules/*.md and docs/old.md\nrules/*.md\ndocs/old.md.\n", plan);
  ASSERT_EQ(history.left_alone.size(), 3u);
  EXPECT_EQ(history.left_alone[0].retired, "docs/old.md");
  EXPECT_EQ(history.left_alone[0].clause, SparingClause::HistoricalFile);
  EXPECT_EQ(history.left_alone[1].retired, "rules/");
  EXPECT_EQ(history.left_alone[2].line, 2u);
  EXPECT_EQ(history.text, "rules/*.md and docs/old.md\nrules/*.md\n`docs/new.md`.\n");
}

TEST(RetiredPaths, GlobsAreRewrittenOrTheirLineRemoved) {
  RetireEntry rules = retired("rules/");
  rules.forms = {{"glob", std::nullopt}};
  RetiredPathRewrite removed =
      rewrite_citations("ci.yml", "a\n  - rules/*.md\nxrules/*\nrules/x.md\n", {rules});
  EXPECT_EQ(removed.text, "a\nxrules/*\nrules/x.md\n");
  ASSERT_EQ(removed.rewrites.size(), 1u);
  EXPECT_EQ(removed.rewrites[0],
            (RewriteRecord{"  - rules/*.md", "", 2, CitationForm::RetiredPath}));
  EXPECT_TRUE(removed.survivors.empty());
}

TEST(RetiredPaths, FencesCloseOnALongEnoughRun) {
  RetireEntry entry = old_md();
  entry.historical_sections = {"Old"};
  // The ``` fence is not closed by ``, so "# Old" inside it is no heading.
  RetiredPathRewrite r = rewrite_citations(
      "a.md", "```\n``\n# Old x\ndocs/old.md.\n````\n# Old y\ndocs/old.md.\n", {entry});
  EXPECT_EQ(r.text, "```\n``\n# Old x\n`docs/new.md`.\n````\n# Old y\ndocs/old.md.\n");
  ASSERT_EQ(r.left_alone.size(), 1u);
  EXPECT_EQ(r.left_alone[0].line, 7u);
}

}  // namespace
}  // namespace brackwell
