// `registry moves`: the flattened path map and the lookup's four outcomes.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/queries/move_lookup.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::minimal_spec_record;

// Fills the single-path form; many fills the list form, and the two are different values even when
// they hold the same one path.
MovePaths one(std::string path) {
  return MovePaths{std::move(path)};
}
MovePaths many(std::vector<std::string> paths) {
  return MovePaths{std::move(paths)};
}

// The kind comes first here, unlike in the struct, which leaves the answer last so that it can be
// omitted.
MoveDeclaration move(MoveKind kind, MovePaths from, std::optional<MovePaths> to,
                     std::optional<std::string> answered_by = std::nullopt) {
  return {std::move(from), std::move(to), kind, std::move(answered_by)};
}
MoveDeclaration relocate(std::string from, std::string to) {
  return move(MoveKind::Relocated, one(std::move(from)), one(std::move(to)));
}

// One record per entry, ids 001-s, 002-s, ... in order.
RegistryDocument registry(std::vector<std::vector<MoveDeclaration>> per_spec) {
  RegistryDocument r;
  for (size_t i = 0; i < per_spec.size(); ++i) {
    SpecRecord record = minimal_spec_record();
    // Ids follow position, and the expected lines name them, so reordering the inner lists changes
    // which record declares what.
    record.id = fmt::format("{:03}-s", i + 1);
    record.moves = std::move(per_spec[i]);
    r.specs.push_back(std::move(record));
  }
  return r;
}

TEST(MoveLookup, OutcomesOfSmallRegistries) {
  using Lines = std::vector<std::string>;
  // A path is matched exactly and as a source, so a mere destination is unmapped. When several
  // records declare the same source, equal declarations fold into one hop that lists their ids,
  // while differing ones stop the lookup as ambiguous at that path, even further down the chain.
  // Lists of b, b and of b differ, although they lead to the same place.
  struct Case {
    const char* name;
    RegistryDocument registry;
    std::string path;
    // Destinations are sorted, and removed terminals stand ahead of paths. In the diamond row d is
    // reached through both b and c, yet its hop to e and the terminal e appear once. A relocation
    // without a destination resolves with no hops and no terminals.
    Lines lines;
    // True for the ambiguous and cyclic rows, false for resolved and unmapped ones.
    bool finding;
  } cases[] = {
      {"destination only", registry({{relocate("a", "b")}}), "b", Lines{"b  unmapped"}, false},
      {"no normalisation", registry({{relocate("a", "b")}}), "./a", Lines{"./a  unmapped"}, false},
      {"one relocation", registry({{relocate("a", "b")}}), "a",
       Lines{"a  resolved", "  a -> b  (relocated, declared by 001-s)", "  terminal: b"}, false},
      {"split sorted", registry({{move(MoveKind::Split, one("a"), many({"c", "b"}))}}), "a",
       Lines{"a  resolved", "  a -> b  (split, declared by 001-s)",
             "  a -> c  (split, declared by 001-s)", "  terminal: b", "  terminal: c"},
       false},
      {"declared twice alike", registry({{relocate("a", "b")}, {relocate("a", "b")}}), "a",
       Lines{"a  resolved", "  a -> b  (relocated, declared by 001-s, 002-s)", "  terminal: b"},
       false},
      {"two destinations",
       registry({{relocate("a", "c")},
                 {relocate("a", "b")},
                 {move(MoveKind::Removed, one("a"), std::nullopt, "009-x")}}),
       "a",
       Lines{"a  ambiguous at 'a'", "  001-s declares c  (relocated)",
             "  002-s declares b  (relocated)",
             "  003-s declares (removed)  (removed)  answered_by=009-x"},
       true},
      {"ambiguous down the chain",
       registry({{relocate("a", "b"), relocate("b", "c")}, {relocate("b", "d")}}), "a",
       Lines{"a  ambiguous at 'b'", "  001-s declares c  (relocated)",
             "  002-s declares d  (relocated)"},
       true},
      {"repeated destination disagrees",
       registry({{move(MoveKind::Split, one("a"), many({"b", "b"}))},
                 {move(MoveKind::Split, one("a"), many({"b"}))}}),
       "a",
       Lines{"a  ambiguous at 'a'", "  001-s declares b  (split)", "  001-s declares b  (split)",
             "  002-s declares b  (split)"},
       true},
      {"cycle", registry({{relocate("a", "b"), relocate("b", "a")}}), "a",
       Lines{"a  cycle: a -> b -> a"}, true},
      {"self", registry({{relocate("a", "a")}}), "a", Lines{"a  cycle: a -> a"}, true},
      {"removed with answer",
       registry({{move(MoveKind::Removed, one("a"), std::nullopt, "002-s")}}), "a",
       Lines{"a  resolved", "  a -> (removed)  (removed, declared by 001-s)  answered_by=002-s",
             "  terminal: removed, answered_by=002-s"},
       false},
      {"removed terminals first",
       registry({{move(MoveKind::Split, one("a"), many({"b", "c"})),
                  move(MoveKind::Removed, one("c"), std::nullopt)}}),
       "a",
       Lines{"a  resolved", "  a -> b  (split, declared by 001-s)",
             "  a -> c  (split, declared by 001-s)",
             "  c -> (removed)  (removed, declared by 001-s)", "  terminal: removed",
             "  terminal: b"},
       false},
      {"diamond",
       registry({{move(MoveKind::Split, one("a"), many({"c", "b"})), relocate("b", "d"),
                  relocate("c", "d"), relocate("d", "e")}}),
       "a",
       Lines{"a  resolved", "  a -> b  (split, declared by 001-s)",
             "  a -> c  (split, declared by 001-s)", "  b -> d  (relocated, declared by 001-s)",
             "  c -> d  (relocated, declared by 001-s)", "  d -> e  (relocated, declared by 001-s)",
             "  terminal: e"},
       false},
      {"merge", registry({{move(MoveKind::Merged, many({"x", "y"}), one("z"))}}), "x",
       Lines{"x  resolved", "  x -> z  (merged, declared by 001-s)", "  terminal: z"}, false},
      {"relocation without to", registry({{move(MoveKind::Relocated, one("a"), std::nullopt)}}),
       "a", Lines{"a  resolved"}, false},
  };
  for (const Case& c : cases) {
    MoveLookup found = lookup_move(c.registry, c.path);
    EXPECT_EQ(render_moves(found), c.lines) << c.name;
    EXPECT_EQ(is_move_finding(found), c.finding) << c.name;
  }
}

TEST(MoveLookup, JsonFormsLeaveAbsentMembersOut) {
  auto removed = registry({{move(MoveKind::Removed, one("a"), std::nullopt)}});
  // Absent means left out, not null: the hop has no to, and a removal without an answer ends in an
  // empty object. A hop's declaredBy is an array, since one hop can come from several records.
  EXPECT_EQ(move_lookup_json(lookup_move(removed, "a")),
            (Json{{"outcome", "resolved"},
                  {"path", "a"},
                  {"hops", {{{"from", "a"}, {"kind", "removed"}, {"declaredBy", {"001-s"}}}}},
                  {"terminals", {Json::object()}}}));
  EXPECT_EQ(move_lookup_json(lookup_move(removed, "q")),
            (Json{{"outcome", "unmapped"}, {"path", "q"}}));
  // The chain repeats the path that closes the cycle, so a path moved to itself gives two entries.
  EXPECT_EQ(move_lookup_json(lookup_move(registry({{relocate("a", "a")}}), "a")),
            (Json{{"outcome", "cycle"}, {"path", "a"}, {"chain", {"a", "a"}}}));
  Json ambiguous = move_lookup_json(lookup_move(
      registry({{relocate("a", "b")}, {move(MoveKind::Removed, one("a"), std::nullopt, "001-s")}}),
      "a"));
  EXPECT_EQ(ambiguous["at"], "a");
  // A candidate comes from one record, so its declaredBy is a plain string, unlike that of a hop.
  EXPECT_EQ(ambiguous["candidates"],
            (Json{{{"declaredBy", "001-s"}, {"to", "b"}, {"kind", "relocated"}},
                  {{"declaredBy", "002-s"}, {"kind", "removed"}, {"answeredBy", "001-s"}}}));
}

TEST(MoveLookup, PathMapFlattensAndSorts) {
  // A merge gives a row for each source. A split gives one for each destination and reads its
  // first source alone, so the second one appears nowhere. Without a destination a relocation
  // gives no row, while a merge is shown as removed but keeps its own kind.
  auto r = registry({
      {move(MoveKind::Merged, many({"y", "x"}), one("z")),
       move(MoveKind::Relocated, one("m"), std::nullopt),  // no row
       move(MoveKind::Removed, one("r"), std::nullopt, "002-s")},
      {move(MoveKind::Split, many({"s", "ignored"}), many({"t2", "t1"})),
       move(MoveKind::Merged, one("w"), std::nullopt)},
  });
  // Rows are ordered by source and then by destination, although the line starts with the
  // declaring id: s from 002-s comes before x from 001-s.
  EXPECT_EQ(render_move_list(list_moves(r)),
            (std::vector<std::string>{
                "001-s  r -> (removed)  (removed)  answered_by=002-s",
                "002-s  s -> t1  (split)",
                "002-s  s -> t2  (split)",
                "002-s  w -> (removed)  (merged)",
                "001-s  x -> z  (merged)",
                "001-s  y -> z  (merged)",
            }));
  EXPECT_EQ(
      move_list_json(list_moves(r))[0],
      (Json{{"from", "r"}, {"kind", "removed"}, {"declaredBy", "001-s"}, {"answeredBy", "002-s"}}));
  // With nothing declared, the text form prints one placeholder line, while the JSON form is an
  // empty array.
  EXPECT_EQ(render_move_list(list_moves(registry({{}}))),
            (std::vector<std::string>{"(no declared moves)"}));
  EXPECT_EQ(move_list_json({}), Json::array());
}

TEST(MoveLookup, LongChainsAndWideFansEndWithoutDepthLimits) {
  std::vector<MoveDeclaration> chain;
  // Links p0 to p1 and so on up to p19999 to p20000, which makes 20000 hops and leaves p20000 as
  // the one path without a move.
  for (int i = 0; i < 20000; ++i)
    chain.push_back(relocate(fmt::format("p{}", i), fmt::format("p{}", i + 1)));
  // A walk that recursed once per hop could exhaust the stack at this length, and one that
  // rescanned the declarations at each hop would need about 400 million comparisons.
  MoveLookup found = lookup_move(registry({chain}), "p0");
  const auto* resolved = std::get_if<MoveResolved>(&found.outcome);
  // Ends the test before a null pointer is read when the outcome is of another kind.
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->hops.size(), 20000u);
  EXPECT_EQ(resolved->terminals, (std::vector<MoveTerminal>{{"p20000", std::nullopt}}));
}

}  // namespace
}  // namespace brackwell
