/*
 * Runs the declaration checks over small spec documents built in memory and compares the findings,
 * in order, with exact "CODE message" lines. Each test supplies a frontmatter fragment and a body;
 * declaration_findings wraps them into a full document, parses it and passes the result to
 * check_declarations. Tests either give a CheckCase table to run_cases or loop over two arrays
 * matched by index. Because whole lists are compared, an extra, absent or reordered finding fails
 * a case just as a changed message does.
 */
#include <gtest/gtest.h>

#include "core/compile/declaration_checks.h"
#include "core/spec/frontmatter_parse.h"

namespace brackwell {
namespace {

using Lines = std::vector<std::string>;

// "CODE message" of the declaration checks over one spec 010-spec.
Lines declaration_findings(const std::string& frontmatter, const std::string& body) {
  // The fragment is placed directly before the closing ---, so a non-empty one must end with a
  // newline or the delimiter would join its last line.
  const std::string text =
      "---\nid: 010-spec\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n" +
      frontmatter + "---\n" + body;
  auto parsed = parse_frontmatter(text, {});
  // Returning an empty list alone would look like a clean result and satisfy the cases that expect
  // no findings, so the parse error is recorded as a test failure first.
  if (!parsed) {
    ADD_FAILURE() << format_command_error(format_frontmatter_error(parsed.error()));
    return {};
  }
  const Frontmatter& fm = *parsed;
  const std::string path = "specs/010-spec/spec.md";
  std::vector<Violation> out;
  // The body is passed on its own as well as inside the parsed text, because anchors are looked up
  // among its headings.
  check_declarations({fm.id, path, body}, fm, out);
  Lines lines;
  // Path and severity are the same for each finding, so they are checked here and the expected
  // lists hold only code and message.
  for (const Violation& v : out) {
    EXPECT_EQ(v.path, path);
    EXPECT_EQ(v.severity, Severity::Error);
    lines.push_back(v.code + " " + v.message);
  }
  return lines;
}

// One row of a table: the name is printed on a mismatch, and an empty expected list means the
// fragment must give no findings.
struct CheckCase {
  const char* name;
  const char* frontmatter;  // appended to the five required keys of 010-spec
  const char* body;
  Lines expected;
};

// The prefix goes before the fragment of each case, which lets a table share declarations its rows
// refer to, such as one obligation. It must therefore end with a newline when it is not empty.
void run_cases(const std::vector<CheckCase>& cases, const std::string& prefix = "") {
  for (const CheckCase& c : cases)
    EXPECT_EQ(declaration_findings(prefix + c.frontmatter, c.body), c.expected) << c.name;
}

// Gives the anchors intro and rules once each and twice two times, so a lookup can find one
// heading, several, or none. Anchors are the lowercase form of the heading text.
const char* const kBody = "# Intro\n\n## Rules\n\ntext\n\n## Twice\n\n## Twice\n";

TEST(DeclarationChecks, Obligations) {
  // An id with a bad shape is not recorded as used: 1bad is reported twice for its shape and never
  // as a duplicate. The id ob is recorded, so its second use is a duplicate even though that one
  // is withdrawn. Findings follow the order of the obligations, and within one the order is
  // anchor, inputs, text, as b shows. Blank text counts as empty, and the anchor Rules fails
  // because the match is case-sensitive.
  run_cases({
      {"valid; two obligations on one heading",
       "obligations:\n"
       "  - {id: ob-1, kind: requirement, text: T, anchor: rules}\n"
       "  - {id: ob-2, kind: verification, text: T, anchor: rules, inputs: [log]}\n",
       kBody,
       {}},
      {"shape failures are not remembered",
       "obligations:\n"
       "  - {id: 1bad, kind: requirement, text: T, anchor: rules}\n"
       "  - {id: 1bad, kind: requirement, text: T, anchor: rules}\n"
       "  - {id: ob, kind: requirement, text: T, anchor: rules}\n"
       "  - {id: ob, kind: requirement, text: T, anchor: rules, withdrawn: true}\n",
       kBody,
       {"V-021 obligation id '1bad' does not match ^[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*$",
        "V-021 obligation id '1bad' does not match ^[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*$",
        "V-021 obligation id 'ob' is declared twice; an id is unique within its spec, and a "
        "withdrawn obligation keeps its id (withdrawn: true), so it cannot be reused"}},
      {"anchor, inputs and text",
       "obligations:\n"
       "  - {id: a, kind: requirement, text: T, anchor: twice}\n"
       "  - {id: b, kind: requirement, text: '  ', anchor: nowhere, inputs: [x]}\n"
       "  - {id: c, kind: verification, text: T, anchor: Rules}\n",
       kBody,
       {"V-022 obligation 'a' anchor 'twice' is ambiguous: 2 headings in this spec's body share it",
        "V-022 obligation 'b' anchor 'nowhere' names no heading in this spec's body",
        "V-023 obligation 'b' declares inputs, and only a verification obligation may",
        "V-024 obligation 'b' has empty text",
        "V-022 obligation 'c' anchor 'Rules' names no heading in this spec's body",
        "V-023 verification obligation 'c' declares no inputs; its evidence is declared, never "
        "inferred"}},
  });
}

TEST(DeclarationChecks, ImpactsAndConflicts) {
  // Two obligations for the successor checks to find: live can serve as a successor, while gone is
  // declared but withdrawn and gets a message of its own, distinct from that for an undeclared
  // name.
  const std::string obligations =
      "obligations:\n"
      "  - {id: live, kind: requirement, text: T, anchor: rules}\n"
      "  - {id: gone, kind: requirement, text: T, anchor: rules, withdrawn: true}\n";
  // Each fragment is matched by index with the list in expected, so the two arrays must be kept in
  // step. The last one is a conflict, not an impact.
  const std::string impacts[] = {
      "impacts:\n  - {obligation: ob-1, nature: supersedes}\n",
      "impacts:\n  - {obligation: 001-x#a, nature: supersedes}\n",
      "impacts:\n  - {obligation: 001-x#a, nature: supersedes, successor: gone}\n",
      "impacts:\n  - {obligation: 001-x#a, nature: supersedes, successor: nope}\n",
      "impacts:\n  - {obligation: 001-x#a, nature: supersedes, successor: live}\n",
      "impacts:\n  - {obligation: 001-x#a, nature: refines, successor: live}\n",
      "conflicts:\n  - {obligation: 'a b#c', reason: ' ', resolution: deliberate}\n",
  };
  // The first impact also lacks a successor but yields only V-025, so a malformed reference ends
  // the checks on that impact. A conflict goes on: 'a b#c' with a blank reason yields both V-025
  // and V-027. The empty list belongs to the one valid supersession, whose successor is live.
  const Lines expected[] = {
      {"V-025 impact references 'ob-1', which is not a qualified obligation reference "
       "(<spec-id>#<obligation-id>): an unqualified reference is refused, never resolved locally"},
      {"V-026 impact on '001-x#a' is nature 'supersedes' and names no successor: a supersession "
       "with no successor is a deletion wearing a different word"},
      {"V-026 impact on '001-x#a' names successor 'gone', which is withdrawn"},
      {"V-026 impact on '001-x#a' names successor 'nope', which is not an obligation this spec "
       "declares"},
      {},
      {"V-026 impact on '001-x#a' names successor 'live', and only a 'supersedes' impact may: a "
       "member that means nothing on any other nature is a member somebody will misread"},
      {"V-025 conflict references 'a b#c', which is not a qualified obligation reference "
       "(<spec-id>#<obligation-id>): an unqualified reference is refused, never resolved locally",
       "V-027 conflict on 'a b#c' has empty reason"},
  };
  for (size_t i = 0; i < std::size(impacts); ++i) {
    EXPECT_EQ(declaration_findings(obligations + impacts[i], kBody), expected[i]) << impacts[i];
  }
}

TEST(DeclarationChecks, InterfaceReferences) {
  // The prefix plus 64 lowercase hex digits, the shape that the digest checks accept.
  const std::string digest = "sha256:" + std::string(64, 'a');
  // The closing brace is left off so that a case can add sections before closing the mapping, or
  // close it at once.
  const std::string ok =
      "{corpus: other, spec: 001-x, digest: '" + digest + "', obtained: 2024-01-02";
  // In the first case both references pin anchor a, which is allowed because anchors need to be
  // unique only within one reference. Its date 2024-13-45 passes since the check matches digits
  // and hyphens, not the calendar. The third case repeats the same corpus and spec pair in its
  // last two entries, and only the second of these is reported.
  const std::string cases[] = {
      "interface_references:\n  - " + ok + ", sections: [{anchor: a, digest: '" + digest +
          "'}]}\n  - {corpus: other, spec: 002-y, digest: '" + digest +
          "', obtained: 2024-13-45, sections: [{anchor: a, digest: '" + digest + "'}]}\n",
      "interface_references:\n  - {corpus: Other, spec: '12', digest: abc, obtained: 2024-1-2}\n",
      "interface_references:\n  - {corpus: o, spec: 12a, digest: 'md5:ff', obtained: 2024-01-02, "
      "sections: [{anchor: a, digest: 'sha256:" +
          std::string(64, 'A') + "'}, {anchor: a, digest: '" + digest + "'}]}\n  - " + ok +
          "}\n  - " + ok + "}\n",
      "interface_references:\n  - {corpus: o, spec: '', digest: '" + digest +
          "', obtained: 2024-01-02}\n",
  };
  // One reference can collect several findings, in the order corpus, spec, digest, obtained:
  // 'Other#12' fails all four. A spec of digits alone, or an empty one, is called a short id,
  // while '12a' gets the pattern message. A digest has separate messages for no prefix, for
  // another algorithm and, in a section, for failing the full pattern, here through uppercase hex.
  const Lines expected[] = {
      {},
      {"V-032 interface reference 'Other#12' has corpus 'Other', which does not match "
       "^[a-z0-9][a-z0-9._-]*$",
       "V-033 interface reference 'Other#12' names spec '12', a short id: a short id cannot be "
       "resolved against another corpus, and a reference must name the cited spec's full id",
       "V-034 interface reference 'Other#12' has digest 'abc' with no algorithm prefix: the form "
       "is sha256:<64 lowercase hex digits>",
       "V-036 interface reference 'Other#12' has obtained '2024-1-2', which does not match "
       "^[0-9]{4}-[0-9]{2}-[0-9]{2}$"},
      {"V-033 interface reference 'o#12a' names spec '12a', which does not match "
       "^[0-9]{3}-[a-z0-9]+(-[a-z0-9]+)*$: a reference must name the cited spec's full id",
       "V-034 interface reference 'o#12a' has digest 'md5:ff' under algorithm 'md5': only sha256 "
       "is supported",
       "V-035 interface reference 'o#12a' section 'a' has digest 'sha256:" + std::string(64, 'A') +
           "', which does not match ^sha256:[0-9a-f]{64}$",
       "V-037 interface reference 'o#12a' pins anchor 'a' twice: anchors are unique within one "
       "reference",
       "V-038 interface reference 'other#001-x' is declared twice: a spec names one reference per "
       "(corpus, spec) pair"},
      {"V-033 interface reference 'o#' names spec '', a short id: a short id cannot be resolved "
       "against another corpus, and a reference must name the cited spec's full id"},
  };
  // The body is empty because the anchors pinned by these references belong to the cited spec, so
  // no local heading is needed.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(declaration_findings(cases[i], ""), expected[i]) << cases[i];
  }
}

// Blank strings count as empty for an intent and for a relocation's from. Bad non-goals are named
// by zero-based index, so [a, '', b, ' '] gives 1 and 3, after the finding for the goal. A
// relocation may omit to; when given, it must match exactly one heading in this body. Its from is
// not looked up here: a is no heading of kBody, yet only to is reported.
TEST(DeclarationChecks, IntentMovesAndRelocations) {
  // In moves, '..' is refused only as a whole segment, so 'a/..b' is valid and 'a/../b' is not. An
  // empty list is not the same as null: a removal with to: [] fails the count rule. Path faults do
  // not stop the later checks on an entry, so the second faulty move reports the empty path, the
  // absolute path and the stray answered_by, and the third reports both its '..' segment and the
  // path c shared by its two sides.
  run_cases({
      {"intent",
       "intent: {goal: ' ', non_goals: [a, '', b, ' ']}\n",
       "",
       {"V-039 spec '010-spec' declares an intent whose goal is empty; a declared goal or "
        "non-goal that says nothing is refused, and the key is optional",
        "V-039 spec '010-spec' declares an intent whose non_goals[1] is empty; a declared goal or "
        "non-goal that says nothing is refused, and the key is optional",
        "V-039 spec '010-spec' declares an intent whose non_goals[3] is empty; a declared goal or "
        "non-goal that says nothing is refused, and the key is optional"}},
      {"valid moves",
       "moves:\n"
       "  - {from: a, to: b, kind: relocated}\n"
       "  - {from: a, to: [b, c], kind: split}\n"
       "  - {from: [a, b], to: c, kind: merged}\n"
       "  - {from: a, to: null, kind: removed, answered_by: 001-x}\n"
       "  - {from: 'a/..b', to: '\\\\x', kind: relocated}\n",
       "",
       {}},
      {"move faults",
       "moves:\n"
       "  - {from: a, to: [], kind: removed}\n"
       "  - {from: '', to: /abs, kind: relocated, answered_by: x}\n"
       "  - {from: [a/../b, c], to: c, kind: merged}\n",
       "",
       {"V-040 move (kind 'removed') names 1 'from' path(s) and 0 'to' path(s), which does not "
        "match its kind: relocated is one to one, split is one to two or more, merged is two or "
        "more to one, and removed names one 'from' and 'to: null'",
        "V-040 move path '' is empty",
        "V-040 move path '/abs' is absolute: paths are repo-relative",
        "V-040 move (kind 'relocated') declares answered_by, which is meaningful only for a "
        "'removed' entry",
        "V-040 move path 'a/../b' carries a '..' segment",
        "V-040 move (kind 'merged') names 'c' on both sides of one entry"}},
      {"relocations",
       "relocates:\n"
       "  - {spec: 001-x, from: rules}\n"
       "  - {spec: 001-x, from: ' '}\n"
       "  - {spec: 001-x, from: a, to: twice}\n"
       "  - {spec: 001-x, from: a, to: RULES}\n",
       kBody,
       {"V-042 relocation from '001-x' names no section: 'from' is empty",
        "V-042 relocation from '001-x#a' names receiving section 'twice', which 2 headings in this "
        "spec's body share, so the text it names is ambiguous",
        "V-042 relocation from '001-x#a' names receiving section 'RULES', which is no heading in "
        "this spec's body"}},
  });
}

TEST(DeclarationChecks, TraceDeclarations) {
  // Shared prefix for both trace tables. Its anchor ob matches the heading "# Ob" in their bodies,
  // so the obligation itself adds no findings.
  const std::string obligation =
      "obligations:\n  - {id: ob, kind: invariant, text: T, anchor: ob}\n";
  // Faults accumulate per entry: 9t fails on its id, its source and its pairing. The two entries
  // named t show the order, with the duplicate reported on the second before that entry's target
  // is checked. An interface target needs either unit or corpus; i has neither and also pairs
  // consumed-by with a producer role, giving two findings. Entry j has the corpus form, but the
  // spec declares no interface_references, so it matches 0 where exactly one is required.
  run_cases(
      {
          {"valid pairings",
           "traceability:\n"
           "  - {id: t1, obligation: 010-spec#ob, relation: implemented-by, target: {kind: unit, "
           "spec: 010-spec, unit: src/a.rs}}\n"
           "  - {id: t2, obligation: 010-spec#ob, relation: tested-by, target: {kind: test, "
           "selector: "
           "t}}\n"
           "  - {id: t3, obligation: 010-spec#ob, relation: enforced-by, target: {kind: invariant, "
           "obligation: 010-spec#ob}}\n"
           "  - {id: t4, obligation: 010-spec#ob, relation: produced-by, target: {kind: interface, "
           "role: producer, spec: 010-spec, unit: src/a.rs}}\n",
           "# Ob\n",
           {}},
          {"faults",
           "traceability:\n"
           "  - {id: 9t, obligation: ob, relation: produced-by, target: {kind: unit, spec: x, "
           "unit: "
           "a}}\n"
           "  - {id: t, obligation: 010-spec#ob, relation: tested-by, target: {kind: test, "
           "selector: "
           "' '}}\n"
           "  - {id: t, obligation: 010-spec#ob, relation: enforced-by, target: {kind: invariant, "
           "obligation: nope}}\n"
           "  - {id: d, obligation: 010-spec#ob, relation: documented-by, target: {kind: "
           "documentation, selector: {kind: test, id: x}}}\n"
           "  - {id: i, obligation: 010-spec#ob, relation: consumed-by, target: {kind: interface, "
           "role: producer, spec: 001-x}}\n"
           "  - {id: j, obligation: 010-spec#ob, relation: produced-by, target: {kind: interface, "
           "role: producer, spec: 001-x, corpus: other}}\n",
           "# Ob\n",
           {"V-044 traceability id '9t' is not a valid relation id "
            "(^[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*$)",
            "V-044 traceability '9t' names source 'ob', which is not a qualified obligation "
            "reference "
            "(<spec-id>#<obligation-id>)",
            "V-044 traceability '9t' pairs relation 'produced-by' with a 'unit' target, which §3.2 "
            "does not allow",
            "V-044 traceability 't' names an empty test selector",
            "V-044 traceability id 't' is declared twice: an id names one relation, and a "
            "withdrawn "
            "id is never reused",
            "V-044 traceability 't' names invariant 'nope', which is not a qualified obligation "
            "reference",
            "V-044 traceability 'd' names a test selector as documentation; a test is a 'test' "
            "target",
            "V-044 traceability 'i' is 'consumed-by' with interface role 'producer': a producer is "
            "'produced-by' and a consumer is 'consumed-by'",
            "V-044 traceability 'i' names an interface with neither of its local (`unit`) and "
            "cross-corpus (`corpus`) forms; exactly one is required",
            "V-044 traceability 'j' names interface 'other' / '001-x', which matches 0 of this "
            "spec's "
            "interface_references; exactly one is required"}},
      },
      obligation);
}

}  // namespace
}  // namespace brackwell
