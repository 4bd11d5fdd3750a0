/*
 * Checks how the change between two versions of a spec document is classified. Most tests build a
 * base text, derive a head text by small replacements and compare the class names, plan hashes,
 * edges and lifecycle values that come out. A missing side stands for a document that was added or
 * deleted. The YAML mapping, the typed frontmatter and the body are read separately, so one can
 * fail while the others still contribute to the result.
 */
#include <gtest/gtest.h>

#include "core/gates/spec_change.h"
#include "core/support/hash.h"

namespace brackwell {
namespace {

// Has a section that can be removed as a whole, and a verification section with both prose and
// commands, so that each part can be changed alone.
const std::string kBody =
    "# T\n\n## Scope\n\nText.\n\n## Moved\n\nMoved text.\n\n## Verification\n\nProse.\n\n"
    "```verify:cli\necho one\necho two\n```\n";

// The extra text goes inside the frontmatter and must end with a line break, or the closing dashes
// would join its last line.
std::string analysed_spec_doc(const std::string& extra = "", const std::string& body = kBody,
                              const std::string& status = "draft") {
  return "---\nid: 001-a\ntitle: T\nstatus: " + status + "\ncreated: 2026-01-01\nsummary: s\n" +
         extra + "---\n" + body;
}

// Changes the first occurrence and fails the test if there is none, so a case cannot pass by
// comparing a document with itself.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Passes no declared extra keys. An analysis that fails is reported here and replaced by an empty
// one, so the caller can go on.
SpecChangeAnalysis analyse(const std::optional<std::string>& base,
                           const std::optional<std::string>& head,
                           const std::set<std::string>& anchors = {}) {
  auto analysis = analyse_spec_change("001-a", base, head, {}, anchors);
  EXPECT_TRUE(analysis.has_value()) << format_command_error(analysis.error());
  return analysis ? std::move(*analysis) : SpecChangeAnalysis{};
}

// Keeps the order in which the set lists its classes, so the expected names have to be written in
// that order.
std::vector<std::string> names(ChangeClasses classes) {
  std::vector<std::string> out;
  for (ChangeClass value : classes.list()) out.emplace_back(change_class_name(value));
  return out;
}

using Names = std::vector<std::string>;

// The hashed text is the JSON array with an indent of two spaces, escaped quotes and a final line
// break. An empty plan therefore has a hash too, that of "[]" and a line break.
TEST(SpecChange, PlanHashIsOverThePrettyCommandArray) {
  EXPECT_EQ(*plan_hash({"echo one", "echo \"two\""}),
            sha256_hex("[\n  \"echo one\",\n  \"echo \\\"two\\\"\"\n]\n"));
  EXPECT_EQ(*plan_hash({}), sha256_hex("[]\n"));
}

TEST(SpecChange, ClassesOfOneDocumentChange) {
  const std::string base = analysed_spec_doc("depends_on: [002-b, 003-c]\nunamendable: []\n");
  struct Case {
    std::string what;
    std::string head;
    Names classes;
    // Anchors of sections whose relocation is proven. With the default empty set, a lost section
    // counts as a changed requirement.
    std::set<std::string> anchors = {};
  };
  // Relocation holds only while the lost section is the sole difference: with "moved" proven, one
  // more changed line turns the class into requirement. An owner of null equals a missing owner.
  for (const Case& c : std::initializer_list<Case>{
           {"prose inside the verification section", replaced(base, "Prose.", "Other prose."), {}},
           {"commands swapped",
            replaced(base, "echo one\necho two", "echo two\necho one"),
            {"verification"}},
           {"only the relocated section lost",
            replaced(base, "## Moved\n\nMoved text.\n\n", ""),
            {"relocation"},
            {"moved"}},
           {"relocated section lost and a line changed",
            replaced(replaced(base, "## Moved\n\nMoved text.\n\n", ""), "Text.", "Texts."),
            {"requirement"},
            {"moved"}},
           {"section lost without a proven relocation",
            replaced(base, "## Moved\n\nMoved text.\n\n", ""),
            {"requirement"}},
           {"depends_on reordered",
            replaced(base, "[002-b, 003-c]", "[003-c, 002-b]"),
            {"authority"}},
           {"a key null at one side and missing at the other",
            replaced(base, "summary: s\n", "summary: s\nowner: ~\n"),
            {}},
           {"unamendable set",
            replaced(base, "unamendable: []", "unamendable: [scope]"),
            {"constitutional"}},
           // The flag reads the generic mapping; the typed reading refuses the value.
           {"unamendable false still counts",
            replaced(base, "unamendable: []", "unamendable: false"),
            {"constitutional", "unknown"}},
           {"another key", replaced(base, "summary: s", "summary: t"), {"requirement"}},
           {"status", replaced(base, "status: draft", "status: approved"), {"lifecycle"}},
           {"keys in another order and the status moved",
            "---\nunamendable: []\ndepends_on: [002-b, 003-c]\nsummary: s\ncreated: 2026-01-01\n"
            "status: approved\ntitle: T\nid: 001-a\n---\n" +
                kBody,
            {"lifecycle"}},
           {"frontmatter broken while the commands changed",
            replaced(replaced(base, "depends_on: [", "depends_on: [[["), "echo two\n", ""),
            {"unknown", "verification"}},
           {"head not UTF-8", replaced(base, "Text.", "Te\xff"), {"unknown"}},
       }) {
    SpecChangeAnalysis analysis = analyse(base, c.head, c.anchors);
    EXPECT_EQ(names(analysis.classes), c.classes) << c.what;
    // Order is part of the plan, so swapping two commands changes its hash. Both sides still hold
    // the same commands, so neither has one the other lacks.
    if (c.what == "commands swapped") {
      ASSERT_TRUE(analysis.verification) << c.what;
      EXPECT_TRUE(analysis.verification->base_plan_hash && analysis.verification->head_plan_hash);
      EXPECT_NE(analysis.verification->base_plan_hash, analysis.verification->head_plan_hash);
      EXPECT_EQ(analysis.verification->commands_only_in_base, 0u);
      EXPECT_EQ(analysis.verification->commands_only_in_head, 0u);
    } else if (c.what != "frontmatter broken while the commands changed") {
      EXPECT_FALSE(analysis.verification) << c.what;
    }
    // The class follows the written order of the list, while the edge differences ignore it. An
    // authority change can therefore come with no edges added or removed.
    if (c.what == "depends_on reordered") {
      EXPECT_TRUE(analysis.edges_added.empty());
      EXPECT_TRUE(analysis.edges_removed.empty());
    }
    if (c.what == "status") {
      ASSERT_EQ(analysis.lifecycle.size(), 1u);
      EXPECT_EQ(analysis.lifecycle.at("status"), (LifecycleChange{"draft", "approved"}));
    }
  }
}

// The deletion is the mirror image of the addition: the same classes, with hashes, counts and
// edges moved to the other side.
TEST(SpecChange, AddedAndDeletedDocumentsChangeEverythingTheyDeclare) {
  const std::string doc = analysed_spec_doc(
      "implementation: pending\nextends:\n  - spec: 002-b\n    unit: src/lib.rs\n"
      "depends_on: [002-b]\n");
  SpecChangeAnalysis added = analyse(std::nullopt, doc);
  EXPECT_EQ(names(added.classes), (Names{"authority", "lifecycle", "requirement", "verification"}));
  ASSERT_TRUE(added.verification);
  // A missing document has no plan hash at all, which differs from the hash of an empty plan that
  // the bare document further down gets.
  EXPECT_FALSE(added.verification->base_plan_hash);
  EXPECT_EQ(added.verification->head_plan_hash, *plan_hash({"echo one", "echo two"}));
  EXPECT_EQ(added.verification->commands_only_in_head, 2u);
  // The earlier value of a lifecycle key is null when the document did not exist before.
  EXPECT_EQ(added.lifecycle.at("status"), (LifecycleChange{nullptr, "draft"}));
  EXPECT_EQ(added.lifecycle.at("implementation"), (LifecycleChange{nullptr, "pending"}));
  EXPECT_EQ(added.lifecycle.size(), 2u);
  // The unit written as a plain path comes out in its full form with kind and path, so edges are
  // compared after the shorthand is expanded.
  EXPECT_EQ(
      Json(added.edges_added).dump(),
      R"({"depends_on":["002-b"],"extends":[{"spec":"002-b","unit":{"kind":"file","path":"src/lib.rs"}}]})");
  EXPECT_TRUE(added.edges_removed.empty());

  SpecChangeAnalysis deleted = analyse(doc, std::nullopt);
  EXPECT_EQ(names(deleted.classes), names(added.classes));
  EXPECT_EQ(deleted.verification->base_plan_hash, added.verification->head_plan_hash);
  EXPECT_FALSE(deleted.verification->head_plan_hash);
  EXPECT_EQ(deleted.verification->commands_only_in_base, 2u);
  EXPECT_EQ(deleted.edges_removed, added.edges_added);
  EXPECT_TRUE(deleted.edges_added.empty());

  // Even a document without a verification block changes verification by appearing.
  SpecChangeAnalysis bare = analyse(std::nullopt, analysed_spec_doc("", "# T\n"));
  ASSERT_TRUE(bare.verification);
  EXPECT_EQ(bare.verification->head_plan_hash, *plan_hash({}));

  // With neither side present there is nothing to classify, and the call still succeeds.
  EXPECT_TRUE(analyse(std::nullopt, std::nullopt).classes.empty());
}

TEST(SpecChange, EdgeAndCommandDifferencesAreMultisets) {
  const std::string base = analysed_spec_doc(
      "depends_on: [002-b, 003-c]\n", "# T\n\n## Verification\n\n```verify:cli\nmake\nmake\n```\n");
  const std::string head =
      analysed_spec_doc("depends_on: [002-b, 002-b, 004-d]\n",
                        "# T\n\n## Verification\n\n```verify:cli\nmake\n```\n");
  // One 002-b cancels against the base, so the second one counts as added along with 004-d, and
  // 003-c is removed. Two runs of make against one leave a single command that is only in the
  // base.
  SpecChangeAnalysis analysis = analyse(base, head);
  EXPECT_EQ(Json(analysis.edges_added).dump(), R"({"depends_on":["002-b","004-d"]})");
  EXPECT_EQ(Json(analysis.edges_removed).dump(), R"({"depends_on":["003-c"]})");
  ASSERT_TRUE(analysis.verification);
  EXPECT_EQ(analysis.verification->commands_only_in_base, 1u);
  EXPECT_EQ(analysis.verification->commands_only_in_head, 0u);
}

TEST(SpecChange, KeysCompareAsTheirYamlValues) {
  // `meta` is declared, so that the typed reading keeps any value JSON can
  // hold; it looks through a tag on a text, such as the summary's.
  const std::string declared[] = {"meta"};
  struct Case {
    const char* base;
    const char* head;
    bool changed;
  };
  // Spelling does not matter (16 and 0x10) but type does (1, 1.0 and '1' all differ). The order of
  // keys in a mapping is ignored, the order of a list is not, and a tag is part of the value.
  for (const Case& c : std::initializer_list<Case>{
           {"meta: 16", "meta: 0x10", false},
           {"meta: 1", "meta: 1.0", true},
           {"meta: '1'", "meta: 1", true},
           {"meta: true", "meta: True", false},
           {"meta: ~", "", false},
           {"meta: {a: 1, b: [x]}", "meta: {b: [x], a: 1}", false},
           {"meta: {a: 1, b: [x]}", "meta: {a: 1, b: [y]}", true},
           {"meta: [1, 2]", "meta: [2, 1]", true},
           {"meta: []", "meta: {}", true},
           {"meta: x", "meta: [x]", true},
           {"summary: !x s", "summary: s", true},
           {"summary: !x s", "summary: !x s", false},
           {"summary: !x s", "summary: !y s", true},
       }) {
    // A summary line replaces the template's own, since a second summary would repeat the key. Any
    // other line is placed below it: "meta: 16" becomes "summary: s" followed by "meta: 16".
    auto doc = [](std::string line) {
      if (!line.starts_with("summary:")) line = "summary: s\n" + line;
      return replaced(analysed_spec_doc(), "summary: s", line);
    };
    // Goes past the analyse() helper because that one cannot pass declared keys.
    auto analysis = analyse_spec_change("001-a", doc(c.base), doc(c.head), declared, {});
    ASSERT_TRUE(analysis.has_value()) << c.base << " / " << c.head;
    EXPECT_EQ(names(analysis->classes), c.changed ? Names{"requirement"} : Names{})
        << c.base << " / " << c.head;
  }
}

TEST(SpecChange, LifecycleValueTheTypedReadingRefusesIsUnknown) {
  // A value JSON cannot hold (a mapping with a sequence key) never reaches
  // the lifecycle map: the typed frontmatter refuses it first.
  SpecChangeAnalysis analysis = analyse(analysed_spec_doc("superseded_by: x\n"),
                                        analysed_spec_doc("superseded_by:\n  ? [a, b]\n  : c\n"));
  // The base value x was readable, but a change is not recorded with one side missing, so the
  // lifecycle map stays empty.
  EXPECT_EQ(names(analysis.classes), (Names{"unknown"}));
  EXPECT_TRUE(analysis.lifecycle.empty());
}

TEST(SpecChange, ParsedTextKeepsWhatReads) {
  // Without frontmatter nothing is kept, not even the body.
  ParsedSpecText none = parse_spec_text("# no frontmatter\n", {});
  EXPECT_FALSE(none.mapping || none.body || none.frontmatter);
  // The typed reading fails on the incomplete frontmatter, while the mapping and the body survive.
  // The body's line ending is normalised.
  ParsedSpecText typed_fails = parse_spec_text("---\nid: x\n---\nbody\r\n", {});
  EXPECT_TRUE(typed_fails.mapping);
  EXPECT_FALSE(typed_fails.frontmatter);
  EXPECT_EQ(typed_fails.body, "body\n");
  ParsedSpecText tagged = parse_spec_text("---\n!t {unamendable: [x]}\n---\n", {});
  ASSERT_TRUE(tagged.mapping);
  // A tag on the whole mapping is dropped, so its keys can be read as usual.
  EXPECT_FALSE(tagged.mapping->node(tagged.mapping->root).tagged);
  // One side with the flag is enough, and a null pointer stands for a side that does not exist. An
  // unamendable key with a null value, as in the next text, does not count as set.
  EXPECT_TRUE(read_unamendable_flag(&tagged, nullptr));
  ParsedSpecText empty = parse_spec_text("---\nunamendable: ~\n---\n", {});
  EXPECT_FALSE(read_unamendable_flag(&empty, &empty));
}

}  // namespace
}  // namespace brackwell
