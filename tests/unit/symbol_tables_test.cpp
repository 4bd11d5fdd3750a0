/*
 * Checks how collectors gather symbols, modules, scopes and reasons, and how finishing or merging
 * them yields the final tables. The rules for conflicting records come first: which reason is
 * kept, which location tier wins and how locations are ordered. The last two cases then compare
 * whole tables as text, to show that splitting the work over several collectors changes nothing as
 * long as they are combined in file order.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/support/worker_pool.h"
#include "core/symbols/symbol_tables.h"
#include "tests/support/symbol_text.h"

namespace brackwell {
namespace {

using testing::describe_symbol_tables;
using ::testing::ElementsAre;

// Both lines are inclusive, so a start equal to the end is a single line.
ResolvedLocation at(const std::string& file, uint64_t start, uint64_t end) {
  return ResolvedLocation{file, LineSpan{start, end}};
}
// Without a span the location stands for the entire file, and its description carries no line
// range.
ResolvedLocation whole(const std::string& file) {
  return ResolvedLocation{file, std::nullopt};
}

TEST(SymbolIds, HeadSegmentsAndNameJoined) {
  EXPECT_EQ(compose_symbol_id("my_crate", {}, "run"), "my_crate::run");
  // Segments are joined as they stand: the one in angle brackets keeps its spaces, and the slash
  // in the head is not a separator.
  const std::vector<std::string> segments = {"src", "<Parser as Iterator>"};
  EXPECT_EQ(compose_symbol_id("@scope/web-ui", segments, "next"),
            "@scope/web-ui::src::<Parser as Iterator>::next");
}

TEST(SymbolCollector, ScopeReasonKeepsTheStrongest) {
  struct Case {
    std::vector<std::string_view> recorded;
    std::string_view kept;
  };
  // The ranking is nesting limit, then parse error, then item macro, and the order of recording
  // doesn't matter. The first two rows record the same pair both ways round and keep the same
  // reason.
  const Case cases[] = {
      {{"item-macro-in-scope", "parse-error-in-scope"}, "parse-error-in-scope"},
      {{"parse-error-in-scope", "item-macro-in-scope"}, "parse-error-in-scope"},
      {{"nesting-limit", "parse-error-in-scope", "item-macro-in-scope"}, "nesting-limit"},
      {{"item-macro-in-scope", "nesting-limit"}, "nesting-limit"},
      {{"item-macro-in-scope", "item-macro-in-scope"}, "item-macro-in-scope"},
  };
  for (const Case& c : cases) {
    SymbolCollector collector;
    for (std::string_view reason : c.recorded) collector.record_scope_reason("a::b", reason);
    EXPECT_EQ(std::move(collector).finish().scope_reasons.at("a::b"), c.kept)
        << ::testing::PrintToString(c.recorded);
  }
}

TEST(SymbolCollector, FirstUnsupportedReasonStays) {
  SymbolCollector collector;
  // Unlike scope reasons, these have no ranking: the earlier record wins, so the result depends on
  // the order in which files are fed or merged.
  collector.record_unsupported("a::x", kReasonReExport);
  collector.record_unsupported("a::x", kReasonNestedItem);
  EXPECT_EQ(std::move(collector).finish().unsupported.at("a::x"), "re-export");
}

TEST(SymbolCollector, SecondaryEntriesOnlyFillMissingIds) {
  SymbolCollector collector;
  // The secondary location is recorded before the primary one and must still vanish, so the tier
  // decides and not the order. `c::t::g` has no primary entry and keeps its secondary location.
  collector.add_symbol(LocationTier::Secondary, "c::a::f", at("src/lib.rs", 2, 2));
  collector.add_symbol(LocationTier::Primary, "c::a::f", at("src/a.rs", 1, 1));
  collector.add_symbol(LocationTier::Secondary, "c::t::g", at("src/lib.rs", 5, 5));
  collector.add_module(LocationTier::Secondary, "c::a", at("src/lib.rs", 1, 3));
  collector.add_module(LocationTier::Primary, "c::a", whole("src/a.rs"));
  collector.add_module(LocationTier::Secondary, "c::t::u", at("src/lib.rs", 6, 6));
  EXPECT_THAT(describe_symbol_tables(std::move(collector).finish()),
              ElementsAre("symbol c::a::f @ src/a.rs:1-1", "symbol c::t::g @ src/lib.rs:5-5",
                          "module c::a @ src/a.rs", "module c::t::u @ src/lib.rs:6-6"));
}

TEST(SymbolCollector, LocationsSortedByFileThenWholeFileThenStartLine) {
  SymbolCollector collector;
  // Seven locations go in and five come out, as the whole file and 3-4 each occur twice. 3-8 stays
  // ahead of 3-4 because it was found first; the end line is no sort key.
  for (const ResolvedLocation& location :
       {at("src/b.rs", 9, 9), at("src/a.rs", 7, 20), at("src/a.rs", 3, 8), whole("src/a.rs"),
        at("src/a.rs", 3, 4), at("src/a.rs", 3, 4), whole("src/a.rs")})
    collector.add_symbol(LocationTier::Primary, "c::x", location);
  // Equal start lines keep the order they were found in; twins collapse.
  EXPECT_THAT(describe_symbol_tables(std::move(collector).finish()),
              ElementsAre("symbol c::x @ src/a.rs", "symbol c::x @ src/a.rs:3-8",
                          "symbol c::x @ src/a.rs:3-4", "symbol c::x @ src/a.rs:7-20",
                          "symbol c::x @ src/b.rs:9-9"));
}

// Per-file collectors merged in file order give what one collector fed file
// after file gives: what makes the parallel build deterministic.
TEST(SymbolCollector, AbsorbingLaterFilesEqualsAddingThemInOrder) {
  auto feed_first = [](SymbolCollector& c) {
    c.add_symbol(LocationTier::Primary, "c::x", at("src/a.rs", 3, 4));
    c.add_symbol(LocationTier::Secondary, "c::m::y", at("src/a.rs", 5, 5));
    c.record_unsupported("c::u", kReasonMember);
    c.record_scope_reason("c", kReasonItemMacro);
    c.add_scope("c");
  };
  // Each record here clashes with the first feed or adds to it: `c::x` gets a second span with the
  // same start line, `c::m::y` gets a primary location that displaces the secondary one, and `c`
  // gets a stronger reason. `c::u` keeps its first reason.
  auto feed_second = [](SymbolCollector& c) {
    c.add_symbol(LocationTier::Primary, "c::x", at("src/a.rs", 3, 9));
    c.add_symbol(LocationTier::Primary, "c::m::y", at("src/m.rs", 1, 1));
    c.record_unsupported("c::u", kReasonReExport);
    c.record_scope_reason("c", kReasonParseError);
    c.add_scope("c::m");
  };
  SymbolCollector sequential;
  feed_first(sequential);
  feed_second(sequential);
  SymbolCollector merged, later;
  feed_first(merged);
  feed_second(later);
  // The absorbing collector must hold the earlier file. The other way round, `c::x` would list 3-9
  // before 3-4.
  merged.absorb(std::move(later));
  EXPECT_EQ(describe_symbol_tables(std::move(merged).finish()),
            describe_symbol_tables(std::move(sequential).finish()));
}

// Enough records for the merge to cut the ids into ranges: the tables are
// those of one collector fed everything in order, whatever the threads.
TEST(SymbolCollector, MergingManyCollectorsInRangesEqualsOneCollector) {
  auto feed = [](SymbolCollector& c, unsigned file) {
    const std::string path = "src/f" + std::to_string(file % 7) + ".rs";
    for (unsigned i = 0; i < 400; ++i) {
      // Ids shared between files, some only secondary, some in both tiers.
      const std::string id = "c::m" + std::to_string((file * 31 + i) % 97) + "::x" +
                             std::to_string((i * 7919 + file) % 1009);
      const LocationTier tier =
          (i + file) % 3 == 0 ? LocationTier::Secondary : LocationTier::Primary;
      c.add_symbol(tier, id, path, LineSpan{i % 50 + 1, i % 50 + 2});
      if (i % 5 == 0) c.add_module(tier, id, path, std::nullopt);
      if (i % 4 == 0)
        c.record_unsupported(id + "::f", i % 8 == 0 ? kReasonMember : kReasonReExport);
      if (i % 6 == 0) c.add_scope(id);
      if (i % 9 == 0)
        c.record_scope_reason(id, (i + file) % 2 ? kReasonItemMacro : kReasonParseError);
    }
  };
  constexpr unsigned kFiles = 60;
  SymbolCollector one;
  for (unsigned f = 0; f < kFiles; ++f) {
    SymbolCollector part;
    feed(part, f);
    // Parts are absorbed in rising file order, which the case above shows to equal one collector
    // fed in sequence.
    one.absorb(std::move(part));
  }
  const std::vector<std::string> expected = describe_symbol_tables(std::move(one).finish());
  // Keeps the comparison from passing on nearly empty tables; the feeds add 24,000 symbol records
  // before twins collapse.
  EXPECT_GT(expected.size(), 20000u);
  for (size_t threads : {1, 6}) {
    // The merge consumes its collectors, so they are filled afresh for each thread count. The
    // index in the vector is the file order.
    std::vector<SymbolCollector> copy(kFiles);
    for (unsigned f = 0; f < kFiles; ++f) feed(copy[f], f);
    WorkerPool pool(threads);
    EXPECT_EQ(describe_symbol_tables(merge_symbol_collectors(std::move(copy), pool)), expected)
        << threads;
  }
}

}  // namespace
}  // namespace brackwell
