// `registry impacts`: declarations inverted onto their targets, the two
// filters, the withdrawn mark and the order by target then declaring spec.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/queries/impacts.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::minimal_spec_record;

// Fields that a test does not care about keep the values of minimal_spec_record.
SpecRecord spec(std::string id) {
  SpecRecord record = minimal_spec_record();
  record.id = std::move(id);
  return record;
}

// 001-a declares req (withdrawn) and live; 002-b and 003-c declare about
// them, about a missing obligation and in an unqualified form.
RegistryDocument registry() {
  SpecRecord a = spec("001-a");
  // The last field is the withdrawn flag, which the report shows on declarations aimed at `req`.
  a.obligations = {{"req", ObligationKind::Requirement, "t", "x", {}, true},
                   {"live", ObligationKind::Requirement, "t", "x", {}, false}};
  SpecRecord c = spec("003-c");
  // The successor `004-d` is in no spec of this registry, yet the query reports it as written.
  // `req` is declared before `live`, the reverse of the report's order, so a missing sort would
  // show.
  c.impacts = {{"001-a#req", ImpactNature::Refines, "004-d", "a note"},
               {"001-a#live", ImpactNature::Informs, std::nullopt, std::nullopt}};
  c.conflicts = {{"001-a#live", "why", ConflictResolution::Pending, "002-b"}};
  SpecRecord b = spec("002-b");
  b.impacts = {{"001-a#req", ImpactNature::Extends, std::nullopt, std::nullopt},
               {"001-a#missing", ImpactNature::Supersedes, std::nullopt, std::nullopt},
               {"req", ImpactNature::Informs, std::nullopt, std::nullopt}};
  RegistryDocument r;
  r.specs = {a, b, c};
  return r;
}

// An error becomes a single line, so results and refusals can be compared in the same form.
std::vector<std::string> lines(const std::optional<std::string>& target,
                               const std::optional<std::string>& declared_by) {
  // The registry is a temporary that ends with this statement, so the report has to own whatever
  // render_impacts reads from it.
  auto report = query_impacts(registry(), target, declared_by);
  if (!report) return {format_command_error(report.error())};
  return render_impacts(*report);
}

TEST(Impacts, EveryDeclarationOrderedByTargetThenDeclarer) {
  // Targets sort as text, which puts the bare `req` after those starting with `001`. For the
  // shared target `001-a#req`, 002-b comes before 003-c. Conflicts form their own list after the
  // impacts. `001-a#missing` names no obligation and is still listed, without a mark.
  EXPECT_EQ(lines(std::nullopt, std::nullopt),
            (std::vector<std::string>{
                "impact    003-c -> 001-a#live  informs",
                "impact    002-b -> 001-a#missing  supersedes",
                "impact    002-b -> 001-a#req  extends  (target withdrawn)",
                "impact    003-c -> 001-a#req  refines  successor=004-d  (target withdrawn)",
                "impact    002-b -> req  informs",
                "conflict  003-c -> 001-a#live  pending  settled_by=002-b",
            }));
  auto report = query_impacts(registry(), std::nullopt, std::nullopt);
  ASSERT_TRUE(report);
  Json json = impacts_report_json(*report);
  // Index 3 is the fourth line above. The note appears only in the JSON, not in the rendered text.
  EXPECT_EQ(json["impacts"][3], (Json{{"declaredBy", "003-c"},
                                      {"target", "001-a#req"},
                                      {"nature", "refines"},
                                      {"successor", "004-d"},
                                      {"note", "a note"},
                                      {"targetWithdrawn", true}}));
  // A successor or note that was not given leaves its key out instead of writing null, while
  // `targetWithdrawn` is written even when false.
  EXPECT_EQ(json["impacts"][0], (Json{{"declaredBy", "003-c"},
                                      {"target", "001-a#live"},
                                      {"nature", "informs"},
                                      {"targetWithdrawn", false}}));
  EXPECT_EQ(json["conflicts"][0], (Json{{"declaredBy", "003-c"},
                                        {"target", "001-a#live"},
                                        {"reason", "why"},
                                        {"resolution", "pending"},
                                        {"settledBy", "002-b"},
                                        {"targetWithdrawn", false}}));
}

// A short id such as `001` stands for `001-a`. Of the six declarations, five aim at that spec:
// four impacts and one conflict.
TEST(Impacts, FiltersIntersectAndRefuseWhatTheyCannotName) {
  // A spec target keeps declarations about any obligation of it, even
  // undeclared ones, and never an unqualified one.
  EXPECT_EQ(lines("001", std::nullopt).size(), 5u);
  // Two specs declare about `001-a#req`; the second filter leaves just the one from 002-b.
  EXPECT_EQ(
      lines("001-a#req", "002"),
      (std::vector<std::string>{"impact    002-b -> 001-a#req  extends  (target withdrawn)"}));
  EXPECT_EQ(lines("001#live", std::nullopt),
            (std::vector<std::string>{"impact    003-c -> 001-a#live  informs",
                                      "conflict  003-c -> 001-a#live  pending  settled_by=002-b"}));
  // 002-b only declares and 001-a is only a target. Both specs exist, so an empty result is an
  // answer and not an error.
  EXPECT_EQ(lines("002", std::nullopt), (std::vector<std::string>{"(no declarations)"}));
  EXPECT_EQ(lines(std::nullopt, "001-a"), (std::vector<std::string>{"(no declarations)"}));

  const std::string unqualified =
      "' is not a qualified obligation reference: a qualified form <spec-id>#<obligation-id> is "
      "required, and an unqualified id is never resolved against a spec";
  // An empty half, a space in either half or a second `#` makes the reference malformed, which is
  // a usage error and not a failed lookup.
  for (const char* target : {"#req", "001#", "001 #req", "001#r eq", "001#a#b"})
    EXPECT_EQ(lines(target, std::nullopt),
              (std::vector<std::string>{std::string("usage error: '") + target + unqualified}));
  // A declaration does name this target, but an obligation filter must name one the spec itself
  // declares. The message gives the full id found for `001`.
  EXPECT_EQ(lines("001#missing", std::nullopt),
            (std::vector<std::string>{"not found: spec '001-a' declares no obligation 'missing'"}));
  // When no spec is found, the message repeats the id as it was typed.
  EXPECT_EQ(lines("009", std::nullopt), (std::vector<std::string>{"not found: spec '009'"}));
  EXPECT_EQ(lines(std::nullopt, "009-x"), (std::vector<std::string>{"not found: spec '009-x'"}));
  // The declaring spec is resolved first.
  EXPECT_EQ(lines("#bad", "009"), (std::vector<std::string>{"not found: spec '009'"}));
}

TEST(Impacts, EmptyRegistryGivesTwoEmptyLists) {
  auto report = query_impacts(RegistryDocument{}, std::nullopt, std::nullopt);
  ASSERT_TRUE(report);
  // Both keys stay present with empty arrays, so a reader of the JSON need not handle a missing
  // list.
  EXPECT_EQ(impacts_report_json(*report),
            (Json{{"impacts", Json::array()}, {"conflicts", Json::array()}}));
  EXPECT_EQ(render_impacts(*report), (std::vector<std::string>{"(no declarations)"}));
}

}  // namespace
}  // namespace brackwell
