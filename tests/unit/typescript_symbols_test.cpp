/*
 * Checks which TypeScript declarations become symbols and which lines each one covers. Every case
 * passes source text through typescript_file_tables, turns the tables into text lines with
 * describe_symbol_tables and compares them in order. The first test covers single declarations,
 * the second those that share a name, and the last a component file read with two grammars.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/symbol_text.h"

namespace brackwell {
namespace {

using testing::describe_symbol_tables;
using ::testing::ElementsAreArray;
using testing::typescript_file_tables;

TEST(TypeScriptSymbols, TopLevelDeclarationsOnly) {
  struct Case {
    const char* what;
    const char* source;
    std::vector<std::string> lines;
  };
  // Lines come out sorted by name with capitals first, so App precedes run whatever the source
  // order. The symbol path holds the directory but not the file name: src/a.ts gives web-ui::src.
  // A default class without a name has nothing to be listed under and gives no line.
  const Case cases[] = {
      {"the five kinds, exported or not",
       "export function run() {}\nclass App {}\nexport interface Props {\n  a: string\n}\n"
       "type Id = string;\nexport enum Tone { Light }",
       {"symbol web-ui::src::App @ src/a.ts:2-2", "symbol web-ui::src::Id @ src/a.ts:6-6",
        "symbol web-ui::src::Props @ src/a.ts:3-5", "symbol web-ui::src::Tone @ src/a.ts:7-7",
        "symbol web-ui::src::run @ src/a.ts:1-1"}},
      {"a default export with a name is its declaration",
       "export default function main() {}\nexport default class {}",
       {"symbol web-ui::src::main @ src/a.ts:1-1"}},
      {"export lists, consts, abstract classes and ambient declarations give nothing",
       "const a = 1, b = 2;\nexport { a, b };\nexport const c = () => 1;\nabstract class Base {}\n"
       "declare function host(): void;\nexport * from './x';",
       {}},
      {"nothing inside namespaces, functions or classes",
       "namespace N { export function inner() {} }\n"
       "function outer() { function local() {} class K {} }\nclass C { m() {} }",
       {"symbol web-ui::src::C @ src/a.ts:3-3", "symbol web-ui::src::outer @ src/a.ts:2-2"}},
      {"syntax errors leave what the tree still shows",
       "function ok() {}\nfunction (broken {\ninterface Later {}",
       {"symbol web-ui::src::ok @ src/a.ts:1-1"}},
  };
  // The match is exact in count and order, so an unexpected symbol fails as surely as a missing
  // one, and an empty list demands no symbols.
  for (const Case& c : cases) {
    EXPECT_THAT(describe_symbol_tables(typescript_file_tables(c.source)), ElementsAreArray(c.lines))
        << c.what;
  }
}

// The compiler makes one entity of a function and its overload signatures,
// and of declarations merged by name; a change to any of them changes what
// a claim of the name stands for.
TEST(TypeScriptSymbols, OverloadsAndMergesAreLinesOfTheSymbol) {
  struct Case {
    const char* what;
    const char* source;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"overload signatures, exported or not",
       "export function parse(a: string): number;\nexport function parse(a: number): number;\n"
       "export function parse(a: any) {\n  return 1;\n}\nfunction f(): void;\nfunction f() {}",
       {"symbol web-ui::src::f @ src/a.ts:6-6", "symbol web-ui::src::f @ src/a.ts:7-7",
        "symbol web-ui::src::parse @ src/a.ts:1-1", "symbol web-ui::src::parse @ src/a.ts:2-2",
        "symbol web-ui::src::parse @ src/a.ts:3-5"}},
      {"a namespace merged with a function, a class and an enum",
       "function build() {}\nnamespace build {\n  export const v = 1;\n}\nclass App {}\n"
       "export namespace App { export type P = 1; }\nenum Tone { A }\ndeclare namespace Tone {}",
       {"symbol web-ui::src::App @ src/a.ts:5-5", "symbol web-ui::src::App @ src/a.ts:6-6",
        "symbol web-ui::src::Tone @ src/a.ts:7-7", "symbol web-ui::src::Tone @ src/a.ts:8-8",
        "symbol web-ui::src::build @ src/a.ts:1-1", "symbol web-ui::src::build @ src/a.ts:2-4"}},
      {"an interface merged with a class, a dotted namespace with its head",
       "class Store {}\ninterface Store {\n  size: number;\n}\nnamespace Store.Keys {}\n"
       "interface Props { a: 1 }\ninterface Props { b: 2 }",
       {"symbol web-ui::src::Props @ src/a.ts:6-6", "symbol web-ui::src::Props @ src/a.ts:7-7",
        "symbol web-ui::src::Store @ src/a.ts:1-1", "symbol web-ui::src::Store @ src/a.ts:2-4",
        "symbol web-ui::src::Store @ src/a.ts:5-5"}},
      {"an abstract class merges with an interface, and alone stays unindexed",
       "abstract class Shape {}\ninterface Shape { area(): number }\nabstract class Lone {}",
       {"symbol web-ui::src::Shape @ src/a.ts:1-1", "symbol web-ui::src::Shape @ src/a.ts:2-2"}},
      {"partners without an indexed declaration of their name give nothing",
       "function only(): void;\nnamespace Alone {}\ndeclare function host(): void;\n"
       "module Legacy {}\nfunction other() {}",
       {"symbol web-ui::src::other @ src/a.ts:5-5"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(describe_symbol_tables(typescript_file_tables(c.source)), ElementsAreArray(c.lines))
        << c.what;
  }
}

constexpr const char* kComponent = R"(import React from "react";

interface Props { label: string }

export function Button({ label }: Props) {
  return <button className="b">{label}</button>;
}

const Inner = () => <span>{"x"}</span>;

export default class Panel extends React.Component<Props> {
  render() { return <div><Button label="a" /></div>; }
}

type Size = "s" | "m";
enum Tone { Light, Dark }
function helper<T,>(x: T): T { return x; }
)";

TEST(TypeScriptSymbols, ComponentFileNeedsTheTsxGrammar) {
  // Inner is missing because a const holding an arrow function is not indexed, even in a component
  // file. The path stays src/a.ts since the grammar is passed as an argument of its own.
  const std::vector<std::string> all = {
      "symbol web-ui::src::Button @ src/a.ts:5-7", "symbol web-ui::src::Panel @ src/a.ts:11-13",
      "symbol web-ui::src::Props @ src/a.ts:3-3",  "symbol web-ui::src::Size @ src/a.ts:15-15",
      "symbol web-ui::src::Tone @ src/a.ts:16-16", "symbol web-ui::src::helper @ src/a.ts:17-17"};
  EXPECT_THAT(describe_symbol_tables(typescript_file_tables(kComponent, Grammar::Tsx)),
              ElementsAreArray(all));
  // The plain grammar reads the JSX as expressions and loses what follows.
  EXPECT_LT(typescript_file_tables(kComponent, Grammar::TypeScript).symbols.size(), all.size());
}

}  // namespace
}  // namespace brackwell
