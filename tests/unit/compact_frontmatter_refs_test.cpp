/*
 * Checks how references to other specs in a frontmatter are rewritten when ids change, and how an
 * entry is taken out when it would come to name its own spec. A case's lines are put behind a
 * fixed head, find_frontmatter_ref_edits yields edits or a refusal, and rewrite_id_citations
 * applies the edits while it maps the ids in the rest of the text. The new text, the records of
 * what changed and the refusal message are what the cases compare.
 */
#include <gtest/gtest.h>

#include "core/compact/frontmatter_refs.h"
#include "core/compact/id_citations.h"

namespace brackwell {
namespace {

// 002-b removed in favour of 003-c, the rest renumbered from 000.
IdMap removal_map() {
  // 002-b and 003-c both end as 001-c, and the removal cases rest on that: inside 003-c, a
  // reference to 002-b would turn into a reference to the spec itself. Only the removed id has its
  // flag set.
  IdMap map;
  map["001-a"] = IdMapEntry{"000-a", "000", false};
  map["002-b"] = IdMapEntry{"001-c", "001", true};
  map["003-c"] = IdMapEntry{"001-c", "001", false};
  return map;
}

const std::string kHead = "---\nid: 003-c\ntitle: T\nstatus: draft\ncreated: c\nsummary: s\n";

struct Outcome {
  std::string text;
  std::string records;  // "form before -> after" per record, joined by "; "
  std::string refusal;
};

Outcome rewrite_spec(const std::string& frontmatter, const std::string& body = "") {
  const IdMap map = removal_map();
  const CitationIndex index(map, {});
  const std::string text = kHead + frontmatter + "---\n" + body;
  FrontmatterRefEdits found = find_frontmatter_ref_edits(text, "003-c", map);
  // A refusal hands back the whole input, head included, while a rewrite hands back only what
  // follows the head.
  if (found.refusal) return {text, "", *found.refusal};
  TextRewrite out = rewrite_id_citations(text, index, found.edits);
  // The id in the head has changed by now, but 003-c and 001-c are equally long, so the old head's
  // size still cuts exactly where the case's lines begin. A new id of another length would shift
  // the text.
  Outcome outcome{out.text.substr(kHead.size()), "", ""};
  for (const RewriteRecord& r : out.rewrites) {
    if (r.line == 2) continue;  // the spec's own id
    if (!outcome.records.empty()) outcome.records += "; ";
    outcome.records += std::string(citation_form_name(r.form)) + " " + r.before + " -> " + r.after;
  }
  return outcome;
}

// A bare ordinal follows the old id that carries it: 001 becomes 000 through 001-a, while 002 and
// 003 both become 001. In 001#o1 only the part before # changes. 999 belongs to no id in the map,
// so it stays and leaves no record.
TEST(FrontmatterRefs, OrdinalsWhereCompileReadsASpecFollowTheMap) {
  struct Case {
    const char* frontmatter;
    const char* expected;
    const char* records;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"depends_on:\n  - \"001\"\n", "depends_on:\n  - \"000\"\n", "short-id-ref 001 -> 000"},
           {"depends_on: ['001']\n", "depends_on: ['000']\n", "short-id-ref 001 -> 000"},
           {"impacts:\n  - obligation: \"001#o1\"\n    nature: informs\n",
            "impacts:\n  - obligation: \"000#o1\"\n    nature: informs\n",
            "short-id-ref 001 -> 000"},
           // Naming its own spec is no relation: it follows the map.
           {"traceability:\n  - id: t\n    obligation: \"003#o\"\n    relation: implemented-by\n"
            "    target:\n      kind: unit\n      spec: \"002\"\n      unit: a.rs\n",
            "traceability:\n  - id: t\n    obligation: \"001#o\"\n    relation: implemented-by\n"
            "    target:\n      kind: unit\n      spec: \"001\"\n      unit: a.rs\n",
            "short-id-ref 003 -> 001; short-id-ref 002 -> 001"},
           // Where no spec is read it stays; where compile keeps the text
           // as written, an ordinal of the corpus follows the map too.
           {"title_note: \"001\"\nextends:\n  - spec: \"001\"\n    unit: a.rs\n",
            "title_note: \"001\"\nextends:\n  - spec: \"000\"\n    unit: a.rs\n",
            "short-id-ref 001 -> 000"},
           {"depends_on: [\"999\"]\n", "depends_on: [\"999\"]\n", ""},
       }) {
    // The body repeats a line that would be rewritten in the frontmatter. It must come back
    // unchanged and unrecorded, since a bare number in prose need not mean a spec.
    Outcome out = rewrite_spec(c.frontmatter, "depends_on: \"001\"\n");
    EXPECT_EQ(out.refusal, "") << c.frontmatter;
    EXPECT_EQ(out.text, std::string(c.expected) + "---\ndepends_on: \"001\"\n") << c.frontmatter;
    EXPECT_EQ(out.records, c.records) << c.frontmatter;
  }
}

// What goes depends on how the entry is written. A block item takes all its lines with it, one
// record per line; a flow item takes a comma along, so [001-a, 002-b] becomes [000-a]. When no
// item is left the key goes too, with any comment behind it.
TEST(FrontmatterRefs, AnEntryThatWouldNameItsOwnSpecIsRemoved) {
  struct Case {
    const char* frontmatter;
    const char* expected;
    const char* records;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"supersedes:\n  - 002-b\nkind: x\n", "kind: x\n",
            "full-id supersedes: -> ; full-id   - 002-b -> "},
           {"depends_on:\n  - \"002\"\n  - 001-a\n", "depends_on:\n  - 000-a\n",
            "short-id-ref   - \"002\" -> ; full-id 001-a -> 000-a"},
           {"supersedes: [002-b, \"001\"]\n", "supersedes: [\"000\"]\n",
            "full-id 002-b -> ; short-id-ref 001 -> 000"},
           {"amends: [001-a, 002-b]\n", "amends: [000-a]\n",
            "full-id 001-a -> 000-a; full-id 002-b -> "},
           {"amends: [\"\u2192\u00df\", 002-b]\n", "amends: [\"\u2192\u00df\"]\n",
            "full-id 002-b -> "},
           {"depends_on: [001-a,\n  002-b, \"002\"]\n", "depends_on: [000-a]\n",
            "full-id 001-a -> 000-a; full-id 002-b -> ; short-id-ref \"002\" -> "},
           {"supersedes: [002-b]  # gone\nkind: x\n", "kind: x\n",
            "full-id supersedes: [002-b]  # gone -> "},
           {"supersedes:\n  - spec: 002-b\n    scope: partial\n    unit: a.rs\n  - 001-a\n",
            "supersedes:\n  - 000-a\n",
            "full-id   - spec: 002-b -> ; full-id     scope: partial -> ; "
            "full-id     unit: a.rs -> ; full-id 001-a -> 000-a"},
           {"impacts:\n  - obligation: 002-b#o\n    nature: informs\n"
            "  - obligation: 001-a#o\n    nature: informs\n",
            "impacts:\n  - obligation: 000-a#o\n    nature: informs\n",
            "full-id   - obligation: 002-b#o -> ; full-id     nature: informs -> ; "
            "full-id 001-a -> 000-a"},
           {"co_authority:\n  - unit: a.rs\n    with_specs: [002-b, 001-a]\n",
            "co_authority:\n  - unit: a.rs\n    with_specs: [000-a]\n",
            "full-id 002-b -> ; full-id 001-a -> 000-a"},
           // What the author wrote of the spec itself is no entry that came to name it.
           {"extends:\n  - spec: 003-c\n    unit: a.rs\n",
            "extends:\n  - spec: 001-c\n    unit: a.rs\n", "full-id 003-c -> 001-c"},
       }) {
    // In prose 002-b is mapped to 001-c as usual, although the frontmatter entry with the same id
    // was taken out.
    Outcome out = rewrite_spec(c.frontmatter, "Replaces 002-b.\n");
    EXPECT_EQ(out.refusal, "") << c.frontmatter;
    // One case has multi-byte characters before the removed item, so a position counted in
    // characters but used as a byte offset would cut in the wrong place.
    EXPECT_EQ(out.text, std::string(c.expected) + "---\nReplaces 001-c.\n") << c.frontmatter;
    EXPECT_EQ(out.records, std::string(c.records) + "; full-id 002-b -> 001-c") << c.frontmatter;
  }
}

TEST(FrontmatterRefs, CrLfLinesAreRemovedWhole) {
  const IdMap map = removal_map();
  const std::string text =
      "---\r\nid: 003-c\r\ntitle: T\r\nstatus: draft\r\ncreated: c\r\nsummary: s\r\n"
      "depends_on:\r\n  - \"002\"\r\n  - \"001\"\r\n---\r\n";
  FrontmatterRefEdits found = find_frontmatter_ref_edits(text, "003-c", map);
  TextRewrite out = rewrite_id_citations(text, CitationIndex(map, {}), found.edits);
  // Both bytes of the removed line's break have to go with it; a leftover \r or \n would show up
  // between depends_on and the next item.
  EXPECT_EQ(out.text,
            "---\r\nid: 001-c\r\ntitle: T\r\nstatus: draft\r\ncreated: c\r\nsummary: s\r\n"
            "depends_on:\r\n  - \"000\"\r\n---\r\n");
  ASSERT_EQ(out.rewrites.size(), 3u);
  EXPECT_EQ(out.rewrites[1], (RewriteRecord{"  - \"002\"", "", 8, CitationForm::ShortIdRef}));
}

// A removal is refused where the spec could not do without the field, where an entry would lose a
// list it needs, where the item's shape cannot be cut out, or where the rest would no longer load.
// The case with an empty refusal is not valid YAML, as a block list cannot start on its key's
// line, and it draws no refusal.
TEST(FrontmatterRefs, AnEntryThatCannotGoRefusesTheSpec) {
  for (const auto& [frontmatter, refusal] :
       std::initializer_list<std::pair<const char*, const char*>>{
           {"superseded_by: \"002\"\n",
            "compact: `003-c` answers for `002-b`, so its `superseded_by` would name `003-c` "
            "itself, and without `superseded_by` the spec would not validate. Change the plan, or "
            "edit `003-c` first."},
           {"constrains:\n  - note: n\n    target_specs: [002-b]\n",
            "compact: `003-c` answers for `002-b`, so the `target_specs` list in an entry of its "
            "frontmatter would name only `003-c` itself, and removing it would leave that entry "
            "without it. Change the plan, or edit `003-c` first."},
           {"depends_on: [001-a,\n  002-b]\nsupersedes: - 002-b\n", ""},
           {"depends_on:\n  -\n    002-b\n  - 001-a\n",
            "compact: `003-c` answers for `002-b`, so an entry of its `depends_on` would name "
            "`003-c` itself, and that entry is not written in a shape this rewrite can remove (a "
            "list item on lines of its own, or an item of a flow list). Remove it by hand first."},
           // Reached through an alias, the entry is named by its relation, not by the
           // key that holds the anchor.
           {"x-ref: &r 002-b\ndepends_on:\n  - 001-a\n  - *r\n",
            "compact: `003-c` answers for `002-b`, so an entry of its `depends_on` would name "
            "`003-c` itself, and that entry is not written in a shape this rewrite can remove (a "
            "list item on lines of its own, or an item of a flow list). Remove it by hand first."},
           // The entries naming the removed spec go, and the line of blanks and
           // a tab after them would then no longer read.
           {"supersedes: [002-b, \"001\"]\nimpacts:\n  - obligation: \"002#o\"\n"
            "    nature: informs\n\n"
            "                                      \t\n",
            "compact: the frontmatter of `003-c` would no longer load once its references to the "
            "specs this plan removes are taken out (what is left around them, such as a line of "
            "blanks and tabs, reads otherwise). Tidy the frontmatter by hand first."},
       }) {
    EXPECT_EQ(rewrite_spec(frontmatter).refusal, refusal) << frontmatter;
  }
}

}  // namespace
}  // namespace brackwell
