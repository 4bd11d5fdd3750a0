/*
 * Checks how old spec ids and ordinals in free text are rewritten to new ones. An index built from
 * the id map and a list of names drives the rewriting, which returns the new text and a record per
 * replacement. The gap helper is tested on its own: it tells where text goes on after white space,
 * a line break and a comment marker.
 */
#include <gtest/gtest.h>

#include "core/compact/comment_gap.h"
#include "core/compact/id_citations.h"

namespace brackwell {
namespace {

// The short form is the first three characters of the new id, so 012-parser gives 007. 020-lexer
// is marked removed and lands on the same new id as 012-parser, and 030-kept maps to itself.
IdMap sample_map() {
  IdMap map;
  auto add = [&](const char* old_id, const char* new_id, bool removed) {
    map[old_id] = IdMapEntry{new_id, std::string(new_id).substr(0, 3), removed};
  };
  add("012-parser", "007-parser", false);
  add("013-lexer", "008-lexer", false);
  add("014-x", "009-x", false);
  add("020-lexer", "007-parser", true);
  add("030-kept", "030-kept", false);
  return map;
}

std::string forms_of(const TextRewrite& r) {
  std::string out;
  for (const RewriteRecord& record : r.rewrites) {
    if (!out.empty()) out += ' ';
    out += citation_form_name(record.form);
  }
  return out;
}

TEST(IdCitations, EachFormRewritesWhatItRecognises) {
  const IdMap map = sample_map();
  const CitationIndex index(map, {"QRM", "acme"});
  struct Case {
    const char* text;
    const char* expected;
    const char* forms;
  };
  // An ordinal cited after QRM or acme is left alone, whatever the case of the letters, but a full
  // id such as 012-parser is rewritten even there. The unknown 999 does not end its list, so the
  // 012 after it still changes. A mapping onto itself, as with 030, leaves no record.
  for (const Case& c : std::initializer_list<Case>{
           {"see 012-parser, spec 020 and 020-lexer", "see 007-parser, spec 007 and 007-parser",
            "full-id citation full-id"},
           {"012-parser-extra", "012-parser-extra", ""},
           {"specs/012-parser/spec.md", "specs/007-parser/spec.md", "full-id"},
           {"id: 012-parser\ndepends_on:\n  - 013-lexer\n",
            "id: 007-parser\ndepends_on:\n  - 008-lexer\n", "full-id full-id"},
           {"x012-parser _012 ver012", "x012-parser _012 ver012", ""},
           {"SPEC 012 and Specs 012 & 013", "SPEC 007 and Specs 007 & 008",
            "citation citation citation"},
           {"specs 012, 013 and 014 or spec 012/013", "specs 007, 008 and 009 or spec 007/008",
            "citation citation citation citation citation"},
           {"specification 012, spec-012, spec2 012", "specification 012, spec-012, spec2 012", ""},
           {"// see spec\n// 012 here", "// see spec\n// 007 here", "citation"},
           {"see spec\n\n012", "see spec\n\n012", ""},
           {"Acme spec 012, (Acme) spec 012, QRM spec 012, qrm 012's",
            "Acme spec 012, (Acme) spec 012, QRM spec 012, qrm 012's", ""},
           {"QRM spec 012-parser", "QRM spec 007-parser", "full-id"},
           {"run compile --spec 012 --repo ../other", "run compile --spec 012 --repo ../other", ""},
           {"run compile --spec 012", "run compile --spec 007", "short-id-arg"},
           {"brackwell verify --json 012", "brackwell verify --json 007", "short-id-arg"},
           {"delta --only 012", "delta --only 007", "short-id-arg"},
           {"verify-attestation --spec 013", "verify-attestation --spec 008", "short-id-arg"},
           {"a bare 012 in prose", "a bare 012 in prose", ""},
           {"012's 012\u2019s 012 \u00a72 012 D-3 012 3.1 012-...",
            "007's 007\u2019s 007 \u00a72 007 D-3 007 3.1 007-...",
            "bare-ordinal bare-ordinal bare-ordinal bare-ordinal bare-ordinal bare-ordinal"},
           {"1.012 \u00a72 and 0123 \u00a72", "1.012 \u00a72 and 0123 \u00a72", ""},
           {"spec 999, 012", "spec 999, 007", "citation"},
           {"030-kept and spec 030", "030-kept and spec 030", ""},
       }) {
    TextRewrite r = rewrite_id_citations(c.text, index);
    EXPECT_EQ(r.text, c.expected) << c.text;
    EXPECT_EQ(forms_of(r), c.forms) << c.text;
  }
}

TEST(IdCitations, LongerIdsWinAndRecordsCarryLines) {
  IdMap map = sample_map();
  // With this entry the longer id is known and is taken whole; without it the table above leaves
  // the text alone instead of rewriting its 012-parser part.
  map["012-parser-extra"] = IdMapEntry{"005-parser-extra", "005", false};
  const CitationIndex index(map, {});
  TextRewrite r = rewrite_id_citations("a\r\nb 012-parser-extra\r\nc spec 013\n", index);
  EXPECT_EQ(r.text, "a\r\nb 005-parser-extra\r\nc spec 008\n");
  ASSERT_EQ(r.rewrites.size(), 2u);
  // A record holds the old text, the new text, the line and the form. Lines count from 1 and a CR
  // LF is one break, so the two records carry 2 and 3.
  EXPECT_EQ(r.rewrites[0],
            (RewriteRecord{"012-parser-extra", "005-parser-extra", 2, CitationForm::FullId}));
  EXPECT_EQ(r.rewrites[1], (RewriteRecord{"013", "008", 3, CitationForm::Citation}));
}

TEST(IdCitations, ATextWithoutCitationsIsReturnedAsIs) {
  const IdMap map = sample_map();
  const CitationIndex index(map, {"QRM"});
  const std::string text = "nothing here \xe2\x82\xac 12 1234\n";
  TextRewrite r = rewrite_id_citations(text, index);
  EXPECT_EQ(r.text, text);
  EXPECT_TRUE(r.rewrites.empty());
}

TEST(CommentGap, OneLineBreakAndOneCommentMarker) {
  struct Case {
    const char* text;
    size_t from;
    bool single;
    size_t end;
  };
  // In "spec\n\n012" the scan starts at 4, takes the first break and stops at 5 on the second,
  // which makes single false. One hash sign is taken, so "##" ends at 6, while the three
  // characters of "//!" go as one marker and, with the space, end at 9.
  for (const Case& c : std::initializer_list<Case>{
           {"spec    012", 4, true, 8},
           {"spec\n/// 012", 4, true, 9},
           {"spec\n  // 012", 4, true, 10},
           {"spec \t\r\n  * 012", 4, true, 12},
           {"spec\n\n012", 4, false, 5},
           {"spec\n## 012", 4, true, 6},
           {"spec\n//! 012", 4, true, 9},
           {"spec  ", 4, true, 6},
           {"spec\n   ", 4, true, 8},
       }) {
    CommentGap gap = strip_comment_prefix(c.text, c.from);
    EXPECT_EQ(gap.single, c.single) << c.text;
    EXPECT_EQ(gap.end, c.end) << c.text;
  }
}

}  // namespace
}  // namespace brackwell
