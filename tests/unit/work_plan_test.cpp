// `registry plan`: classification, blockers, the depends_on cycle refusal,
// planned and overlapping territory, and the text form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/queries/work_plan.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::minimal_spec_record;

// With the defaults this builds a draft with no implementation and no dependencies, which the
// first test shows to be ready.
SpecRecord spec(std::string id, Status status = Status::Draft,
                std::optional<Implementation> implementation = std::nullopt,
                std::vector<std::string> depends_on = {}) {
  SpecRecord record = minimal_spec_record();
  // The title is built while id still holds its text, because the next line moves it away.
  record.title = "Title of " + id;
  record.id = std::move(id);
  record.status = status;
  record.implementation = implementation;
  record.depends_on = std::move(depends_on);
  return record;
}

// Specs stay in the order given. Nothing is sorted here, so a caller that wants id order has to
// supply it.
RegistryDocument registry(std::vector<SpecRecord> specs) {
  RegistryDocument r;
  r.specs = std::move(specs);
  return r;
}

// Reduces summaries to their ids in report order, so comparing the result checks the order as well
// as the members.
std::vector<std::string> ids(const std::vector<SpecSummary>& specs) {
  std::vector<std::string> out;
  for (const SpecSummary& s : specs) out.push_back(s.id);
  return out;
}

// The eleven specs split into four ready, one blocked and six not schedulable (002, 005, 006, 007,
// 008 and 009). Approved without an implementation is not schedulable, while approved with pending
// work is ready. Spec 010 is ready because an approved, a complete and a not-applicable dependency
// do not block.
TEST(WorkPlan, ClassifiesByStatusImplementationAndDependencies) {
  using I = Implementation;
  auto report = plan_work(registry({
      spec("001-draft"),
      spec("002-approved", Status::Approved),
      spec("003-pending", Status::Approved, I::Pending),
      spec("004-doing", Status::Draft, I::InProgress),
      spec("005-done", Status::Draft, I::Complete),
      spec("006-na", Status::Draft, I::NotApplicable),
      spec("007-deferred", Status::Draft, I::Deferred),
      spec("008-retired", Status::Retired, I::Pending),
      spec("009-superseded", Status::Superseded),
      spec("010-on-approved", Status::Draft, std::nullopt, {"002-approved", "005-done", "006-na"}),
      spec("011-blocked", Status::Draft, std::nullopt,
           {"001-draft", "004-doing", "007-deferred", "008-retired", "999-missing", "001",
            "001-draft"}),
  }));
  // Stops here on a refusal, since the lines below dereference the report.
  ASSERT_TRUE(report) << format_command_error(report.error());
  EXPECT_EQ(ids(report->ready),
            (std::vector<std::string>{"001-draft", "003-pending", "004-doing", "010-on-approved"}));
  EXPECT_EQ(report->not_schedulable, 6u);
  ASSERT_EQ(report->blocked.size(), 1u);
  // Blockers follow depends_on order and keep the repeated 001-draft. The reason reflects the
  // implementation state: a draft with none counts as pending, and 008-retired shows pending
  // rather than its status. The bare "001" stays unresolved, so an id must match in full and not
  // just by its number.
  EXPECT_EQ(report->blocked[0].blocked_by, (std::vector<PlanBlocker>{{"001-draft", "pending"},
                                                                     {"004-doing", "in-progress"},
                                                                     {"007-deferred", "deferred"},
                                                                     {"008-retired", "pending"},
                                                                     {"999-missing", "unresolved"},
                                                                     {"001", "unresolved"},
                                                                     {"001-draft", "pending"}}));
  // The next item is the first ready spec, even though 004-doing is already in progress.
  EXPECT_EQ(render_plan_next(*report), "001-draft  Title of 001-draft");
  EXPECT_EQ(plan_next_json(*report)["next"],
            (Json{{"id", "001-draft"}, {"title", "Title of 001-draft"}, {"status", "draft"}}));
}

// The first case closes a loop through a retired and a complete spec, neither of which could be
// scheduled anyway. In the second, 001-a leads into the loop without being part of it, so the
// chain starts at 003-c. In the third, the missing id is passed over and a spec that depends on
// itself is a cycle of one.
TEST(WorkPlan, DependsOnCycleRefusesFromTheSmallestIdWhateverTheStatus) {
  struct Case {
    std::vector<SpecRecord> specs;
    std::string chain;
  } cases[] = {
      {{spec("002-b", Status::Retired, std::nullopt, {"001-a"}),
        spec("001-a", Status::Draft, Implementation::Complete, {"002-b"})},
       "001-a -> 002-b -> 001-a"},
      {{spec("001-a", Status::Draft, std::nullopt, {"003-c"}),
        spec("003-c", Status::Draft, std::nullopt, {"004-d"}),
        spec("004-d", Status::Draft, std::nullopt, {"003-c"})},
       "003-c -> 004-d -> 003-c"},
      {{spec("001-a", Status::Draft, std::nullopt, {"missing", "001-a"})}, "001-a -> 001-a"},
  };
  for (Case& c : cases) {
    // The first case lists 002-b before 001-a, and registry() keeps the order it gets, so the
    // specs are put in id order here.
    std::sort(c.specs.begin(), c.specs.end(),
              [](const SpecRecord& a, const SpecRecord& b) { return a.id < b.id; });
    auto report = plan_work(registry(c.specs));
    ASSERT_FALSE(report) << c.chain;
    ASSERT_EQ(report.error().kind(), ErrorKind::Validation);
    // Comparing the whole vector also proves that a cycle gives exactly one violation.
    EXPECT_EQ(report.error().violations(),
              (std::vector<Violation>{{"V-014",
                                       Severity::Error,
                                       "depends_on cycle refuses scheduling: " + c.chain,
                                       std::nullopt,
                                       {}}}));
  }
}

TEST(WorkPlan, OverlapsOfReadyTerritories) {
  struct Case {
    UnitRef a;
    UnitRef b;
    // The shared units in sorted order, whichever spec holds which: the third case lists the file
    // before "src/", yet expects "file:src/" first. A unit named by both sides appears once, as in
    // the last case. Directories match at a path separator, so "src" covers "src/lib.rs" but not
    // "srcx/a.rs". A file path covers others when it ends in a slash.
    std::vector<std::string> keys;  // empty: no overlap
  } cases[] = {
      {UnitRef::of_directory("src"),
       UnitRef::of_file("src/lib.rs"),
       {"directory:src", "file:src/lib.rs"}},
      {UnitRef::of_directory("src/"),
       UnitRef::of_file("src/lib.rs"),
       {"directory:src/", "file:src/lib.rs"}},
      {UnitRef::of_file("src/lib.rs"),
       UnitRef::of_file("src/", true),
       {"file:src/", "file:src/lib.rs"}},
      {UnitRef::of_directory("src"), UnitRef::of_file("srcx/a.rs"), {}},
      {UnitRef::of_file("src"), UnitRef::of_file("src/a.rs"), {}},
      {UnitRef::of_crate("foo"), UnitRef::of_module("foo"), {"crate:foo", "module:foo"}},
      {UnitRef::of_file("a.md"), UnitRef::of_section("a.md", "x"), {"file:a.md", "section:a.md#x"}},
      {UnitRef::of_section("a.md", "x"),
       UnitRef::of_section("a.md", "y"),
       {"section:a.md#x", "section:a.md#y"}},
      {UnitRef::of_file("foo"), UnitRef::of_symbol("foo"), {}},
      {UnitRef::of_file("x"), UnitRef::of_file("x"), {"file:x"}},
  };
  for (const Case& c : cases) {
    // The expected keys and the pair of ids stay the same in both rounds, so the result must not
    // depend on which spec holds the wider unit.
    for (bool swapped : {false, true}) {  // each unit on either side of the pair
      SpecRecord first = spec("001-a");
      first.establishes = {swapped ? c.b : c.a};
      SpecRecord second = spec("002-b");
      // The second unit comes in through co_authority instead of establishes, so each case also
      // shows that both fields count as territory.
      second.co_authority = {{swapped ? c.a : c.b, {}}};
      auto report = plan_work(registry({first, second}));
      ASSERT_TRUE(report);
      const std::string label = format_unit_ref(c.a) + " " + format_unit_ref(c.b);
      if (c.keys.empty()) {
        EXPECT_TRUE(report->overlaps.empty()) << label;
      } else {
        EXPECT_EQ(report->overlaps, (std::vector<TerritoryOverlap>{{{"001-a", "002-b"}, c.keys}}))
            << label;
      }
    }
  }
}

// Five specs touch src/x.rs, directly or through its directory, but just the three ready ones
// (001-a, 004-d and 005-e) form pairs, which gives three pairs. The blocked 002-b and the complete
// 003-c are left out.
TEST(WorkPlan, BlockedAndUnschedulableSpecsNeverOverlapButListPlannedUnits) {
  SpecRecord ready = spec("001-a");
  // The true flag marks the unit as planned, which is what puts it in the planned list below.
  ready.establishes = {UnitRef::of_file("src/x.rs", true)};
  SpecRecord blocked = spec("002-b", Status::Draft, std::nullopt, {"001-a"});
  blocked.establishes = {UnitRef::of_file("src/x.rs", true)};
  SpecRecord done = spec("003-c", Status::Approved, Implementation::Complete);
  done.establishes = {UnitRef::of_file("src/x.rs")};
  SpecRecord other = spec("004-d");
  // The entry names 001-a itself, yet the unit still counts as this spec's territory and overlaps
  // with that of 001-a.
  other.extends = {{"001-a", UnitRef::of_directory("src")}};
  SpecRecord third = spec("005-e");
  third.refines = {{"aspect", UnitRef::of_file("src/x.rs")}};
  auto report = plan_work(registry({ready, blocked, done, other, third}));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->overlaps, (std::vector<TerritoryOverlap>{
                                  {{"001-a", "004-d"}, {"directory:src", "file:src/x.rs"}},
                                  {{"001-a", "005-e"}, {"file:src/x.rs"}},
                                  {{"004-d", "005-e"}, {"directory:src", "file:src/x.rs"}}}));
  // A blocked spec still lists its planned units. 003-c is absent, as its unit carries no planned
  // flag.
  EXPECT_EQ(report->planned,
            (std::vector<PlannedUnits>{{"001-a", "Title of 001-a", {"file:src/x.rs"}},
                                       {"002-b", "Title of 002-b", {"file:src/x.rs"}}}));
}

// The id 002-été has 7 characters but 9 bytes in UTF-8. The 5-character 001-a therefore gets 2
// spaces of padding plus the 2 that separate the columns. Counting bytes would give it 6 spaces in
// all.
TEST(WorkPlan, TextFormPadsIdsByCharacters) {
  SpecRecord a = spec("001-a");
  a.establishes = {UnitRef::of_crate("c", true)};
  SpecRecord b = spec("002-\u00e9t\u00e9");
  b.establishes = {UnitRef::of_crate("c")};
  SpecRecord c = spec("003-long-name", Status::Draft, std::nullopt, {"001-a", "404"});
  auto report = plan_work(registry({a, b, c}));
  ASSERT_TRUE(report);
  // The 13-character id in the blocked section does not widen the ready column, so each section is
  // padded by its own ids. The planned and the unplanned crate:c share one key and so overlap.
  EXPECT_EQ(render_plan(*report),
            (std::vector<std::string>{
                "ready (2):",
                "  001-a    Title of 001-a",
                "  002-\u00e9t\u00e9  Title of 002-\u00e9t\u00e9",
                "",
                "blocked (1):",
                "  003-long-name  Title of 003-long-name",
                "       blocked by 001-a (pending), 404 (unresolved)",
                "",
                "planned territory (1 unit(s) across 1 spec(s)):",
                "  001-a  Title of 001-a",
                "       crate:c",
                "",
                "overlapping territory (1 pair(s), a lower bound on what the corpus declares; an "
                "absent pair is not a safety verdict):",
                "  001-a + 002-\u00e9t\u00e9",
                "       crate:c",
                "",
                "3 specs: 2 ready, 1 blocked, 0 not schedulable",
            }));
}

TEST(WorkPlan, EmptyRegistry) {
  auto report = plan_work(RegistryDocument{});
  ASSERT_TRUE(report);
  // With no specs, the ready and blocked sections shrink to one line, and the planned and overlap
  // sections are dropped along with their headings.
  EXPECT_EQ(render_plan(*report),
            (std::vector<std::string>{"(nothing ready), blocked: 0", "",
                                      "0 specs: 0 ready, 0 blocked, 0 not schedulable"}));
  EXPECT_EQ(render_plan_next(*report), "(nothing ready)");
  // The JSON form likewise has no key for planned or overlapping territory here, while the empty
  // ready and blocked lists stay as arrays.
  EXPECT_EQ(plan_report_json(*report),
            (Json{{"ready", Json::array()}, {"blocked", Json::array()}, {"notSchedulable", 0}}));
  // The key is present with a null value, so a consumer can read it without first testing for it.
  EXPECT_EQ(plan_next_json(*report), (Json{{"next", nullptr}}));
}

}  // namespace
}  // namespace brackwell
