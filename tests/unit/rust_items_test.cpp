/*
 * Feeds short Rust sources to the item reader and checks the symbol tables it builds: symbols,
 * modules, scopes, unsupported items and the reasons a scope is incomplete. The first test turns
 * the tables into text lines and compares the whole set for each source. The later ones look up
 * single ids in the tables, because their sources are generated to pass the nesting limits and a
 * full listing would be long. The last test feeds names that are not valid UTF-8.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/support/utf8.h"
#include "core/symbols/rust_items.h"
#include "tests/support/symbol_text.h"

namespace brackwell {
namespace {

using testing::describe_symbol_tables;
using testing::rust_file_tables;
using ::testing::UnorderedElementsAreArray;

// One source text with the complete set of lines expected from it; what names the case when the
// comparison fails.
struct ItemCase {
  const char* what;
  const char* source;
  std::vector<std::string> lines;  // besides the file's module entry and scope, in any order
};

// Adds the two lines that each source here yields, even if it declares nothing else, so the cases
// list only what their own items bring. The list is taken by value, so the case table stays
// unchanged.
std::vector<std::string> with_crate_root(std::vector<std::string> lines) {
  lines.push_back("module my_crate @ src/lib.rs");
  lines.push_back("scope my_crate");
  return lines;
}

TEST(RustItems, ItemsMembersAndReasons) {
  // Lines have five forms. "symbol" gives an id with its first and last source line, "module"
  // likewise, "scope" an id alone, "unsupported" an id with the reason it is not indexed, and
  // "reason" a scope that could not be read in full. A block or an impl within a function adds no
  // segment, so the method of Tmp is outer::method, while a nested function does, as in
  // outer::step::inner. In a use list, self stands for the module's own name, "Loader as L" yields
  // L, and a star yields nothing.
  const ItemCase cases[] = {
      {"a function at the crate root",
       "pub fn run() {\n}\n",
       {"symbol my_crate::run @ src/lib.rs:1-2"}},
      {"struct fields are members",
       "pub struct Config { pub path: String }",
       {"symbol my_crate::Config @ src/lib.rs:1-1", "unsupported my_crate::Config::path member",
        "scope my_crate::Config"}},
      {"enum variants are members, their fields are not visited",
       "enum State { Ready, Done(u8), Named { inner: u8 } }",
       {"symbol my_crate::State @ src/lib.rs:1-1", "unsupported my_crate::State::Done member",
        "unsupported my_crate::State::Named member", "unsupported my_crate::State::Ready member",
        "scope my_crate::State"}},
      {"tuple struct fields and unit structs give no members",
       "struct P(u8, u16);\nstruct U;",
       {"symbol my_crate::P @ src/lib.rs:1-1", "symbol my_crate::U @ src/lib.rs:2-2",
        "scope my_crate::P", "scope my_crate::U"}},
      {"union fields are members",
       "union Bits { a: u32, b: f32 }",
       {"symbol my_crate::Bits @ src/lib.rs:1-1", "unsupported my_crate::Bits::a member",
        "unsupported my_crate::Bits::b member", "scope my_crate::Bits"}},
      {"type, const and static items",
       "type Id = u32;\nconst N: usize = 3;\nstatic mut FLAG: bool = false;",
       {"symbol my_crate::FLAG @ src/lib.rs:3-3", "symbol my_crate::Id @ src/lib.rs:1-1",
        "symbol my_crate::N @ src/lib.rs:2-2"}},
      {"impl members of a plain type, with and without a trait",
       "impl Config {\n  fn load() {}\n}\nimpl Display for Config { fn fmt() {} }",
       {"symbol my_crate::<Config as Display>::fmt @ src/lib.rs:4-4",
        "symbol my_crate::Config::load @ src/lib.rs:2-2", "scope my_crate::<Config as Display>",
        "scope my_crate::Config"}},
      {"a generic type over a plain name shares the plain name",
       "impl<T> Registry<T> { fn get() {} const C: u8 = 1; type Out = T; }\n"
       "impl Loader for Registry<u8> { fn load() {} }",
       {"symbol my_crate::<Registry as Loader>::load @ src/lib.rs:2-2",
        "symbol my_crate::Registry::C @ src/lib.rs:1-1",
        "symbol my_crate::Registry::Out @ src/lib.rs:1-1",
        "symbol my_crate::Registry::get @ src/lib.rs:1-1", "scope my_crate::<Registry as Loader>",
        "scope my_crate::Registry"}},
      {"the trait text is kept as written",
       "impl From<u8> for Loader { fn from(v: u8) -> Self { Loader } }",
       {"symbol my_crate::<Loader as From<u8>>::from @ src/lib.rs:1-1",
        "scope my_crate::<Loader as From<u8>>"}},
      {"other self types are not indexed, their text kept exactly",
       "impl Loader for &Config { fn load() {} }\nimpl config::Loader { fn new() {} }\n"
       "impl<T> config::Registry< T > { fn call() {} }",
       {"unsupported my_crate::<&Config as Loader>::load impl-type-form",
        "unsupported my_crate::config::Registry< T >::call impl-type-form",
        "unsupported my_crate::config::Loader::new impl-type-form"}},
      {"trait members, but not its macro invocations",
       "trait Store {\n  fn get(&self);\n  type Key;\n  const N: usize;\n  fn put(&self) {}\n}",
       {"symbol my_crate::Store @ src/lib.rs:1-6", "symbol my_crate::Store::Key @ src/lib.rs:3-3",
        "symbol my_crate::Store::N @ src/lib.rs:4-4",
        "symbol my_crate::Store::get @ src/lib.rs:2-2",
        "symbol my_crate::Store::put @ src/lib.rs:5-5", "scope my_crate::Store"}},
      {"a macro definition takes a '!'",
       "macro_rules! ensure { () => {} }",
       {"symbol my_crate::ensure! @ src/lib.rs:1-1"}},
      {"items inside a function body are nested items, at any depth",
       "fn outer() {\n  fn step() { fn inner() {} }\n  struct Tmp;\n  if true { const K: u8 = 1; "
       "}\n"
       "  macro_rules! m { () => {} }\n  impl Tmp { fn method() {} }\n}",
       {"symbol my_crate::outer @ src/lib.rs:1-7", "unsupported my_crate::outer::K nested-item",
        "unsupported my_crate::outer::Tmp nested-item",
        "unsupported my_crate::outer::m! nested-item",
        "unsupported my_crate::outer::method nested-item",
        "unsupported my_crate::outer::step nested-item",
        "unsupported my_crate::outer::step::inner nested-item"}},
      {"methods of impl and trait members are scanned under the member",
       "impl A { fn m() { fn helper() {} } }\ntrait T { fn d() { struct S; } }",
       {"symbol my_crate::A::m @ src/lib.rs:1-1", "symbol my_crate::T @ src/lib.rs:2-2",
        "symbol my_crate::T::d @ src/lib.rs:2-2", "unsupported my_crate::A::m::helper nested-item",
        "unsupported my_crate::T::d::S nested-item", "scope my_crate::A", "scope my_crate::T"}},
      {"an inline module is a symbol, a module and a scope; its items go second",
       "mod tests {\n  fn t() {}\n  mod deeper { struct D; }\n}",
       {"symbol my_crate::tests @ src/lib.rs:1-4",
        "symbol my_crate::tests::deeper @ src/lib.rs:3-3",
        "symbol my_crate::tests::deeper::D @ src/lib.rs:3-3",
        "symbol my_crate::tests::t @ src/lib.rs:2-2", "module my_crate::tests @ src/lib.rs:1-4",
        "module my_crate::tests::deeper @ src/lib.rs:3-3", "scope my_crate::tests",
        "scope my_crate::tests::deeper", "scope my_crate::tests::deeper::D"}},
      {"a module declared without a body is only a symbol",
       "mod config;",
       {"symbol my_crate::config @ src/lib.rs:1-1"}},
      {"use declarations bring in re-exported names",
       "use crate::config::{self, Loader as L, *};\nuse std::fmt;\nuse a::b::{c::{d, e}};\n"
       "pub use super::x as _y;\nuse self::z::*;",
       {"unsupported my_crate::L re-export", "unsupported my_crate::_y re-export",
        "unsupported my_crate::config re-export", "unsupported my_crate::d re-export",
        "unsupported my_crate::e re-export", "unsupported my_crate::fmt re-export"}},
      {"extern blocks declare foreign items",
       "extern \"C\" {\n  fn c_call();\n  static FLAG: i32;\n}",
       {"unsupported my_crate::FLAG foreign-item", "unsupported my_crate::c_call foreign-item"}},
      {"an item-level macro invocation marks its scope",
       "make_table! { a }\nmod gen { table!(x); }",
       {"symbol my_crate::gen @ src/lib.rs:2-2", "module my_crate::gen @ src/lib.rs:2-2",
        "scope my_crate::gen", "reason my_crate item-macro-in-scope",
        "reason my_crate::gen item-macro-in-scope"}},
      {"a syntax error outranks the macro",
       "make_table! { a }\nfn broken( {}\n",
       {"symbol my_crate::broken @ src/lib.rs:2-2", "reason my_crate parse-error-in-scope"}},
  };
  for (const ItemCase& c : cases) {
    // The comparison is exact apart from order: a line too many fails just as a missing one does,
    // so a case also proves what its source does not produce.
    EXPECT_THAT(describe_symbol_tables(rust_file_tables(c.source)),
                UnorderedElementsAreArray(with_crate_root(c.lines)))
        << c.what;
  }
}

// Opens count modules, puts the innermost text on a line of its own and closes them again. A count
// of 2 gives mod a0 around mod a1 around the text.
std::string nested_modules(int count, const std::string& innermost) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "mod a" + std::to_string(i) + " {\n";
  text += innermost + "\n";
  for (int i = 0; i < count; ++i) text += "}\n";
  return text;
}

// The id that matches nested_modules: module_path(2) is my_crate::a0::a1, and 0 gives the crate
// root alone.
std::string module_path(int count) {
  std::string id = "my_crate";
  for (int i = 0; i < count; ++i) id += "::a" + std::to_string(i);
  return id;
}

TEST(RustItems, ModulesNestedBeyondTheLimitAreNotRead) {
  // The 33rd module, a32, is one too deep. It is still entered as a module and a scope, but its
  // function f is not, and the reason on the scope tells a reader that names may be lacking there.
  SymbolTables tables = rust_file_tables(nested_modules(33, "fn f() {}"));
  const std::string innermost = module_path(33);  // my_crate::a0::...::a32
  EXPECT_TRUE(tables.modules.contains(innermost));
  EXPECT_TRUE(tables.scopes.contains(innermost));
  EXPECT_EQ(tables.scope_reasons.at(innermost), "nesting-limit");
  EXPECT_FALSE(tables.symbols.contains(innermost + "::f"));
  // Only the module at the limit carries the reason; the 32 around it were read whole and are not
  // marked.
  EXPECT_EQ(tables.scope_reasons.size(), 1u);

  // One level less is read whole; traits and plain impls stop at depth 32.
  tables = rust_file_tables(nested_modules(32, "fn f() {}"));
  // With 32 modules the innermost is a31, and its function is found. No reason is recorded at all,
  // so the limit lies exactly between these two sources.
  EXPECT_TRUE(tables.symbols.contains(module_path(32) + "::f"));
  EXPECT_TRUE(tables.scope_reasons.empty());
  // Placed in the 32nd module, the bodies of the trait and of the plain impl are one level further
  // down, just as a 33rd module would be. Their methods are left out and their own scopes carry
  // the reason.
  tables = rust_file_tables(
      nested_modules(32, "trait T { fn m(); }\nimpl S { fn m() {} }\nimpl X for &S { fn m() {} }"));
  const std::string deepest = module_path(32);
  EXPECT_EQ(tables.scope_reasons.at(deepest + "::T"), "nesting-limit");
  EXPECT_EQ(tables.scope_reasons.at(deepest + "::S"), "nesting-limit");
  EXPECT_FALSE(tables.symbols.contains(deepest + "::T::m"));
  EXPECT_FALSE(tables.symbols.contains(deepest + "::S::m"));
  // An impl of another form has no scope and no limit.
  EXPECT_TRUE(tables.unsupported.contains(deepest + "::<&S as X>::m"));
}

TEST(RustItems, NestedItemScanIsBoundedBelowTheOuterFunction) {
  // Blocks within blocks: an item this deep is past the scan's reach.
  auto nested_blocks = [](int count) {
    // A count of 2 gives outer's body with two blocks in it and deep inside the inner one. Blocks
    // add nothing to the id, so it is my_crate::outer::deep at any count.
    return "fn outer() {" + std::string(count, '{') + "fn deep() {}" + std::string(count, '}') +
           "}";
  };
  // Found at 100 blocks and absent at 300, so the test fixes only that the bound lies somewhere
  // between and not where.
  EXPECT_TRUE(rust_file_tables(nested_blocks(100)).unsupported.contains("my_crate::outer::deep"));
  EXPECT_FALSE(rust_file_tables(nested_blocks(300)).unsupported.contains("my_crate::outer::deep"));

  // A chain of nested functions shares the bound, so it cannot make ids
  // without end; no stack is spent on it either.
  std::string chain;
  // Each level makes an id one "::f" longer than the level before, so without a bound 5000 levels
  // would hold about 12.5 million such segments in all.
  for (int i = 0; i < 5000; ++i) chain += "fn f(){";
  chain += std::string(5000, '}');
  SymbolTables tables = rust_file_tables(chain);
  // The lower limit shows that the scan did go deep; the upper one allows at most 256 entries, far
  // below the 5000 functions in the text.
  EXPECT_GT(tables.unsupported.size(), 100u);
  EXPECT_LT(tables.unsupported.size(), 257u);
  // The outermost f is an ordinary item, my_crate::f. This id is the second function nested in it,
  // so the ids do follow the nesting.
  EXPECT_TRUE(tables.unsupported.contains("my_crate::f::f::f"));
}

TEST(RustItems, InvalidUtf8NamesAreNotNames) {
  // The bytes 0xff and 0xfe occur in no valid UTF-8, so one function name and one field name are
  // broken while the text around them is intact.
  SymbolTables tables = rust_file_tables("fn ok() {}\nfn bad\xff() {}\nstruct S { f\xfe: u8 }");
  // The loops below would also pass on empty tables, so this shows first that one bad name does
  // not cost the file its good ones.
  EXPECT_TRUE(tables.symbols.contains("my_crate::ok"));
  for (const auto& [id, locations] : tables.symbols) EXPECT_TRUE(is_valid_utf8(id)) << id;
  // The id is not printed on failure here, as it would be the very text that is not valid UTF-8.
  for (const auto& [id, reason] : tables.unsupported) EXPECT_TRUE(is_valid_utf8(id));
}

}  // namespace
}  // namespace brackwell
