#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/symbols/symbol_spans.h"

namespace brackwell {
namespace {

constexpr const char* kRust = R"(// line 1
mod outer {
    pub struct Unit;
    pub struct Config {
        path: String,
    }
    impl Config {
        pub fn load() -> Self { Self { path: String::new() } }
        pub fn save(
            &self,
        ) -> bool
        {
            true
        }
    }
    trait Store {
        fn get(&self);
        fn put(&self) {}
    }
}
fn f() { 1 }
macro_rules! m { () => {} }
)";

constexpr const char* kTypeScript = R"(import { x } from "y";

// a comment

export function run(
  a: number,
): number {
  return a;
}
export class App { render() { return 1; } }
interface Props {
  label: string;
}
type Id = string;
)";

TEST(LocateSymbolSpans, SignatureAndBodyLines) {
  struct Case {
    const char* text;
    const char* extension;
    uint64_t line;
    std::optional<SymbolSpans> spans;
  };
  const Case cases[] = {
      // A module and a struct: the body starts on the declaration's line.
      {kRust, "rs", 2, SymbolSpans{std::nullopt, LineSpan{2, 20}}},
      {kRust, "rs", 4, SymbolSpans{std::nullopt, LineSpan{4, 6}}},
      // A unit struct has no body.
      {kRust, "rs", 3, std::nullopt},
      // An impl block is searched but is no declaration itself.
      {kRust, "rs", 7, std::nullopt},
      // Methods are reached through the impl block; one-line bodies give none.
      {kRust, "rs", 8, SymbolSpans{std::nullopt, std::nullopt}},
      {kRust, "rs", 9, SymbolSpans{LineSpan{9, 11}, LineSpan{12, 14}}},
      // A trait's function signature is not a declaration that is looked for;
      // its provided method is.
      {kRust, "rs", 17, std::nullopt},
      {kRust, "rs", 18, SymbolSpans{std::nullopt, std::nullopt}},
      {kRust, "rs", 21, SymbolSpans{std::nullopt, std::nullopt}},
      {kRust, "rs", 22, std::nullopt},
      {kRust, "rs", 1, std::nullopt},
      {kRust, "rs", 0, std::nullopt},
      {kRust, "rs", 999, std::nullopt},
      // Exported declarations are found through their export statement.
      {kTypeScript, "ts", 5, SymbolSpans{LineSpan{5, 6}, LineSpan{7, 9}}},
      {kTypeScript, "tsx", 5, SymbolSpans{LineSpan{5, 6}, LineSpan{7, 9}}},
      {kTypeScript, "ts", 10, SymbolSpans{std::nullopt, std::nullopt}},
      {kTypeScript, "ts", 11, SymbolSpans{std::nullopt, LineSpan{11, 13}}},
      {kTypeScript, "ts", 14, std::nullopt},
      {kTypeScript, "ts", 3, std::nullopt},
      {kTypeScript, "js", 5, std::nullopt},
      {kTypeScript, "", 5, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locate_symbol_spans(c.text, c.extension, c.line), c.spans)
        << c.extension << " line " << c.line;
  }
}

TEST(LocateSymbolSpans, ADeclarationAfterASpanningSiblingIsFound) {
  // The first function ends on the line where the second begins.
  EXPECT_EQ(locate_symbol_spans("fn a() {\n} fn b() {\n}\n", "rs", 2),
            (SymbolSpans{std::nullopt, LineSpan{2, 3}}));
}

TEST(LocateSymbolSpans, TsxComponentsUseTheTsxGrammar) {
  constexpr const char* text =
      "const A = () => <div>\n  {1}\n</div>;\n"
      "export function B() {\n  return <span />;\n}\n";
  EXPECT_EQ(locate_symbol_spans(text, "tsx", 4), (SymbolSpans{std::nullopt, LineSpan{4, 6}}));
}

TEST(LocateSymbolSpans, DeepNestingCostsNoStack) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "mod m {\n";
  text += "fn f() {\n}\n";
  for (int i = 0; i < 50000; ++i) text += "}\n";
  EXPECT_EQ(locate_symbol_spans(text, "rs", 50001),
            (SymbolSpans{std::nullopt, LineSpan{50001, 50002}}));
}

}  // namespace
}  // namespace brackwell
