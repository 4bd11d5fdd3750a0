/*
 * Compiles small spec corpora and compares the complete, ordered list of findings with the
 * expected one, so a missing, extra or reordered finding fails a test. Each test fills a
 * CorpusFixture with front matter, and findings() compiles it and flattens the violations to text.
 * Some tests compile again to look at the shards, where violations local to one spec are kept
 * apart from those that need the whole corpus. Short references such as '041' are expected to
 * resolve to full ids before they are compared or recorded.
 */
#include <gtest/gtest.h>

#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
using Lines = std::vector<std::string>;

// "CODE path: message", in production order.
Lines findings(const CorpusFixture& corpus) {
  // The loop's range is reached by plain member access, which keeps a temporary result of
  // compile() alive until the loop ends. A function call in that chain could leave the reference
  // dangling before C++23.
  Lines out;
  for (const Violation& v : corpus.compile().document.validation.violations)
    out.push_back(v.code + " " + v.path.value_or("-") + ": " + v.message);
  // A finding without a path shows "-", as V-003 does, since a duplicated id belongs to several
  // documents at once.
  return out;
}

// The argument is really the directory name. It equals the id in a well-formed spec, but the
// duplicate-id test passes '010-a-copy', whose document declares '010-a'.
std::string path_of(const std::string& id) {
  return "specs/" + id + "/spec.md";
}

// Two directories declare the id 010-a, yet the prefix finding names that id once, next to 010-b.
// The abc specs also share a prefix, but it is not numeric, so they get V-012 and no V-004.
TEST(CorpusChecks, DuplicateIdsAndSharedPrefixes) {
  CorpusFixture corpus;
  corpus.spec("010-a", "id: 010-a\ntitle: T\nstatus: draft\ncreated: x\nsummary: S\n");
  corpus.spec("010-a-copy", "id: 010-a\ntitle: T\nstatus: draft\ncreated: x\nsummary: S\n");
  corpus.minimal("010-b");
  corpus.minimal("abc-d");
  corpus.minimal("abc-e");
  EXPECT_EQ(
      findings(corpus),
      (Lines{
          "V-004 " + path_of("010-b") + ": numeric prefix '010' is shared by '010-a' and '010-b'",
          "V-003 -: duplicate spec id '010-a' (2 specs)",
          "V-001 " + path_of("010-a-copy") + ": directory '010-a-copy' does not equal id '010-a'",
          "V-012 " + path_of("abc-d") +
              ": id 'abc-d' does not match ^[0-9]{3}-[a-z0-9]+(-[a-z0-9]+)*$",
          "V-012 " + path_of("abc-e") +
              ": id 'abc-e' does not match ^[0-9]{3}-[a-z0-9]+(-[a-z0-9]+)*$"}));
  CompiledCorpus compiled = corpus.compile();
  // Duplicates are not merged: both documents keep a shard. With equal ids, the shard for
  // directory 010-a comes before the one for 010-a-copy.
  ASSERT_EQ(compiled.shards.size(), 5u);
  EXPECT_EQ(compiled.shards[0].record.spec_path, path_of("010-a"));
  EXPECT_EQ(compiled.shards[1].record.spec_path, path_of("010-a-copy"));
}

// Two cycles exist here, 002-b with 003-c and 004-d with itself, but a single V-014 is expected.
TEST(CorpusChecks, FirstDependsOnCycleOnly) {
  CorpusFixture corpus;
  // The short form '002' resolves to 002-b, so no V-010 appears. The quotes keep YAML from reading
  // it as a number. This spec leads into the cycle without being part of it, and the reported path
  // leaves it out.
  corpus.minimal("001-a", "depends_on: ['002']\n");
  corpus.minimal("002-b", "depends_on: [003-c, 999-none]\n");
  corpus.minimal("003-c", "depends_on: [002-b]\n");
  corpus.minimal("004-d", "depends_on: [004-d]\n");
  EXPECT_EQ(findings(corpus),
            (Lines{"V-010 " + path_of("002-b") +
                       ": depends_on '999-none' does not resolve to an "
                       "existing spec",
                   "V-014 " + path_of("002-b") + ": depends_on cycle: 002-b -> 003-c -> 002-b"}));
  // The same self-dependency alone in a corpus is reported, so its absence above comes from the
  // limit of one cycle and not from self-edges being ignored.
  CorpusFixture self;
  self.minimal("004-d", "depends_on: [004-d]\n");
  EXPECT_EQ(findings(self),
            Lines{"V-014 " + path_of("004-d") + ": depends_on cycle: 004-d -> 004-d"});
}

// Covers three rules on replacing a verification block: the target must also be in amends, one
// spec at most may hold it, and the chain must end somewhere. 010-t is the block that 020-x, 021-y
// and 022-z compete for.
TEST(CorpusChecks, AmendsVerification) {
  CorpusFixture corpus;
  corpus.minimal("010-t");
  corpus.minimal("020-x", "amends: [010-t]\namends_verification: [010-t, 099-none]\n");
  // Both 020-x and 021-y are valid alone. The conflict is reported once, on the later spec, and
  // names the earlier one.
  corpus.minimal("021-y", "amends: [010-t]\namends_verification: [010-t]\n");
  // A superseded spec takes no part: 022-z names 010-t without amending it and as a third
  // claimant, yet draws neither V-018 nor V-019.
  corpus.spec("022-z",
              "id: 022-z\ntitle: T\nstatus: superseded\nsuperseded_by: 021-y\ncreated: x\n"
              "summary: S\namends_verification: [010-t]\n");
  // 030-p and 031-q replace each other's block. The cycle is reported once, at 030-p, and not
  // again from 031-q.
  corpus.minimal("030-p", "amends: [031-q]\namends_verification: [031-q]\n");
  corpus.minimal("031-q", "amends: [030-p]\namends_verification: [030-p]\n");
  // Amending a spec in the cycle with an empty amends_verification adds no link to the chain, so
  // 040-s has no finding.
  corpus.minimal("040-s", "amends: [030-p]\namends_verification: []\n");
  EXPECT_EQ(
      findings(corpus),
      (Lines{"V-018 " + path_of("020-x") +
                 ": amends_verification names '099-none', which is not in amends: replacing a "
                 "spec's `## Verification` block amends that spec, so the edge that records the "
                 "amendment must be declared too (spec 082 3.1)",
             "V-019 " + path_of("021-y") +
                 ": spec '021-y' and spec '020-x' both replace the `## Verification` block of "
                 "'010-t'; only one spec may hold another's acceptance, and which one is a "
                 "question about authority rather than a tie to break (spec 082 3.3)",
             "V-020 " + path_of("030-p") +
                 ": the amends_verification chain starting at '030-p' is a cycle, so it resolves "
                 "to no block (spec 082 3.3)"}));
  // Local to their shards, unlike the corpus-wide codes.
  CompiledCorpus compiled = corpus.compile();
  // Shards are in id order: index 1 is 020-x with its V-018, and index 4 is 030-p with its V-020.
  EXPECT_EQ(compiled.shards[1].local_violations.size(), 1u);
  EXPECT_EQ(compiled.shards[4].local_violations.size(), 1u);
}

// Puts nearly every faulty reference into 040-s, so the expected list also fixes the order:
// impacts, then conflicts, moves and relocates, with V-025 ahead of them all.
TEST(CorpusChecks, ImpactsConflictsMovesAndRelocations) {
  CorpusFixture corpus;
  // Provides the one valid target. The heading R supplies the anchor r that the obligation names.
  // The spec is added first but still sorts after 040-s.
  corpus.minimal("041-t", "obligations:\n  - {id: ob-1, kind: requirement, text: T, anchor: r}\n",
                 "# R\n");
  // Repeats are matched on the obligation alone: a second impact on 041-t#ob-1 is a duplicate
  // although its nature differs, and each conflict after the first is one too. The third conflict
  // is faulted for having settled_by while 'deliberate', not for naming a missing spec. The last
  // conflict, the move without answered_by and the relocation from '041' have valid references, so
  // that conflict gets just its duplicate finding.
  corpus.minimal(
      "040-s",
      "obligations:\n  - {id: ob-1, kind: requirement, text: T, anchor: r}\n"
      "impacts:\n"
      "  - {obligation: 040-s#ob-1, nature: informs}\n"
      "  - {obligation: '041#missing', nature: informs}\n"
      "  - {obligation: 099-none#ob, nature: informs}\n"
      "  - {obligation: unqualified, nature: informs}\n"
      "  - {obligation: 041-t#ob-1, nature: informs}\n"
      "  - {obligation: 041-t#ob-1, nature: refines}\n"
      "conflicts:\n"
      "  - {obligation: 041-t#ob-1, reason: R, resolution: pending}\n"
      "  - {obligation: 041-t#ob-1, reason: R, resolution: pending, settled_by: 099-none}\n"
      "  - {obligation: 041-t#ob-1, reason: R, resolution: deliberate, settled_by: 099-none}\n"
      "  - {obligation: 041-t#ob-1, reason: R, resolution: pending, settled_by: '041'}\n"
      "moves:\n"
      "  - {from: a, to: null, kind: removed, answered_by: 099-none}\n"
      "  - {from: a, to: null, kind: removed}\n"
      "relocates:\n"
      "  - {spec: 040-s, from: r}\n"
      "  - {spec: 099-none, from: r}\n"
      "  - {spec: '041', from: r}\n",
      "# R\n");
  const std::string s = path_of("040-s") + ": ";
  EXPECT_EQ(
      findings(corpus),
      (Lines{
          "V-025 " + s +
              "impact references 'unqualified', which is not a qualified obligation "
              "reference (<spec-id>#<obligation-id>): an unqualified reference is "
              "refused, never resolved locally",
          "V-029 " + s +
              "spec '040-s' impact '040-s#ob-1' names an obligation of the declaring "
              "spec itself: withdrawal and supersession inside one spec are what the "
              "tombstone is for",
          "V-028 " + s +
              "spec '040-s' impact '041-t#missing' does not resolve: '041-t' declares "
              "no obligation 'missing'",
          "V-028 " + s + "spec '040-s' impact '099-none#ob' does not resolve: no spec '099-none'",
          "V-030 " + s + "spec '040-s' names '041-t#ob-1' twice in impacts",
          "V-031 " + s +
              "spec '040-s' conflict on '041-t#ob-1' is resolution 'pending' and names "
              "no settled_by",
          "V-030 " + s + "spec '040-s' names '041-t#ob-1' twice in conflicts",
          "V-031 " + s +
              "spec '040-s' conflict on '041-t#ob-1' names settled_by '099-none', "
              "which does not resolve to an existing spec",
          "V-030 " + s + "spec '040-s' names '041-t#ob-1' twice in conflicts",
          "V-031 " + s +
              "spec '040-s' conflict on '041-t#ob-1' names settled_by '099-none', and "
              "only a 'pending' conflict may",
          "V-030 " + s + "spec '040-s' names '041-t#ob-1' twice in conflicts",
          "V-041 " + s +
              "spec '040-s' move answered_by '099-none' does not resolve to an "
              "existing spec",
          "V-043 " + s +
              "spec '040-s' relocates section 'r' from '040-s', which is this spec "
              "itself",
          "V-043 " + s +
              "spec '040-s' relocates section 'r' from '099-none', which does not "
              "resolve to an existing spec",
      }));
  CompiledCorpus compiled = corpus.compile();
  // Only V-025, found on the spec itself, is local; the record holds the canonical references.
  ASSERT_EQ(compiled.shards[0].record.id, "040-s");
  ASSERT_EQ(compiled.shards[0].local_violations.size(), 1u);
  EXPECT_EQ(compiled.shards[0].local_violations[0].code, "V-025");
  // Faulted entries stay in the record at their source positions. This one, written '041#missing',
  // is stored with the full spec id even though the obligation does not exist.
  EXPECT_EQ(compiled.shards[0].record.impacts[1].obligation, "041-t#missing");
  EXPECT_EQ(compiled.shards[0].record.conflicts[3].settled_by, "041-t");
  EXPECT_EQ(compiled.shards[0].record.relocates[2].spec, "041-t");
}

// The unresolved answered_by is the V-041 case from the test above. It is reported there, but does
// not make the corpus fail.
TEST(CorpusChecks, WarningsAloneLeaveTheCorpusValid) {
  CorpusFixture corpus;
  corpus.minimal("001-a", "moves:\n  - {from: a, to: null, kind: removed, answered_by: 009-x}\n");
  EXPECT_TRUE(corpus.compile().passed);
}

// Separates units that are merely planned from units that are owned. An extends edge counts as
// ownership, so 004-d appears as an owner of both own.rs and p.rs.
TEST(UnitClaims, PlannedOwnedAndExtended) {
  CorpusFixture corpus;
  // The planned unit under constrains is not a second claim: V-015 lists 001-a once for p.rs.
  corpus.minimal("001-a",
                 "establishes:\n  - {kind: file, path: p.rs, planned: true}\n"
                 "  - {kind: file, path: shared.rs, planned: true}\n"
                 "constrains:\n  - {unit: {kind: file, path: p.rs, planned: true}}\n");
  corpus.minimal("002-b",
                 "establishes:\n  - {kind: file, path: p.rs, planned: true}\n"
                 "  - {kind: file, path: own.rs}\n"
                 "  - {kind: file, path: shared.rs, planned: true}\n");
  // shared.rs is planned by 001-a and 002-b just as p.rs is, but the co_authority declared here
  // silences V-015 for it, and does not count as ownership, or V-016 would follow. Extending its
  // own planned directory makes 003-c both planner and owner of solo, hence V-016 and V-017 on the
  // same spec.
  corpus.minimal("003-c",
                 "establishes:\n  - {kind: file, path: own.rs, planned: true}\n"
                 "  - {kind: directory, path: solo, planned: true}\n"
                 "co_authority:\n  - {unit: {kind: file, path: shared.rs}, with_specs: "
                 "[001-a]}\n"
                 "extends:\n  - {spec: 003-c, unit: {kind: directory, path: solo}}\n");
  // The bare own.rs is read as a file unit. 002-b owns it outright, so that edge is fine, while
  // p.rs is only planned by 001-a and gives V-017.
  corpus.minimal("004-d",
                 "extends:\n  - {spec: 002-b, unit: own.rs}\n"
                 "  - {spec: 001-a, unit: p.rs}\n");
  EXPECT_EQ(
      findings(corpus),
      (Lines{
          "V-016 " + path_of("003-c") +
              ": spec '003-c' plans unit 'directory:solo', which spec(s) 003-c already own: "
              "declare an extends edge naming the owning spec and unit instead",
          "V-016 " + path_of("003-c") +
              ": spec '003-c' plans unit 'file:own.rs', which spec(s) 002-b, 004-d already own: "
              "declare an extends edge naming the owning spec and unit instead",
          "V-015 " + path_of("001-a") +
              ": unit 'file:p.rs' is planned by more than one spec (001-a, 002-b): declare "
              "co_authority if the claim is genuinely shared",
          "V-016 " + path_of("001-a") +
              ": spec '001-a' plans unit 'file:p.rs', which spec(s) 004-d already own: declare an "
              "extends edge naming the owning spec and unit instead",
          "V-017 " + path_of("003-c") +
              ": spec '003-c' extends unit 'directory:solo', which spec '003-c' has only "
              "planned: there is nothing to extend until it is written",
          "V-017 " + path_of("004-d") +
              ": spec '004-d' extends unit 'file:p.rs', which spec '001-a' has only planned: "
              "there is nothing to extend until it is written",
      }));
}

// A relation is a repeat when obligation, relation and target all match within one spec. t2
// repeats t1 even though t1 uses the short form '001#live' and t2 is withdrawn.
TEST(TraceCorpus, SourcesAndRepeats) {
  CorpusFixture corpus;
  // t3 points at a withdrawn obligation while still live itself, which gives V-045; t4 is
  // withdrawn along with its source and passes. The selectors y and z differ so that t4 does not
  // also count as a repeat of t3.
  corpus.minimal("001-a",
                 "obligations:\n"
                 "  - {id: live, kind: requirement, text: T, anchor: a}\n"
                 "  - {id: gone, kind: requirement, text: T, anchor: a, withdrawn: true}\n"
                 "traceability:\n"
                 "  - {id: t1, obligation: '001#live', relation: tested-by, target: {kind: test, "
                 "selector: x}}\n"
                 "  - {id: t2, obligation: 001-a#live, relation: tested-by, target: {kind: test, "
                 "selector: x}, withdrawn: true}\n"
                 "  - {id: t3, obligation: 001-a#gone, relation: tested-by, target: {kind: test, "
                 "selector: y}}\n"
                 "  - {id: t4, obligation: 001-a#gone, relation: tested-by, target: {kind: test, "
                 "selector: z}, withdrawn: true}\n"
                 "  - {id: t5, obligation: 001-a#none, relation: tested-by, target: {kind: test, "
                 "selector: y}}\n",
                 "# A\n");
  // Uses the same id and the same triple as t1 in 001-a. Nothing is reported, so neither ids nor
  // repeats are compared across specs.
  corpus.minimal("002-b",
                 "traceability:\n"
                 "  - {id: t1, obligation: 001-a#live, relation: tested-by, target: {kind: test, "
                 "selector: x}}\n");
  const std::string a = path_of("001-a") + ": ";
  EXPECT_EQ(findings(corpus),
            (Lines{"V-046 " + a +
                       "traceability 't2' repeats ('001-a#live', 'tested-by', "
                       "'test:{\"id\":\"x\",\"kind\":\"test\"}'), which spec '001-a' already "
                       "declares under another id",
                   "V-045 " + a +
                       "traceability 't3' source '001-a#gone' is withdrawn; withdraw the "
                       "relation too",
                   "V-045 " + a +
                       "traceability 't5' source '001-a#none' does not resolve to one obligation "
                       "in this corpus"}));
}

}  // namespace
}  // namespace brackwell
