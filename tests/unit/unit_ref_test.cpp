// Unit references: the three reading forms on both sides, the written form,
// the compact identity text, the text key and the diagnostic text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/refs/unit_ref.h"
#include "core/support/json_write.h"
#include "tests/support/reading.h"

namespace brackwell {
namespace {

using testing::json_outcome;
using testing::without_position;
using testing::yaml;
using testing::yaml_outcome;

// One text serves for whatever fits no reading form, so a row that expects it proves only that the
// value was refused, not which field or form was at fault.
constexpr std::string_view kNoMatch = "data did not match any variant of untagged enum Repr";
// Given for a blank bare string, on its own or as a list element. The same blank string under
// `unit` ends as kNoMatch instead.
constexpr std::string_view kEmpty = "unit path must not be empty";

// One document and the unit it must read as. The JSON and the YAML test both use it, each with its
// own reader.
struct Accepted {
  std::string document;
  UnitRef unit;
};

// Three shapes are read: a bare string taken as a file path, a value tagged with `kind` (as a map
// or as a positional array), and a `unit` wrapper that may nest. Only the bare string is checked
// for blankness: the tagged form takes an empty path, and surrounding spaces are kept in both.
TEST(UnitRef, AcceptedFormsInJsonDocuments) {
  // A kind may be given by number as well as by name; here 0 reads as file and 3 as directory.
  // Foreign keys such as `note` are ignored beside `unit`, while the next test refuses the same
  // key in a tagged map.
  const Accepted cases[] = {
      {R"("src/lib.rs")", UnitRef::of_file("src/lib.rs")},
      {R"("  src/lib.rs ")", UnitRef::of_file("  src/lib.rs ")},
      {R"({"kind":"file","path":""})", UnitRef::of_file("")},
      {R"({"kind":"directory","path":"  "})", UnitRef::of_directory("  ")},
      {R"({"path":"a","kind":"file","planned":false})", UnitRef::of_file("a")},
      {R"({"kind":"section","file":"docs/g.md","anchor":"setup","planned":true})",
       UnitRef::of_section("docs/g.md", "setup", true)},
      {R"({"kind":"symbol","id":"crate::f"})", UnitRef::of_symbol("crate::f")},
      {R"({"kind":"crate","id":"core"})", UnitRef::of_crate("core")},
      {R"({"kind":"module","id":"m","planned":true})", UnitRef::of_module("m", true)},
      {R"({"kind":0,"path":"a"})", UnitRef::of_file("a")},
      {R"({"kind":3,"path":"a"})", UnitRef::of_directory("a")},
      {R"({"unit":"src/a.rs","note":{"anything":[1,2]}})", UnitRef::of_file("src/a.rs")},
      {R"({"unit":{"unit":{"unit":{"kind":"crate","id":"c"}}}})", UnitRef::of_crate("c")},
      {R"({"unit":{"unit":{"kind":"symbol","id":"s"}}})", UnitRef::of_symbol("s")},
      // `unit` is foreign to every tagged variant, so this is a wrapper.
      {R"({"kind":"file","path":"a","unit":"b"})", UnitRef::of_file("b")},
      {R"(["file","src/a.rs"])", UnitRef::of_file("src/a.rs")},
      {R"(["file","src/a.rs",true])", UnitRef::of_file("src/a.rs", true)},
      {R"(["section","f.md","a",true])", UnitRef::of_section("f.md", "a", true)},
      {R"({"unit":["crate","c"]})", UnitRef::of_crate("c")},
  };
  // The assertion leaves the test at the first document that fails to read, because the line after
  // it dereferences the result.
  for (const Accepted& c : cases) {
    auto unit = read_json_text<UnitRef>(c.document);
    ASSERT_TRUE(unit) << c.document << ": " << unit.error();
    EXPECT_EQ(*unit, c.unit) << c.document;
  }
}

// Blank means Unicode white space, not just ASCII: a string of U+00A0, U+3000, U+2028 or U+0085 is
// refused like one of spaces. In the raw literals the backslash escapes reach the JSON reader and
// are decoded there; in the ordinary ones the compiler has already put the character itself into
// the document.
TEST(UnitRef, RefusalsInJsonDocuments) {
  const std::pair<std::string, std::string_view> cases[] = {
      {R"("")", kEmpty},
      {R"(" ")", kEmpty},
      {R"("\t\n \r")", kEmpty},
      {"\"\u00a0\u00a0\"", kEmpty},
      {"\"\u3000\u2028\u0085\"", kEmpty},
      {R"(42)", kNoMatch},
      {R"(true)", kNoMatch},
      {R"(null)", kNoMatch},
      {R"({})", kNoMatch},
      {R"([])", kNoMatch},
      {R"({"kind":"File","path":"a"})", kNoMatch},
      {R"({"kind":6,"path":"a"})", kNoMatch},
      {R"({"kind":-1,"path":"a"})", kNoMatch},
      {R"({"kind":"section","file":"a"})", kNoMatch},
      {R"({"kind":"symbol","path":"a"})", kNoMatch},
      {R"({"kind":"file","path":"a","note":"x"})", kNoMatch},
      {R"({"kind":"file","path":"a","path":"b"})", kNoMatch},
      {R"({"kind":"file"})", kNoMatch},
      {R"({"kind":"file","kind":"file","path":"a"})", kNoMatch},
      {R"({"kind":"file","path":"a","planned":null})", kNoMatch},
      {R"({"kind":"file","path":"a","planned":"true"})", kNoMatch},
      {R"({"kind":"file","path":7})", kNoMatch},
      // A blank path inside a wrapper is just a form that failed.
      {R"({"unit":""})", kNoMatch},
      {R"({"unit":"a","unit":"b"})", kNoMatch},
      {R"({"unit":null})", kNoMatch},
      {R"(["file"])", kNoMatch},
      {R"(["src/lib.rs"])", kNoMatch},
      {R"(["file","a",true,1])", kNoMatch},
      {R"([["file","a"]])", kNoMatch},
  };
  // The table compares the message without its position. The check after the loop uses the whole
  // text, so it pins the position too: `{"unit":` is eight characters long and the error is
  // reported at column 8.
  for (const auto& [document, message] : cases)
    EXPECT_EQ(without_position(json_outcome<UnitRef>(document)), message) << document;
  // The document reader's own errors pass through unchanged.
  EXPECT_EQ(json_outcome<UnitRef>(R"({"unit":)"), "EOF while parsing a value at line 1 column 8");
}

// The YAML side takes the same forms, but scalars are typed first: quoted '2024' is text and so a
// path, while plain 2024 is a number and fits no form.
TEST(UnitRef, FrontmatterValues) {
  // Positions count the fields without `kind`, so for a file 0 is the path and 1 is `planned`;
  // position 2 is refused further down. In a wrapper 0 stands for `unit`, and an unknown number
  // such as 5 is skipped like any foreign key.
  const Accepted accepted[] = {
      {"'2024'", UnitRef::of_file("2024")},
      {"\"  src/a.rs \"", UnitRef::of_file("  src/a.rs ")},
      {"{kind: file, path: a, planned: false}", UnitRef::of_file("a")},
      {"[section, f.md, a, true]", UnitRef::of_section("f.md", "a", true)},
      // Whole-number keys name members by position, in both map forms.
      {"{kind: file, 0: a, 1: true}", UnitRef::of_file("a", true)},
      {"{0: src/a.rs}", UnitRef::of_file("src/a.rs")},
      {"{5: x, unit: b}", UnitRef::of_file("b")},
      {"{kind: 3, path: d}", UnitRef::of_directory("d")},
      {"unit:\n  unit:\n    unit: {kind: crate, id: c}\n  note: n", UnitRef::of_crate("c")},
  };
  // The text is parsed to a YAML value first and only then read as a unit, so a failure here
  // concerns the unit forms and not the YAML syntax.
  for (const Accepted& c : accepted) {
    auto unit = read_yaml_value<UnitRef>(yaml(c.document));
    ASSERT_TRUE(unit) << c.document << ": " << unit.error();
    EXPECT_EQ(*unit, c.unit) << c.document;
  }

  // This message differs from kNoMatch, which lets the rows below show that a tag on the value, on
  // a key, on a wrapped value or on an array element is reported as such and not as a form that
  // failed.
  constexpr std::string_view kTagged =
      "untagged and internally tagged enums do not support enum input";
  // A null or quoted `planned` is refused rather than read as false or true, and a boolean key is
  // refused even in a wrapper, where text and number keys that are unknown would be ignored.
  const std::pair<std::string_view, std::string_view> refused[] = {
      // Core-schema scalars that are no text are no path.
      {"2024", kNoMatch},
      {"true", kNoMatch},
      {"~", kNoMatch},
      {"''", kEmpty},
      {"\"\\t \\u00a0\"", kEmpty},
      {"{kind: File, path: a}", kNoMatch},
      {"{kind: file, path: a, planned: ~}", kNoMatch},
      {"{kind: file, path: a, planned: 'true'}", kNoMatch},
      {"{kind: file, 2: a}", kNoMatch},
      {"{true: x, unit: b}", kNoMatch},
      {"{unit: '  '}", kNoMatch},
      // A YAML tag anywhere is refused before any form is tried.
      {"!file src/a.rs", kTagged},
      {"{unit: !x a}", kTagged},
      {"{!k kind: file, path: a}", kTagged},
      {"[file, !p a]", kTagged},
  };
  for (const auto& [document, message] : refused)
    EXPECT_EQ(yaml_outcome<UnitRef>(yaml(document)), message) << document;

  // As the elements of a list of units (`establishes`).
  EXPECT_EQ(yaml_outcome<std::vector<UnitRef>>(yaml("[src/a.rs, '  ']")), kEmpty);
  // Being in a list changes nothing about the wrapper rule: the blank path is one more failed
  // form, so the general message comes out and not the one for an empty path.
  EXPECT_EQ(yaml_outcome<std::vector<UnitRef>>(yaml("[{unit: '  '}]")), kNoMatch);
  // Elements are read independently, so one list may mix bare strings with tagged maps, and the
  // order of the list is kept.
  auto units = read_yaml_value<std::vector<UnitRef>>(yaml("- a\n- {kind: crate, id: c}\n"));
  ASSERT_TRUE(units) << units.error();
  EXPECT_EQ(*units, (std::vector<UnitRef>{UnitRef::of_file("a"), UnitRef::of_crate("c")}));
}

// Keys come out in alphabetical order, and `planned` is written only when it is true. Changing
// either would alter the text of units that are already written.
TEST(UnitRef, WrittenFormIsCanonical) {
  const std::pair<UnitRef, std::string_view> cases[] = {
      {UnitRef::of_file("src/lib.rs"), R"({"kind":"file","path":"src/lib.rs"})"},
      {UnitRef::of_section("docs/guide.md", "setup", true),
       R"({"anchor":"setup","file":"docs/guide.md","kind":"section","planned":true})"},
      {UnitRef::of_symbol("a::b"), R"({"id":"a::b","kind":"symbol"})"},
      {UnitRef::of_directory("src/", true), R"({"kind":"directory","path":"src/","planned":true})"},
      {UnitRef::of_crate("core"), R"({"id":"core","kind":"crate"})"},
      {UnitRef::of_module("m"), R"({"id":"m","kind":"module"})"},
  };
  for (const auto& [unit, written] : cases) {
    EXPECT_EQ(*render_compact_json(serialize_unit_ref(unit)), written);
    // Reading goes through the pretty rendering while the text check above uses the compact one,
    // so the trip back is shown not to depend on layout.
    auto back = read_json_text<UnitRef>(*render_pretty_json(serialize_unit_ref(unit)));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, unit) << written;
  }
  // Texts that need escaping survive the trip.
  UnitRef odd = UnitRef::of_section(" a\"b\\c\n", "\u00e9\u0301\t", true);
  // The file part holds a leading space, a quote, a backslash and a newline, and the anchor a
  // combining mark and a tab; they must come back unchanged, neither trimmed nor normalized.
  auto back = read_json_text<UnitRef>(*render_pretty_json(serialize_unit_ref(odd)));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, odd);
}

// Paths are compared as text, with no normalization: "src/a.rs" and "./src/a.rs" are different
// units. The kind counts even when the text is the same, and so does `planned`.
TEST(UnitRef, EqualityComparesKindTextsAndPlanned) {
  EXPECT_EQ(UnitRef::of_file("src/a.rs"), UnitRef::of_file("src/a.rs"));
  EXPECT_NE(UnitRef::of_file("src/a.rs"), UnitRef::of_file("./src/a.rs"));
  EXPECT_NE(UnitRef::of_file("src"), UnitRef::of_directory("src"));
  EXPECT_NE(UnitRef::of_file("a"), UnitRef::of_file("a", true));
  EXPECT_NE(UnitRef::of_section("f", "a"), UnitRef::of_section("f", "b"));
  EXPECT_NE(UnitRef::of_crate("x"), UnitRef::of_module("x"));
  // The result is true for equal units, so this is an equality test and not a three-way
  // comparison, where equal would be zero.
  EXPECT_TRUE(compare_unit_refs(UnitRef::of_symbol("s"), UnitRef::of_symbol("s")));
  UnitRef copy = UnitRef::of_section("f", "a", true);
  // A copy must own its texts: writing to the anchor of one may not show through in the other.
  UnitRef original = copy;
  copy.anchor = "b";
  EXPECT_EQ(original.anchor, "a");
}

// Two texts are pinned with different reach. The kind-tagged JSON tells a planned unit from an
// unplanned one; format_unit_ref leaves `planned` out, so both share one key.
TEST(UnitRef, IdentityTextAndTextKey) {
  UnitRef section = UnitRef::of_section("docs/guide.md", "setup", true);
  UnitRef unplanned = UnitRef::of_section("docs/guide.md", "setup");
  // Production order, not key order.
  EXPECT_EQ(serialize_unit_ref_kind_tagged(section),
            R"({"kind":"section","file":"docs/guide.md","anchor":"setup","planned":true})");
  EXPECT_EQ(serialize_unit_ref_kind_tagged(unplanned),
            R"({"kind":"section","file":"docs/guide.md","anchor":"setup"})");
  EXPECT_EQ(format_unit_ref(section), "section:docs/guide.md#setup");
  EXPECT_EQ(format_unit_ref(section), format_unit_ref(unplanned));
  EXPECT_EQ(serialize_unit_ref_kind_tagged(UnitRef::of_file("a\"b\\\n\x01\u00e9")),
            "{\"kind\":\"file\",\"path\":\"a\\\"b\\\\\\n\\u0001\u00e9\"}");

  // A '#' inside a path is not escaped. "section:a#b.md#x" has two of them, so a key cannot be
  // split at its first '#' to get the file back.
  const std::pair<UnitRef, std::string_view> keys[] = {
      {UnitRef::of_file("src/a#b.rs"), "file:src/a#b.rs"},
      {UnitRef::of_section("a#b.md", "x"), "section:a#b.md#x"},
      {UnitRef::of_symbol("s"), "symbol:s"},
      {UnitRef::of_directory("d/"), "directory:d/"},
      {UnitRef::of_crate("c"), "crate:c"},
      {UnitRef::of_module("m"), "module:m"},
  };
  for (const auto& [unit, key] : keys) EXPECT_EQ(format_unit_ref(unit), key);
}

TEST(UnitRef, DiagnosticText) {
  EXPECT_EQ(describe_unit_ref(UnitRef::of_file("src/lib.rs")),
            R"(File { path: "src/lib.rs", planned: false })");
  EXPECT_EQ(describe_unit_ref(UnitRef::of_section("a\"b", "c\\d", true)),
            R"(Section { file: "a\"b", anchor: "c\\d", planned: true })");
  EXPECT_EQ(describe_unit_ref(UnitRef::of_module("m")), R"(Module { id: "m", planned: false })");
  // Control characters and combining marks are escaped; other text is kept.
  EXPECT_EQ(describe_unit_ref(UnitRef::of_symbol("t\tr\rn\n\x01"
                                                 "e\u0301\u00e9")),
            R"(Symbol { id: "t\tr\rn\n\u{1}e\u{301})"
            "\u00e9"
            R"(", planned: false })");
  // The explicit length of 3 keeps the NUL inside the string; built from the literal alone it
  // would end after "a". In the expected text the NUL is \0, unlike the brace form of other
  // control characters.
  std::string nul("a\0b", 3);
  EXPECT_EQ(describe_unit_ref(UnitRef::of_crate(nul)), R"(Crate { id: "a\0b", planned: false })");
}

}  // namespace
}  // namespace brackwell
