/*
 * Checks how a symbol id is cut into segments and how it is answered from finished symbol tables:
 * resolved to locations, unsupported, unknown for a reason, or not found. The fixture feeds four
 * small Rust texts of one crate into a single collector and finishes it into `tables`, which the
 * resolution cases query. An id with no entry of its own falls back to the reason recorded for its
 * nearest enclosing scope.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/symbols/rust_items.h"
#include "core/symbols/symbol_resolution.h"
#include "tests/support/symbol_text.h"

namespace brackwell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::rust_file_tables;

TEST(SplitSymbolPath, SeparatorsOutsideAngleBrackets) {
  struct Case {
    std::string_view id;
    std::vector<std::string> segments;
  };
  // The depth of open angle brackets decides: in `<<a::b>::c` one bracket stays open, so nothing
  // is cut. Surplus closing brackets don't push the depth below zero, or `a>>::b` would stay
  // whole. Of three colons the first two separate, which leaves `:c`. An empty id still gives one
  // empty segment.
  const Case cases[] = {
      {"", {""}},
      {"my_crate", {"my_crate"}},
      {"a::", {"a", ""}},
      {"a::<b as c::d>::e", {"a", "<b as c::d>", "e"}},
      {"my_crate::<Config as Display>::fmt", {"my_crate", "<Config as Display>", "fmt"}},
      {"a:b:::c", {"a:b", ":c"}},
      {"a>>::b<::c>::d", {"a>>", "b<::c>", "d"}},
      {"<<a::b>::c", {"<<a::b>::c"}},
  };
  for (const Case& c : cases)
    EXPECT_THAT(split_symbol_path(c.id), ElementsAreArray(c.segments)) << c.id;
}

class ResolveSymbol : public ::testing::Test {
 protected:
  // my_crate::gen and my_crate::broken are file modules of their own.
  // With `reason`, the crate's own scope is recorded as read only partly.
  static SymbolTables make_tables(std::optional<std::string_view> reason = std::nullopt) {
    SymbolCollector collector;
    SyntaxParser parser;
    collect_rust_file(collector, parser,
                      "pub struct Config { pub path: String }\n"
                      "impl Config {\n  fn load() {}\n}\n"
                      "fn outer() { fn step() {} }\n"
                      "use crate::other::outer;\n"
                      "mod a { mod b {} }\n",
                      "my_crate", {}, "src/lib.rs");
    collect_rust_file(collector, parser, "make_table! {}\n", "my_crate", {"gen"}, "src/gen.rs");
    // Holds both an item macro and a parse error; the cases expect the parse error as the reason,
    // since it is the stronger of the two.
    collect_rust_file(collector, parser, "make_table! {}\nfn (\n", "my_crate", {"broken"},
                      "src/broken.rs");
    // An empty file gives its scope no reason, so a name missing there is plainly not found rather
    // than unknown.
    collect_rust_file(collector, parser, "", "my_crate", {"config"}, "src/config.rs");
    if (reason) collector.record_scope_reason("my_crate", *reason);
    return std::move(collector).finish();
  }
  // gtest builds a new fixture object for each test, so a test may replace the tables without
  // affecting the others.
  SymbolTables tables = make_tables();

  SymbolAnswer symbol(std::string_view id) const {
    return resolve_symbol(tables, SymbolNamespace::Symbol, id);
  }
};

TEST_F(ResolveSymbol, FourAnswers) {
  struct Case {
    std::string_view id;
    SymbolAnswer answer;
  };
  const Case cases[] = {
      {"my_crate::Config::load", SymbolResolved{{{"src/lib.rs", LineSpan{3, 3}}}}},
      {"my_crate::Config::path", SymbolUnsupported{"member"}},
      {"my_crate::outer::step", SymbolUnsupported{"nested-item"}},
      // A use of a name the module also defines: the location wins.
      {"my_crate::outer", SymbolResolved{{{"src/lib.rs", LineSpan{5, 5}}}}},
      {"my_crate::gen::Table", SymbolUnknown{"item-macro-in-scope"}},
      {"my_crate::broken::Table", SymbolUnknown{"parse-error-in-scope"}},
      {"my_crate::config::Missing", SymbolNotFound{}},
      {"my_crate::nope::Thing", SymbolNotFound{}},
      {"other_crate::x", SymbolNotFound{}},
      // The longest prefix that is a scope decides, even without a reason.
      {"my_crate::gen::x::y", SymbolUnknown{"item-macro-in-scope"}},
      {"my_crate::a::b::c", SymbolNotFound{}},
      // One segment tries no prefix, though my_crate is a scope.
      {"my_crate", SymbolNotFound{}},
  };
  for (const Case& c : cases) EXPECT_EQ(symbol(c.id), c.answer) << c.id;
}

TEST_F(ResolveSymbol, LongestScopePrefixWinsOverAReasonFurtherUp) {
  tables = make_tables("nesting-limit");
  // `my_crate::a::b` is a scope without a reason, and the search stops there. `my_crate::zzz` is
  // no scope, so the next id falls back to `my_crate` and its reason.
  EXPECT_EQ(symbol("my_crate::a::b::c"), SymbolAnswer(SymbolNotFound{}));
  EXPECT_EQ(symbol("my_crate::zzz::c"), SymbolAnswer(SymbolUnknown{"nesting-limit"}));
}

TEST_F(ResolveSymbol, NamespacesHaveTheirOwnLocationTables) {
  // A file module resolves to the whole file, hence no line span.
  EXPECT_EQ(resolve_symbol(tables, SymbolNamespace::Module, "my_crate::gen"),
            SymbolAnswer(SymbolResolved{{{"src/gen.rs", std::nullopt}}}));
  EXPECT_EQ(resolve_symbol(tables, SymbolNamespace::Module, "my_crate::Config::load"),
            SymbolAnswer(SymbolNotFound{}));
  // Unsupported names live in the symbol namespace only.
  EXPECT_EQ(resolve_symbol(tables, SymbolNamespace::Module, "my_crate::Config::path"),
            SymbolAnswer(SymbolNotFound{}));
  EXPECT_EQ(resolve_symbol(tables, SymbolNamespace::Module, "my_crate::gen::x"),
            SymbolAnswer(SymbolUnknown{"item-macro-in-scope"}));
  EXPECT_THAT(resolve_symbol_locations(tables, SymbolNamespace::Symbol, "my_crate::Config"),
              ElementsAre(ResolvedLocation{"src/lib.rs", LineSpan{1, 1}}));
  // The plain location list has no place for a reason, so an unsupported name comes back as an
  // empty list.
  EXPECT_TRUE(
      resolve_symbol_locations(tables, SymbolNamespace::Symbol, "my_crate::Config::path").empty());
}

TEST(AnswerSuffix, ReasonsInParentheses) {
  EXPECT_EQ(answer_suffix(SymbolUnsupported{"re-export"}), " (unsupported: re-export)");
  EXPECT_EQ(answer_suffix(SymbolUnknown{"nesting-limit"}), " (unknown: nesting-limit)");
  EXPECT_EQ(answer_suffix(SymbolResolved{}), "");
  EXPECT_EQ(answer_suffix(SymbolNotFound{}), "");
}

}  // namespace
}  // namespace brackwell
