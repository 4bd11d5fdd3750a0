/*
 * Parses obligation references of the form spec#obligation and rewrites short spec ordinals such
 * as 001 to the full id that starts with them. The rewriting is tried first on a small set of
 * known ids, through a CanonicalRefs object and through a free function that must agree with it. A
 * compiled two-spec corpus then shows which record members receive the rewritten id.
 */
#include <gtest/gtest.h>

#include "core/compile/canonical_refs.h"
#include "core/spec/obligation_ref.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

TEST(ObligationRef, OneHashTwoPartsNoWhiteSpace) {
  auto parsed = parse_obligation_ref("049-a#ob-1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->spec, "049-a");
  EXPECT_EQ(parsed->obligation, "ob-1");
  // Controls other than the white space ones are not white space.
  EXPECT_TRUE(parse_obligation_ref("a\x1f#b\x08"));
  // Each string breaks one rule: an empty side, a missing or second hash, or white space on either
  // side. The no-break space U+00A0 counts as white space, and its literal is split so that the b
  // after it is not read as part of the hex escape.
  for (const char* bad : {"", "#", "a#", "#b", "a#b#c", "a b#c", "a#b\t", "a\x0b#b", "a#\rb",
                          "a#\xc2\xa0"
                          "b",
                          "ab"})
    EXPECT_FALSE(parse_obligation_ref(bad)) << bad;
}

TEST(CanonicalRefs, ExactIdOrTheOneIdOfAnOrdinal) {
  // The ordinal 001 has one owner, 002 has two and so stays ambiguous, 009 has none, and abc is an
  // id without an ordinal.
  KnownIds ids = {"001-a", "002-b", "002-c", "abc"};
  CanonicalRefs canon(ids);
  struct Case {
    const char* in;
    const char* spec;
    const char* obligation;
  };
  // spec() takes the whole text as an id, so 001#ob stays as it is there, while obligation()
  // rewrites only the part before the hash and leaves a bare 001 alone. The space in "001 #ob"
  // keeps it from being a reference, so nothing changes.
  for (const Case& c : std::initializer_list<Case>{
           {"001-a", "001-a", "001-a"},
           {"001", "001-a", "001"},
           {"002", "002", "002"},
           {"009", "009", "009"},
           {"abc", "abc", "abc"},
           {"001#ob", "001#ob", "001-a#ob"},
           {"002#ob", "002#ob", "002#ob"},
           {"001-a#ob", "001-a#ob", "001-a#ob"},
           {"001 #ob", "001 #ob", "001 #ob"},
       }) {
    EXPECT_EQ(canon.spec(c.in), c.spec) << c.in;
    EXPECT_EQ(canon.obligation(c.in), c.obligation) << c.in;
    EXPECT_EQ(canonical_obligation_ref(c.in, ids), c.obligation) << c.in;
    // The in-place form works on a copy and must leave text it cannot resolve untouched.
    std::string in_place = c.in;
    canon.canonicalize_obligation(in_place);
    EXPECT_EQ(in_place, c.obligation) << c.in;
  }
}

// The members the compiler resolves an ordinal in, and two it keeps as
// written: the compaction rewrites ordinals by the same list.
TEST(CanonicalRefs, CompileResolvesOrdinalsWhereTheListSays) {
  testing::CorpusFixture corpus;
  corpus.minimal("001-a");
  corpus.minimal("002-b",
                 "depends_on: [\"001\"]\n"
                 "superseded_by: \"001\"\n"
                 "supersedes: [\"001\", {spec: \"001\", scope: partial, unit: a.rs}]\n"
                 "impacts: [{obligation: \"001#o\", nature: informs}]\n"
                 "conflicts: [{obligation: \"001#o\", reason: r, resolution: deliberate, "
                 "settled_by: \"001\"}]\n"
                 "relocates: [{spec: \"001\", from: x}]\n"
                 "traceability:\n"
                 "  - {id: t, obligation: \"001#o\", relation: implemented-by,\n"
                 "     target: {kind: unit, spec: \"001\", unit: a.rs}}\n"
                 "extends: [{spec: \"001\", unit: a.rs}]\n"
                 "amends: [\"001\"]\n");
  CompiledCorpus compiled = corpus.compile();
  // The message of the first violation is printed on failure, since a rejected front matter would
  // otherwise show only as a wrong count.
  ASSERT_EQ(compiled.document.specs.size(), 2u)
      << (compiled.document.validation.violations.empty()
              ? ""
              : compiled.document.validation.violations[0].message);
  const SpecRecord& r = compiled.document.specs[1];
  EXPECT_EQ(r.depends_on, std::vector<std::string>{"001-a"});
  EXPECT_EQ(r.superseded_by, "001-a");
  ASSERT_EQ(r.supersedes.size(), 2u);
  // Both spellings of an entry, the plain string and the mapping with a scope, get the full id.
  EXPECT_EQ(r.supersedes[0].spec(), "001-a");
  EXPECT_EQ(r.supersedes[1].spec(), "001-a");
  ASSERT_EQ(r.impacts.size(), 1u);
  EXPECT_EQ(r.impacts[0].obligation, "001-a#o");
  ASSERT_EQ(r.conflicts.size(), 1u);
  EXPECT_EQ(r.conflicts[0].obligation, "001-a#o");
  EXPECT_EQ(r.conflicts[0].settled_by, "001-a");
  ASSERT_EQ(r.relocates.size(), 1u);
  EXPECT_EQ(r.relocates[0].spec, "001-a");
  ASSERT_EQ(r.traceability.size(), 1u);
  EXPECT_EQ(r.traceability[0].obligation, "001-a#o");
  // std::get throws if the target was not read as a unit, so this line also checks the kind.
  EXPECT_EQ(std::get<UnitTarget>(r.traceability[0].target.value).spec, "001-a");
  ASSERT_EQ(r.extends.size(), 1u);
  EXPECT_EQ(r.extends[0].spec, "001");
  EXPECT_EQ(r.amends, std::vector<std::string>{"001"});
}

}  // namespace
}  // namespace brackwell
