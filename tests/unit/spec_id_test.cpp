#include <gtest/gtest.h>

#include <map>

#include "core/spec/spec_id.h"

namespace brackwell {
namespace {

struct IdRecord {
  std::string id;
};

TEST(SpecId, OrdinalIsTheTextBeforeTheFirstHyphen) {
  EXPECT_EQ(spec_ordinal("049-compile-one-spec"), "049");
  EXPECT_EQ(spec_ordinal("042"), "042");
  EXPECT_EQ(spec_ordinal("-x"), "");
  EXPECT_EQ(spec_ordinal(""), "");
}

TEST(SpecId, MatchOutcomes) {
  struct Case {
    std::vector<std::string> ids;
    std::string reference;
    SpecRefMatch expected;
  };
  const std::vector<std::string> two = {"049-compile-one-spec", "050-lint"};
  const Case cases[] = {
      {two, "049", SpecRefResolved{"049-compile-one-spec"}},
      {two, "049-compile-one-spec", SpecRefResolved{"049-compile-one-spec"}},
      {{"042-b", "042-a"}, "042", SpecRefAmbiguous{{"042-a", "042-b"}}},
      {{"042-a", "042", "042-b"}, "042", SpecRefResolved{"042"}},
      {two, "049-compile", SpecRefUnknown{}},
      {two, "49", SpecRefUnknown{}},
      {{"042-a", "042-a"}, "042", SpecRefResolved{"042-a"}},
      {{"049A-x"}, "049", SpecRefUnknown{}},
      {{"001-Abc"}, "001-abc", SpecRefUnknown{}},
      {{}, "042", SpecRefUnknown{}},
      {{"-x", "-y"}, "", SpecRefAmbiguous{{"-x", "-y"}}},
      {{"003-c", "003-a", "003-b"}, "003", SpecRefAmbiguous{{"003-a", "003-b", "003-c"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_spec_ref_in_list(c.reference, c.ids), c.expected) << c.reference;
    std::vector<IdRecord> records;
    for (const std::string& id : c.ids) records.push_back({id});
    EXPECT_EQ(match_spec_ref(c.reference, records), c.expected) << c.reference;
    SpecRefIndex index;
    for (const std::string& id : c.ids) index.add(id);
    EXPECT_EQ(index.match(c.reference), c.expected) << c.reference;
  }
}

TEST(SpecId, ResolveGivesTheIdOrANotFoundError) {
  std::vector<IdRecord> records = {{"042-b"}, {"049-compile-one-spec"}, {"042-a"}};
  EXPECT_EQ(resolve_spec_ref("049", records).value(), "049-compile-one-spec");

  auto ambiguous = resolve_spec_ref("042", records);
  ASSERT_FALSE(ambiguous.has_value());
  EXPECT_EQ(ambiguous.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(format_command_error(ambiguous.error()),
            "not found: spec '042' is ambiguous: 2 specs share that ordinal (042-a, 042-b)");

  auto unknown = resolve_spec_ref_owned("777", {"042-a"});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(format_command_error(unknown.error()), "not found: spec '777'");
  EXPECT_EQ(resolve_spec_ref_owned("042", {"042-a"}).value(), "042-a");
}

TEST(SpecId, MapLookupFallsBackToTheReference) {
  std::map<std::string, int> by_id = {{"042-a", 1}, {"042-b", 2}, {"049-x", 3}};
  EXPECT_EQ(match_spec_ref_in_map("049", by_id), "049-x");
  EXPECT_EQ(match_spec_ref_in_map("042", by_id), "042");
  EXPECT_EQ(match_spec_ref_in_map("9", by_id), "9");
  EXPECT_EQ(match_spec_ref_in_map("042", std::map<std::string, int>{}), "042");
}

}  // namespace
}  // namespace brackwell
