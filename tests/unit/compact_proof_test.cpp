/*
 * Runs compaction from end to end: builds a corpus, checks that it compiles, plans a rewrite, and
 * then either expects a refusal or applies the result and compiles the corpus again. All tests but
 * the last pass their cases to one runner, which compares the rewritten frontmatter of one spec
 * byte for byte when the plan is accepted. Together they show that references follow the id map
 * without disturbing how they were spelled, and that a plan is refused when its outcome would not
 * compile or a reference cannot be rewritten. The last test stands apart and checks where the map
 * may be written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/compact/apply.h"
#include "core/compact/compact.h"
#include "core/compact/map_out.h"
#include "core/support/error_value.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
namespace fs = std::filesystem;

// Used together with kRuleBody in one spec: the anchor `rule` answers to the heading `## Rule`
// there.
constexpr const char* kObligation =
    "obligations:\n  - id: O\n    kind: requirement\n    text: t\n    anchor: rule\n";
constexpr const char* kRuleBody = "## Rule\n\nText.\n";

// Input for one spec: `extra` is the frontmatter that follows the required keys, and `body` the
// text below it.
struct Spec {
  std::string id;
  std::string extra;
  std::string body;
};

// An aggregate filled in member order, so a refusal case can stop after `refusal` and leave the
// last two empty. An empty `refusal` is what marks a case as accepted.
struct ProofCase {
  const char* name;
  std::vector<Spec> specs;
  std::string plan;
  // A refusal: every fragment is in its message. Else the spec (by its new
  // directory) whose frontmatter, between the five required keys and the
  // closing delimiter, must read `frontmatter`.
  std::vector<std::string> refusal;
  std::string spec;
  std::string frontmatter;
};

// Survivors are numbered from 000, so 001-a becomes 000-a and 003-c becomes 002-c, which then
// answers for 004-d as well.
const std::string kRemoveD = "remove: [{spec: 004-d, answered_by: 003-c}]\n";

// Must match what the fixture writes for a minimal spec, key for key, since run_case expects a
// rewritten file to open with exactly this text under its new id.
std::string required(const std::string& id) {
  return "id: " + id + "\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n";
}

// Applies the case's plan to its corpus; a refusal leaves every file as it
// was, an accepted plan leaves a corpus that compiles.
void run_case(const ProofCase& c) {
  // The assertions below are shared by many cases, so the trace tells which one failed. A fatal
  // assertion ends only this call; a calling loop goes on with its next case.
  SCOPED_TRACE(c.name);
  CorpusFixture corpus;
  corpus.repo.write("README.md", "corpus\n");
  for (const Spec& spec : c.specs) corpus.minimal(spec.id, spec.extra, spec.body);
  // If the corpus did not compile beforehand, a later failure could not be laid to the plan.
  ASSERT_TRUE(corpus.compile().passed) << ::testing::PrintToString(corpus.messages());
  auto plan = parse_compact_plan(c.plan);
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  auto result = compact_corpus(corpus.config, corpus.repo.path(), *plan);
  if (!c.refusal.empty()) {
    ASSERT_FALSE(result.has_value()) << "accepted";
    // Each fragment is looked up on its own, so their order in the message does not matter.
    for (const std::string& fragment : c.refusal)
      EXPECT_NE(result.error().message().find(fragment), std::string::npos)
          << fragment << " not in: " << result.error().message();
    EXPECT_EQ(exit_code(result.error()), 2);
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Writes the result to disk, so the compile and the comparison below judge the files themselves
  // and not just the planned result.
  ASSERT_TRUE(apply_compaction(corpus.repo.path(), *result, "docs/corpus-map.md").has_value());
  EXPECT_TRUE(corpus.compile().passed) << ::testing::PrintToString(corpus.messages());
  const std::string text = corpus.repo.read("specs/" + c.spec + "/spec.md");
  const std::string head = "---\n" + required(c.spec);
  ASSERT_TRUE(text.starts_with(head)) << text;
  // The search starts one byte early, at the newline that ends `head`, so that an empty remainder
  // is found too. If `---` follows at once, the match is at head.size() - 1, `closing` equals
  // head.size() and the substring is empty. Adding 1 keeps the last newline of the frontmatter in
  // the compared text.
  const size_t closing = text.find("\n---\n", head.size() - 1) + 1;
  EXPECT_EQ(text.substr(head.size(), closing - head.size()), c.frontmatter);
}

TEST(CompactProof, AResultThatCompilesWorseIsRefused) {
  // The trouble in the two refused plans shows only once references follow the map. In the second,
  // 001-a depends on 004-d, which is answered by 003-c, and 003-c depends on 001-a, so 000-a and
  // 002-c would need each other. The third repeats the first with the obligation present on the
  // successor, and passes.
  for (const ProofCase& c : std::vector<ProofCase>{
           {"the successor declares no such obligation",
            {{"001-a", "impacts:\n  - obligation: \"004-d#O\"\n    nature: informs\n", ""},
             {"002-b", "", ""},
             {"003-c", "", ""},
             {"004-d", kObligation, kRuleBody}},
            kRemoveD,
            {"`000-a` would have V-028", "'002-c' declares no obligation 'O'",
             "removal of `004-d` (answered by `003-c`)", "nothing was written"}},
           {"a rewritten depends_on closes a cycle",
            {{"001-a", "depends_on: [004-d]\n", ""},
             {"002-b", "", ""},
             {"003-c", "depends_on: [001-a]\n", ""},
             {"004-d", "", ""}},
            kRemoveD,
            {"V-014", "removal of `004-d`"}},
           {"the successor's obligation is there",
            {{"001-a", "impacts:\n  - obligation: \"004-d#O\"\n    nature: informs\n", ""},
             {"002-b", "", ""},
             {"003-c", kObligation, kRuleBody},
             {"004-d", kObligation, kRuleBody}},
            kRemoveD,
            {},
            "000-a",
            "impacts:\n  - obligation: \"002-c#O\"\n    nature: informs\n"},
       })
    run_case(c);
}

TEST(CompactProof, ReferencesFollowTheMapWhateverTheirShape) {
  // 004-d goes to 003-c, so 002-b becomes 001-b and 003-c 002-c.
  auto depends = [](const std::string& spelled) {
    // Only 001-a carries a reference, in the spelling under test, so a difference in the outcome
    // comes from that spelling or from the plan.
    return std::vector<Spec>{{"001-a", "depends_on:\n  - " + spelled + "\n", ""},
                             {"002-b", "", ""},
                             {"003-c", "", ""},
                             {"004-d", "", ""}};
  };
  const std::vector<std::string> cannot_follow = {"`001-a` names `002-b` in its `depends_on`",
                                                  "cannot follow to `001`"};
  // An edit replaces the characters of the value and leaves tags, anchors and quotes alone: `!!str
  // &a '002'` becomes `!!str &a '001'`. Escaped and block scalars are refused if their value would
  // have to change. An entry that comes to name its own spec is dropped, as `004` is in 003-c.
  // Entries that merge are kept: in the last case `004` and `003` both become `002`, and the list
  // holds it twice.
  for (const ProofCase& c : std::vector<ProofCase>{
           {"tagged", depends("!!str 002"), kRemoveD, {}, "000-a", "depends_on:\n  - !!str 001\n"},
           {"anchored",
            depends("&a \"002\""),
            kRemoveD,
            {},
            "000-a",
            "depends_on:\n  - &a \"001\"\n"},
           {"tag and anchor",
            depends("!!str &a '002'"),
            kRemoveD,
            {},
            "000-a",
            "depends_on:\n  - !!str &a '001'\n"},
           {"escaped", depends("\"\\x30\\x30\\x32\""), kRemoveD, cannot_follow},
           {"block scalar", depends("|-\n    002"), kRemoveD, cannot_follow},
           {"folded", depends(">-\n    002"), kRemoveD, cannot_follow},
           {"an escaped full id",
            depends("\"\\x30\\x30\\x32-b\""),
            kRemoveD,
            {"`001-a` names `002-b`", "to `001-b`"}},
           // An ordinal that does not change may be spelled any way.
           {"escaped, unchanged",
            depends("\"\\x30\\x30\\x32\""),
            "renumber: none\n",
            {},
            "001-a",
            "depends_on:\n  - \"\\x30\\x30\\x32\"\n"},
           // A string of the author's that opens with the marker's character
           // turns nothing off.
           {"a marker-like string",
            {{"001-a", "status_note: \"\\x01\\x01x\"\ndepends_on: [\"002\"]\n", ""},
             {"002-b", "", ""},
             {"003-c", "", ""},
             {"004-d", "", ""}},
            kRemoveD,
            {},
            "000-a",
            "status_note: \"\\x01\\x01x\"\ndepends_on: [\"001\"]\n"},
           {"a marker-like string beside a self entry",
            {{"001-a", "", ""},
             {"002-b", "", ""},
             {"003-c", "status_note: \"\\x01\"\nsupersedes: [\"004\", \"001\"]\n", ""},
             {"004-d", "", ""}},
            kRemoveD,
            {},
            "002-c",
            "status_note: \"\\x01\"\nsupersedes: [\"000\"]\n"},
           // Where compile keeps the text as written, an ordinal of the corpus
           // follows the map too, and a self entry there goes.
           {"kept ordinals",
            {{"001-a", "extends:\n  - spec: \"002\"\n    unit: a.rs\namends: [\"004\", \"003\"]\n",
              ""},
             {"002-b", "", ""},
             {"003-c", "amends: [\"004\", \"001\"]\n", ""},
             {"004-d", "", ""}},
            kRemoveD,
            {},
            "000-a",
            "extends:\n  - spec: \"001\"\n    unit: a.rs\namends: [\"002\", \"002\"]\n"},
       })
    run_case(c);
}

TEST(CompactProof, LineBreaksCountAsTheYamlReaderCountsThem) {
  // A break of the reader's inside a comment above the list; the self entry
  // "004" must go, and "001" stay.
  for (const char* separator : {"\u2028", "\u2029", "\u0085", "\r", "\u2028\u2029\r\r"}) {
    // The reader ends a line at each of these characters, so `# more` is a comment line of its
    // own. Code that counted only `\n` would be one line off for a single separator and four for
    // the last one, and would edit or delete the wrong item.
    const std::string comment = std::string("# note") + separator + "# more\n";
    // 004-d is answered by 003-c, the spec that holds the list, so its entry would come to name
    // itself.
    run_case({"a line break in a comment",
              {{"001-a", "", ""},
               {"002-b", "", ""},
               {"003-c", comment + "supersedes:\n  - \"004\"\n  - \"001\"\n", ""},
               {"004-d", "", ""}},
              kRemoveD,
              {},
              "002-c",
              comment + "supersedes:\n  - \"000\"\n"});
    // Edits lie on both sides of the break here: above it `001` becomes `000`, below it `004` goes
    // and `002` becomes `001`.
    run_case({"a line break between items",
              {{"001-a", "", ""},
               {"002-b", "", ""},
               {"003-c",
                std::string("depends_on:\n  - \"001\" # x") + separator +
                    "# y\nsupersedes:\n  - \"004\"\n  - \"002\"\n",
                ""},
               {"004-d", "", ""}},
              kRemoveD,
              {},
              "002-c",
              std::string("depends_on:\n  - \"000\" # x") + separator +
                  "# y\nsupersedes:\n  - \"001\"\n"});
  }
}

TEST(CompactProof, ASupersedesEntryThatWouldContradictSupersededByGoes) {
  // With 001-a removed, 002-b becomes 000-b, 003-c 001-c and 004-d, where present, 002-d. When the
  // dropped entry was the only one, the `supersedes` key goes with it instead of leaving an empty
  // list.
  for (const ProofCase& c : std::vector<ProofCase>{
           // 002-b superseded 001-a and is superseded by 003-c; 001-a goes to
           // 003-c, so "supersedes 003-c" would contradict it.
           {"block list",
            {{"001-a", "", ""},
             {"002-b", "supersedes:\n  - 001-a\n  - 004-d\nsuperseded_by: 003-c\n", ""},
             {"003-c", "", ""},
             {"004-d", "", ""}},
            "remove: [{spec: 001-a, answered_by: 003-c}]\n",
            {},
            "000-b",
            "supersedes:\n  - 002-d\nsuperseded_by: 001-c\n"},
           {"the only entry",
            {{"001-a", "", ""},
             {"002-b", "supersedes: [\"001\"]\nsuperseded_by: \"003\"\n", ""},
             {"003-c", "", ""}},
            "remove: [{spec: 001-a, answered_by: 003-c}]\n",
            {},
            "000-b",
            "superseded_by: \"001\"\n"},
           // A contradiction the corpus had already is not the plan's.
           {"already there",
            {{"001-a", "", ""},
             {"002-b", "supersedes: [003-c]\nsuperseded_by: 003-c\n", ""},
             {"003-c", "", ""}},
            "renumber: contiguous\n",
            {},
            "001-b",
            "supersedes: [002-c]\nsuperseded_by: 002-c\n"},
       })
    run_case(c);
}

// Two different successors leave no single answer for 001-a, so neither entry may win silently.
// Repeating the same one adds nothing and is accepted.
TEST(CompactProof, APlanThatRemovesOneSpecTwiceNeedsOneSuccessor) {
  const std::vector<Spec> specs = {{"001-a", "", ""}, {"002-b", "", ""}, {"003-c", "", ""}};
  run_case({"different successors",
            specs,
            "remove:\n  - {spec: 001-a, answered_by: 002-b}\n"
            "  - {spec: 001-a, answered_by: 003-c}\n",
            {"removes `001-a` twice, answered by `002-b` and by `003-c`"}});
  // The required keys are the whole frontmatter of 000-b, so the expected remainder is empty.
  run_case({"the same successor twice",
            specs,
            "remove:\n  - {spec: 001-a, answered_by: 002-b}\n"
            "  - {spec: 001-a, answered_by: 002-b}\n",
            {},
            "000-b",
            ""});
}

TEST(CompactProof, TheMapPathIsJudgedInItsPlainForm) {
  CorpusFixture corpus;
  corpus.minimal("001-a");
  // Makes `docs` an existing directory, while `new` is never created: a trailing slash is refused
  // either way.
  corpus.repo.write("docs/readme.md", "docs\n");
  // A directory with the same last name as the derived one, but below `x`. The last row uses it to
  // show that the name alone does not count.
  corpus.repo.write("x/.derived/keep.md", "x\n");
  LayoutConfig layout = corpus.config.layout;
  // Left empty, so no write or removal can clash with the map path and the path rules alone
  // decide.
  CompactionResult result;
  struct MapCase {
    std::string derived_dir;
    std::string map_out;
    const char* refusal;  // nullptr: accepted
  };
  // The derived directory is compared after `.` and `..` are resolved: `././.derived` and
  // `x/../.derived` both come down to `.derived`, so `.derived/map.md` lies inside. `docs/.` is
  // treated like `docs/`, since it names a directory and not a file.
  for (const MapCase& c : std::vector<MapCase>{
           {".derived", "docs/", "ends with `/`"},
           {".derived", "docs/.", "ends with `/`"},
           {".derived", "new/", "ends with `/`"},
           {"././.derived", ".derived/map.md", "inside the derived directory"},
           {".derived/", ".derived/map.md", "inside the derived directory"},
           {"x/../.derived", ".derived/map.md", "inside the derived directory"},
           {"././.derived", "docs/map.md", nullptr},
           {"././.derived", "x/.derived/map.md", nullptr},
       }) {
    layout.derived_dir = c.derived_dir;
    auto checked = check_map_out(corpus.repo.path(), layout, result, c.map_out);
    if (!c.refusal) {
      EXPECT_TRUE(checked.has_value()) << c.map_out << ": " << checked.error().message();
      continue;
    }
    ASSERT_FALSE(checked.has_value()) << c.derived_dir << " " << c.map_out;
    EXPECT_NE(checked.error().message().find(c.refusal), std::string::npos)
        << checked.error().message();
  }
}

}  // namespace
}  // namespace brackwell
