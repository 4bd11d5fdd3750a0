#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "core/spec/lines.h"
#include "core/support/attached_lines.h"

namespace brackwell {
namespace {

struct Case {
  const char* text;
  uint64_t start;  // the symbol's first line
  uint64_t first;  // the topmost attached line
  uint64_t doc_first = 0, doc_last = 0;
};

std::string describe(const AttachedLines& lines) {
  return fmt::format("first {} doc {}-{}", lines.first, lines.documentation_first,
                     lines.documentation_last);
}

void expect_cases(AttachedDialect dialect, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::string text = c.text;
    const std::vector<std::string_view> lines = split_lines(text);
    const AttachedLines expected{
        .documentation_first = c.doc_first, .documentation_last = c.doc_last, .first = c.first};
    EXPECT_EQ(describe(find_attached_lines(lines, c.start, dialect)), describe(expected)) << c.text;
  }
}

TEST(AttachedLines, DocCommentsAndAttributesInAnyOrder) {
  expect_cases(AttachedDialect::Rust,
               {
                   {"/// a\n#[derive(Debug)]\npub struct A;\n", 3, 1, 1, 1},
                   {"#[derive(Debug)]\n/// a\npub struct A;\n", 3, 1, 2, 2},
                   {"#[a]\n/// a\n#[b]\n/// b\nfn f() {}\n", 5, 1, 2, 4},
                   {"x;\n/** a */\nfn f() {}\n", 3, 2, 2, 2},
                   {"x;\n/**\n * a\n * b */\nfn f() {}\n", 5, 2, 2, 4},
                   {"/**\n * a\n */\n#[inline]\nfn f() {}\n", 5, 1, 1, 3},
                   // A plain block comment is the symbol's, but not its documentation.
                   {"/* note */\nfn f() {}\n", 2, 1},
                   {"/* a /* nested */ b */\n/// c\nfn f() {}\n", 3, 1, 2, 2},
                   {"/*\n * a\n */\nfn f() {}\n", 4, 1},
                   // What ends the walk: a blank line, a line comment, an inner doc
                   // or attribute, code.
                   {"/// a\n\n#[inline]\nfn f() {}\n", 4, 3},
                   {"// note\nfn f() {}\n", 2, 2},
                   {"//! crate\nfn f() {}\n", 2, 2},
                   {"/*! crate */\nfn f() {}\n", 2, 2},
                   {"#![allow(x)]\nfn f() {}\n", 2, 2},
                   {"fn g() {}\nfn f() {}\n", 2, 2},
                   {"let a = (1,\n  2)]\nfn f() {}\n", 3, 3},
                   // Code after an attribute on its line makes it that code's.
                   {"#[test] fn a() {}\nfn b() {}\n", 2, 2},
                   {"/** a */ fn a() {}\nfn b() {}\n", 2, 2},
                   // Starts outside the file.
                   {"/// a\n", 0, 0},
                   {"/// a\n", 2, 1, 1, 1},
                   {"/// a\n", 3, 3},
               });
}

TEST(AttachedLines, RustLiteralsHoldNoBrackets) {
  expect_cases(AttachedDialect::Rust,
               {
                   {"fn g() {}\n\n#[doc = \"rule :)\"]\nfn f() {}\n", 4, 3},
                   {"x;\n#[error(\"missing ')'\")]\nfn f() {}\n", 3, 2},
                   {"x;\n#[doc = \"a \\\" )\"]\nfn f() {}\n", 3, 2},
                   {"x;\n#[doc = \"a \\\\\"]\nfn f() {}\n", 3, 2},
                   {"x;\n#[doc = r#\"a \" ) \"#]\nfn f() {}\n", 3, 2},
                   {"x;\n#[doc = br##\"a \"# ] \"##]\nfn f() {}\n", 3, 2},
                   {"x;\n#[x(')', '\\'', '\\u{5d}', 'é')]\nfn f() {}\n", 3, 2},
                   // A lifetime is no char literal: its quote opens nothing.
                   {"x;\n#[bound(T: 'a)]\nfn f() {}\n", 3, 2},
                   {"x;\n#[a(\"\n)\n\")]\nfn f() {}\n", 5, 2},
                   {"x;\n#[cfg(any(\n    feature = \"a]\",\n    b, // )\n))]\nfn f() {}\n", 6, 2},
                   {"x;\n#[a(/* ) */ b)]\nfn f() {}\n", 3, 2},
                   // Left open: up to a blank line or the end, nothing is attached.
                   {"x;\n#[a(\n\nfn f() {}\n", 4, 4},
                   {"x;\n#[a(]\nfn f() {}\n", 3, 3},
                   {"x;\n#[doc = \"open]\nfn f() {}\n", 3, 3},
                   {"x;\n#[a]\n#[b(\n\n#[c]\nfn f() {}\n", 6, 5},
               });
}

TEST(AttachedLines, ScriptDecoratorsAndQuotes) {
  expect_cases(AttachedDialect::Script,
               {
                   {"/** a */\n@Component({\n  selector: ')',\n  template: `]\n(`,\n})\n"
                    "export class A {}\n",
                    7, 1, 1, 1},
                   {"x;\n@Foo('it)s', \"[\")\nclass A {}\n", 3, 2},
                   {"x;\n@Foo('a\\')')\nclass A {}\n", 3, 2},
                   {"x;\n@sealed\n@a.b()\nclass A {}\n", 4, 2},
                   // In a doc comment, a line that begins with "@" is its text.
                   {"/**\n @see f(\n */\nclass A {}\n", 4, 1, 1, 3},
                   // A decorated member is no decorator of the next one.
                   {"@Input() a: string;\n@Input() b: string;\n", 2, 2},
                   // A quote is closed by its line's end; a template is not.
                   {"x;\n@Foo('open)\nclass A {}\n", 3, 3},
                   {"x;\n@Foo(`\n)`)\nclass A {}\n", 4, 2},
               });
}

// One table answers every symbol of a file, each from its own lines, among
// attributes that a bracket count without literals would find unbalanced.
TEST(AttachedLines, OneTableAnswersEverySymbol) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "#[doc = \"a]\"]\n/// d\nfn f() {}\n#[a(]\n\n";
  const std::vector<std::string_view> lines = split_lines(text);
  const AttachedLineTable table(lines, AttachedDialect::Rust);
  for (uint64_t start = 3; start <= lines.size(); start += 5)
    EXPECT_EQ(describe(table.find(start)), describe({.documentation_first = start - 1,
                                                     .documentation_last = start - 1,
                                                     .first = start - 2}));
}

}  // namespace
}  // namespace brackwell
