/*
 * Checks the path from YAML text to typed data in three stages: text into a tree of values, text
 * into a flat document of indexed nodes, and either form into a struct through a record
 * description. Most tests go through two helpers, one that expects success and returns the value,
 * and one that returns the refusal message or "accepted". Messages are mostly compared in full,
 * positions included, so a change of wording or of a mark shows up here. The typed tests at the
 * end reuse the loader, and their expected outcomes depend on how it resolves plain scalars and
 * tags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

#include <fmt/format.h>

#include "core/support/record_reader.h"
#include "core/support/yaml_loader.h"
#include "tests/support/example_records.h"
#include "tests/support/loaded_values.h"
#include "tests/support/read_outcome.h"

namespace brackwell {
namespace {

using testing::value_difference;

// Uses EXPECT rather than ASSERT because a fatal assertion needs a void function. After a refusal
// the test is marked as failed and goes on with whatever v holds.
Value load(std::string_view text) {
  Value v;
  ReadStatus s = load_yaml(text, v);
  EXPECT_TRUE(s) << text << ": " << s.message();
  return v;
}

// Gives one string for both outcomes, so a table can mix accepted and refused texts. The calls in
// these tests run under the default limits.
std::string refusal(std::string_view text, const YamlLimits& limits = {}) {
  Value v;
  ReadStatus s = load_yaml(text, v, limits);
  return s.ok() ? "accepted" : s.message();
}

// Returns a reference into the map. When the map is a temporary from load(), the reference is good
// only until the end of the full expression, so callers copy the value or read a member at once.
const Value& value_of(const Value& map) {
  return map.entries.at(0).value;
}

TEST(YamlLoader, PlainScalarsResolveByTheCoreSchema) {
  struct Case {
    std::string scalar;
    ValueKind kind;
  };
  // Null and boolean words count in lower, capitalised or upper case, so "nULL" and "tRUE" are
  // strings. A leading zero does not mean octal: 012 is 12, while 0o17 is 15. Whole numbers go up
  // to 18446744073709551615, the largest 64-bit unsigned value; one more becomes a float, as does
  // one below the smallest signed value.
  const Case cases[] = {
      {"", ValueKind::Null},
      {"~", ValueKind::Null},
      {"null", ValueKind::Null},
      {"Null", ValueKind::Null},
      {"NULL", ValueKind::Null},
      {"nULL", ValueKind::String},
      {"true", ValueKind::Bool},
      {"True", ValueKind::Bool},
      {"FALSE", ValueKind::Bool},
      {"tRUE", ValueKind::String},
      {"yes", ValueKind::String},
      {"on", ValueKind::String},
      {"n", ValueKind::String},
      {"12", ValueKind::Int},
      {"+12", ValueKind::Int},
      {"-12", ValueKind::Int},
      {"012", ValueKind::Int},
      {"0o17", ValueKind::Int},
      {"0x1F", ValueKind::Int},
      {"0x", ValueKind::String},
      {"1_000", ValueKind::String},
      {"18446744073709551615", ValueKind::UInt},
      {"18446744073709551616", ValueKind::Float},
      {"-9223372036854775809", ValueKind::Float},
      {"1.5", ValueKind::Float},
      {".5", ValueKind::Float},
      {"5.", ValueKind::Float},
      {"1e3", ValueKind::Float},
      {"-1.5E-2", ValueKind::Float},
      {".inf", ValueKind::Float},
      {"-.Inf", ValueKind::Float},
      {".NaN", ValueKind::Float},
      {"1e", ValueKind::String},
      {"2024-05-01", ValueKind::String},
      {"12:30", ValueKind::String},
      {"0b101", ValueKind::String},
      // Words that start like a null, a boolean or a number and are none.
      {"~x", ValueKind::String},
      {"nulls", ValueKind::String},
      {"falsey", ValueKind::String},
      {"t", ValueKind::String},
      {"+.inf", ValueKind::Float},
      {"-.nan", ValueKind::String},
      {".Nan", ValueKind::String},
      {".", ValueKind::String},
  };
  for (const Case& c : cases) {
    // The empty scalar leaves the text as "a: ", a key with no value, which loads as null.
    Value v = value_of(load("a: " + c.scalar));
    EXPECT_EQ(v.kind, c.kind) << c.scalar;
    EXPECT_FALSE(v.tag) << c.scalar;
  }
  EXPECT_EQ(value_of(load("a: 0o17")).integer, 15);
  EXPECT_EQ(value_of(load("a: 0x1F")).integer, 31);
  EXPECT_EQ(value_of(load("a: 012")).integer, 12);
  EXPECT_EQ(value_of(load("a: -12")).integer, -12);
  EXPECT_EQ(value_of(load("a: 5.")).number, 5.0);
  EXPECT_EQ(value_of(load("a: -.inf")).number, -INFINITY);
  // NaN compares unequal even to itself, so an equality check could not pass.
  EXPECT_TRUE(std::isnan(value_of(load("a: .nan")).number));
  EXPECT_EQ(value_of(load("a: 18446744073709551615")).unsigned_integer, UINT64_MAX);
}

TEST(YamlLoader, QuotedAndBlockScalarsAreStrings) {
  // Written plain, the contents 12, true and null would become an integer, a boolean and a null.
  // The quotes or the block form switch that resolution off.
  for (std::string_view text :
       {"a: '12'", "a: \"true\"", "a: \"\"", "a: ''", "a: |\n  12\n", "a: >\n  null\n"})
    EXPECT_EQ(value_of(load(text)).kind, ValueKind::String) << text;
  // The literal block loses its indentation but keeps its line breaks, including the last one.
  EXPECT_EQ(value_of(load("a: |\n  x\n  y\n")).text, "x\ny\n");
}

TEST(YamlLoader, CoreTagsResolveOtherTagsStay) {
  struct Case {
    std::string text;
    ValueKind kind;
    // The tag left on the loaded value. Core tags are used up in choosing the kind and leave none,
    // which the typed reads rely on.
    std::optional<std::string> tag;
  };
  // Under a custom tag the content still resolves as if untagged, so "!custom 12" is an integer
  // and its quoted form a string. A lone "!" forces a string and leaves no tag. The verbatim tag
  // and the %TAG handle spell the same tag and give the same text, while !!binary is kept in its
  // short form.
  const Case cases[] = {
      {"a: !!str 12", ValueKind::String, std::nullopt},
      {"a: !!str", ValueKind::String, std::nullopt},
      {"a: !!int '12'", ValueKind::Int, std::nullopt},
      {"a: !!float 1", ValueKind::Float, std::nullopt},
      {"a: !!bool True", ValueKind::Bool, std::nullopt},
      {"a: !!null ''", ValueKind::Null, std::nullopt},
      {"a: ! 12", ValueKind::String, std::nullopt},
      {"a: !!seq [1]", ValueKind::Sequence, std::nullopt},
      {"a: !!map {b: 1}", ValueKind::Mapping, std::nullopt},
      {"a: !custom 12", ValueKind::Int, "!custom"},
      {"a: !custom '12'", ValueKind::String, "!custom"},
      {"a: !invariant", ValueKind::Null, "!invariant"},
      {"a: !c [1]", ValueKind::Sequence, "!c"},
      {"a: !!binary aGk=", ValueKind::String, "!!binary"},
      {"a: !<tag:example.com,2000:x> v", ValueKind::String, "!<tag:example.com,2000:x>"},
      {"%TAG !e! tag:example.com,2000:\n---\na: !e!x v", ValueKind::String,
       "!<tag:example.com,2000:x>"},
  };
  for (const Case& c : cases) {
    Value v = value_of(load(c.text));
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(v.tag, c.tag) << c.text;
  }
  // Column 4 is where the tag starts, not the scalar after it, because the node begins with its
  // tag.
  EXPECT_EQ(refusal("a: !!int x"), "invalid value string \"x\" for tag !!int at line 1 column 4");
  EXPECT_EQ(refusal("a: !!bool yes"),
            "invalid value string \"yes\" for tag !!bool at line 1 column 4");
  EXPECT_EQ(refusal("a: !!seq x"), "tag !!seq does not apply to a scalar at line 1 column 4");
  EXPECT_EQ(refusal("a: !!map [1]"), "tag !!map does not apply to a sequence at line 1 column 4");
}

TEST(YamlLoader, DuplicateKeysAreRefusedAtLoad) {
  // The position is that of the second key, the one that repeats.
  EXPECT_EQ(refusal("a: 1\nb: 2\na: 3"), "duplicate entry with key \"a\" at line 3 column 1");
  // Keys are compared after resolution: 1 and 01 are both the integer 1, though their texts
  // differ.
  EXPECT_EQ(refusal("1: x\n01: y"), "duplicate entry with key 1 at line 2 column 1");
  // Collections can be keys too and are compared by content. The message then leaves out the key,
  // and column 13 is the second opening bracket.
  EXPECT_EQ(refusal("{[1, 2]: a, [1, 2]: b}"), "duplicate entry in YAML map at line 1 column 13");
  EXPECT_EQ(refusal("a: {b: 1, b: 2}"), "duplicate entry with key \"b\" at line 1 column 11");
  EXPECT_EQ(refusal("~: 1\nnull: 2"), "duplicate entry with key null at line 2 column 1");
  // Keys of other kinds or with other tags are other keys.
  EXPECT_EQ(refusal("1: x\n'1': y\n!t 1: z"), "accepted");
  // Keys must be unique within one mapping, not across the document.
  EXPECT_EQ(refusal("a: {b: 1}\nc: {b: 1}"), "accepted");
  // Entries keep the order of the text. They are not sorted by key.
  Value v = load("z: 1\na: 2\nm: 3");
  ASSERT_EQ(v.entries.size(), 3u);
  EXPECT_EQ(v.entries[0].key.text, "z");
  EXPECT_EQ(v.entries[2].key.text, "m");
}

// Small mappings are searched key by key, large ones through a set of
// fingerprints: both must call the same keys equal.
TEST(YamlLoader, DuplicateKeysAreTheSameInSmallAndLargeMappings) {
  std::string filler;
  for (int i = 0; i < 20; ++i) filler += "k" + std::to_string(i) + ": 0\n";
  struct Case {
    std::string keys;
    std::string small;  // the refusal, or "accepted"
    std::string large;
  };
  // The message shows the second key as resolved, so 0x10 followed by 16 reports 16, and 0.0
  // followed by -0.0 reports -0.0. NaN counts as equal to NaN here, unlike in float comparison.
  // The tag is part of the key, and so is the kind: 1, '1' and 1.0 can stand side by side.
  const Case cases[] = {
      {"a: 1\na: 2", "duplicate entry with key \"a\" at line 2 column 1",
       "duplicate entry with key \"a\" at line 22 column 1"},
      {"0x10: a\n16: b", "duplicate entry with key 16 at line 2 column 1",
       "duplicate entry with key 16 at line 22 column 1"},
      {"0.0: a\n-0.0: b", "duplicate entry with key -0.0 at line 2 column 1",
       "duplicate entry with key -0.0 at line 22 column 1"},
      {".nan: a\n.NaN: b", "duplicate entry with key NaN at line 2 column 1",
       "duplicate entry with key NaN at line 22 column 1"},
      {"true: a\nTrue: b", "duplicate entry with key true at line 2 column 1",
       "duplicate entry with key true at line 22 column 1"},
      {"!t x: a\n!t x: b", "duplicate entry with key \"x\" at line 2 column 1",
       "duplicate entry with key \"x\" at line 22 column 1"},
      {"!t x: a\n!u x: b\nx: c", "accepted", "accepted"},
      {"1: a\n'1': b\n1.0: c\n~: d\n'': e", "accepted", "accepted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.keys), c.small) << c.keys;
    EXPECT_EQ(refusal(filler + c.keys), c.large) << c.keys;
  }
}

TEST(YamlLoader, OneDocumentOnly) {
  // An empty stream is not an error but loads as null, just like one holding only a comment.
  EXPECT_EQ(load("").kind, ValueKind::Null);
  EXPECT_EQ(load("# only a comment\n").kind, ValueKind::Null);
  EXPECT_EQ(load("--- x\n...\n").text, "x");
  EXPECT_EQ(refusal("a: 1\n---\nb: 2"),
            "deserializing from YAML containing more than one document is not supported");
  // Two documents are refused even when both are empty, so it is the markers that count and not
  // the content.
  EXPECT_EQ(refusal("---\n---\n"),
            "deserializing from YAML containing more than one document is not supported");
}

TEST(YamlLoader, AliasesExpandWithinLimits) {
  Value v = load("a: &x [1, {k: v}]\nb: *x\nc: &s text\nd: *s");
  ASSERT_EQ(v.entries.size(), 4u);
  EXPECT_EQ(v.entries[1].value.items.size(), 2u);
  EXPECT_EQ(v.entries[1].value.items[1].entries[0].value.text, "v");
  EXPECT_EQ(v.entries[3].value.text, "text");
  // A later anchor of the same name wins for later aliases.
  EXPECT_EQ(load("a: &x 1\nb: &x 2\nc: *x").entries[2].value.integer, 2);

  // The alias sits inside the node that its own anchor names, so expanding it would never end.
  EXPECT_EQ(refusal("&a [*a]"), "recursive alias *a at line 1 column 5");
  EXPECT_EQ(refusal("a: &a {b: *a}"), "recursive alias *a at line 1 column 11");
  EXPECT_EQ(refusal("a: *nope"), "undefined alias *nope at line 1 column 4");
  // An alias bomb stops at the copy budget instead of exhausting memory.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level holds ten aliases of the level before, so full expansion of the last line would
  // give ten to the tenth power scalars from a few hundred bytes.
  for (int i = 1; i < 10; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) bomb += (j ? ", *a" : "*a") + std::to_string(i - 1);
    bomb += "]\n";
  }
  EXPECT_EQ(refusal(bomb), "repetition limit exceeded at line 5 column 45");
}

TEST(YamlLoader, NestingIsLimited) {
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(refusal(ok), "accepted");
  std::string deep = std::string(128, '[') + std::string(128, ']');
  // The position is that of the 128th bracket, the first one too deep.
  EXPECT_EQ(refusal(deep), "recursion limit exceeded at line 1 column 128");
  // Depth through an alias counts where the copy lands.
  std::string anchored = "a: &d " + std::string(100, '[') + std::string(100, ']') +
                         "\nb: " + std::string(30, '[') + "*d" + std::string(30, ']');
  EXPECT_EQ(refusal(anchored), "recursion limit exceeded at line 2 column 34");
  // A hostile nesting far past the limit is an ordinary error.
  std::string hostile(200000, '[');
  // The brackets are never closed either, but the depth limit is reported first, at the same
  // column as in the short case.
  EXPECT_EQ(refusal(hostile), "recursion limit exceeded at line 1 column 128");
}

TEST(YamlLoader, SyntaxAndEncodingErrorsAreOrdinaryErrors) {
  EXPECT_EQ(refusal("a: b: c"),
            "mapping values are not allowed in this context at line 1 column 5");
  // The first position is where the text ran out, counted as a new line although there is no line
  // break. The second is where the open sequence began.
  EXPECT_EQ(refusal("a: [1, 2"),
            "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at "
            "line 1 column 4");
  // Encoding errors give a byte offset counted from zero, unlike lines and columns, which start at
  // one.
  EXPECT_EQ(refusal("a: \xff"), "invalid leading UTF-8 octet at byte offset 3");
  // The explicit length keeps the NUL byte in the string; without it the text would end before
  // that byte. This check and the next ask just for a refusal and leave the wording open.
  EXPECT_NE(refusal(std::string("a: \0", 4)), "accepted");
  EXPECT_NE(refusal("\t- x"), "accepted");
}

TEST(YamlLoader, MarksOfNodes) {
  Value v = load("a: 1\nbb: [x, yy]\n");
  EXPECT_EQ(v.entries[0].key.start, (Mark{1, 1}));
  EXPECT_EQ(v.entries[0].value.start, (Mark{1, 4}));
  EXPECT_EQ(v.entries[1].value.start, (Mark{2, 5}));
  EXPECT_EQ(v.entries[1].value.items[1].start, (Mark{2, 9}));
  // An end mark names the last character, not the one after it: yy covers columns 9 and 10, and
  // the sequence ends on its bracket at column 11.
  EXPECT_EQ(v.entries[1].value.items[1].end, (Mark{2, 10}));
  EXPECT_EQ(v.entries[1].value.end, (Mark{2, 11}));
}

// An alias is its anchor's node again in the flat document; the loaded value
// holds a copy of it, marks included.
TEST(YamlDocument, AnAliasIsItsAnchorsNode) {
  const std::string text = "a: &x {b: [1, !t two]}\nc: *x\nd: [*x]\n";
  YamlDocument document;
  ASSERT_TRUE(load_yaml_document(text, document));
  const YamlDocument::Node& root = document.node(document.root);
  std::span<const YamlDocument::Index> entries = document.children_of(root);
  // A mapping's children alternate between key and value, so three entries give six. The values of
  // a, c and d are at 1, 3 and 5.
  ASSERT_EQ(entries.size(), 6u);
  // Equal indexes mean one shared node, not two nodes with equal content.
  EXPECT_EQ(entries[1], entries[3]);
  EXPECT_EQ(document.children_of(document.node(entries[5]))[0], entries[1]);

  Value v = load(text);
  EXPECT_EQ(value_difference(v.entries[0].value, v.entries[1].value), "");
  EXPECT_EQ(value_difference(v.entries[0].value, v.entries[2].value.items.at(0)), "");
  EXPECT_EQ(v.entries[1].value.start, (Mark{1, 4}));
  EXPECT_EQ(*v.entries[1].value.entries[0].value.items[1].tag, "!t");
}

// One document loaded again and again, as the compiler loads every spec's
// block into its thread's document: each load gives what a fresh document
// gives, whatever the loads before it held or where they failed.
TEST(YamlDocument, AReusedDocumentHoldsOnlyItsLastLoad) {
  std::string wide = "{";
  // Doubled braces come out of the formatter as single ones, so i = 3 gives "k3: &a3 [v3, {n: 3}],
  // ". The last entry then refers back to a3.
  for (int i = 0; i < 40; ++i) wide += fmt::format("k{0}: &a{0} [v{0}, {{n: {0}}}], ", i);
  wide += "last: *a3}";
  // The order matters: the widest text comes first so that leftovers would show in the small ones
  // after it, and each failing text is followed by one that loads. The failures come at different
  // stages: unfinished syntax, an undefined alias after a stored anchor, and a repeated key.
  const std::string texts[] = {
      wide,
      "a: 1\n",
      "x: [1, 2\n",
      "- !custom {b: c}\n- 'q'\n- 18446744073709551615\n",
      "k: &k [a]\nl: *nope\n",
      "",
      "k: &k [a]\nl: *k\n",
      "a: {b: {c: {d: e}}}\n",
      "a: 1\na: 2\n",
      "z\n",
  };
  YamlDocument reused;
  for (const std::string& text : texts) {
    YamlDocument fresh;
    ReadStatus again = load_yaml_document(text, reused);
    ReadStatus first = load_yaml_document(text, fresh);
    ASSERT_EQ(again.ok(), first.ok()) << text;
    // After a refusal just the messages are compared. What either document then holds is left
    // open.
    if (!again) {
      EXPECT_EQ(again.message(), first.message()) << text;
      continue;
    }
    EXPECT_EQ(
        value_difference(yaml_node_value(reused, reused.root), yaml_node_value(fresh, fresh.root)),
        "")
        << text;
    // The value comparison walks from the root and would miss stale nodes or text that nothing
    // refers to. Comparing the stored sizes and texts catches those.
    EXPECT_EQ(reused.nodes.size(), fresh.nodes.size()) << text;
    EXPECT_EQ(reused.texts, fresh.texts) << text;
  }
}

// ---- Typed reads over loaded YAML ------------------------------------------

enum class Status { Draft, Approved, Superseded, Retired };

// Which fields may be absent is decided by the record description below, not by the member types:
// both authors and title have an empty default, but only title is required.
struct Front {
  std::string id;
  std::string title;
  Status status = Status::Draft;
  std::string created;
  std::vector<std::string> authors;
  std::optional<std::string> owner;
  std::vector<std::string> depends_on;
  std::vector<example::UnitRef> establishes;
  std::vector<example::TraceDeclaration> traceability;
};

// Both statics are built once, on the first call, and stay alive for the rest of the program, so
// the returned reference can be kept. The enumeration has to come first, because the record is
// built from it.
const Record<Front>& front_record() {
  static const Enumeration<Status> statuses{{"draft", Status::Draft},
                                            {"approved", Status::Approved},
                                            {"superseded", Status::Superseded},
                                            {"retired", Status::Retired}};
  static const Record<Front> record =
      Record<Front>("Frontmatter")
          .required("id", &Front::id)
          .required("title", &Front::title)
          .required("status", &Front::status, statuses)
          .required("created", &Front::created)
          .defaulted("authors", &Front::authors)
          .optional("owner", &Front::owner)
          .defaulted("depends_on", &Front::depends_on)
          .defaulted("establishes", &Front::establishes, list_of(example::read_unit_ref))
          .defaulted("traceability", &Front::traceability, list_of(example::read_trace_declaration))
          .ignore_unknown_keys();
  return record;
}

// "ok" or the message of reading the text as Front, from its loaded value
// and from its flat document alike.
std::string front_read(std::string_view text) {
  auto r = testing::read_yaml_text<Front>(text, front_record());
  return r ? "ok" : r.error();
}

std::string front(std::string_view extra) {
  std::string text = "id: 049-x\ntitle: T\nstatus: draft\ncreated: 2024-05-01\n";
  text += extra;
  return front_read(text);
}

TEST(YamlTypedRead, FrontmatterEdgeCases) {
  struct Case {
    std::string extra;
    // "ok" or the message. The prefix "load: " marks a text that the YAML loader itself refused,
    // before any field was read.
    std::string outcome;
  };
  // Unknown keys are skipped, but a key that is not a string is still refused, as with "1: x". In
  // a test target the integer key 0 stands for selector, so giving both is a duplicate and 1 is
  // out of range. Quoting decides too: '2024' is a path, while plain 2024 is an integer that fits
  // no form of unit. A core tag such as !!bool passes because none is left after loading, while
  // !file is refused. A null list item reads as a mapping without entries, hence the missing id.
  const Case cases[] = {
      {"", "ok"},
      {"owner:\ndepends_on:\nExtra: {any: [thing]}\n", "ok"},
      {"establishes: [src/a.rs, '2024', {kind: file, path: ''}, {unit: {kind: crate, id: c}}]\n",
       "ok"},
      {"traceability:\n  - {id: t, obligation: o, target: {kind: test, 0: x}}\n", "ok"},
      {"traceability:\n  - id: t\n    obligation: o\n    target: [interface, producer, s]\n", "ok"},
      {"status: Draft\n", "load: duplicate entry with key \"status\" at line 5 column 1"},
      {"authors: [ann, 7]\n", "invalid type: integer `7`, expected a string"},
      {"depends_on: 049-compile-one-spec\n",
       "invalid type: string \"049-compile-one-spec\", expected a sequence"},
      {"1: x\n", "invalid type: integer `1`, expected field identifier"},
      {"owner: 12\n", "invalid type: integer `12`, expected a string"},
      {"establishes: [2024]\n", "data did not match any variant of untagged enum Repr"},
      {"establishes: [' ']\n", "unit path must not be empty"},
      {"establishes: [!file src/a.rs]\n",
       "untagged and internally tagged enums do not support enum input"},
      {"establishes: [{kind: file, path: a, planned: !!bool true}]\n", "ok"},
      {"traceability:\n  - {id: t, obligation: o, target: !unit {spec: s}}\n",
       "invalid type: enum, expected internally tagged enum TraceTarget"},
      {"traceability:\n  - {id: t, obligation: o, target: {kind: unit, spec: s, unit: !x a}}\n",
       "untagged and internally tagged enums do not support enum input"},
      {"traceability:\n  - {id: t, obligation: o, target: {kind: test, 1: x}}\n",
       "invalid value: integer `1`, expected field index 0 <= i < 1"},
      {"traceability:\n  - {id: t, obligation: o, target: {kind: test, selector: a, 0: b}}\n",
       "duplicate field `selector`"},
      {"traceability:\n  - [t, o]\n", "invalid type: sequence, expected struct TraceDeclaration"},
      {"traceability:\n  -\n", "missing field `id`"},
  };
  for (const Case& c : cases) EXPECT_EQ(front(c.extra), c.outcome) << c.extra;

  // Unlike front(), this adds no fields, so required ones can be left out, set to null or given a
  // wrong value.
  auto whole = [](std::string_view text) { return front_read(text); };
  // Variant names are case-sensitive. Through front() this same line failed earlier, as a
  // duplicate key.
  EXPECT_EQ(
      whole("id: a\ntitle: T\nstatus: Draft\ncreated: x\n"),
      "unknown variant `Draft`, expected one of `draft`, `approved`, `superseded`, `retired`");
  EXPECT_EQ(whole("id: a\ntitle: T\nstatus:\ncreated: x\n"),
            "invalid type: unit value, expected a Value::Tagged enum");
  // A tag can name the variant by itself, with no content after it.
  EXPECT_EQ(whole("id: a\ntitle: T\nstatus: !approved\ncreated: x\n"), "ok");
  // A bare year resolves to an integer and is not turned back into text, whereas a full date such
  // as 2024-05-01 loads as a string.
  EXPECT_EQ(whole("id: a\ntitle: T\nstatus: draft\ncreated: 2024\n"),
            "invalid type: integer `2024`, expected a string");
  EXPECT_EQ(whole("id: a\ntitle:\nstatus: draft\ncreated: x\n"),
            "invalid type: unit value, expected a string");
  // A wrong status is reported before the missing id: entries come first.
  EXPECT_EQ(whole("status: 5\n"), "invalid type: integer `5`, expected a Value::Tagged enum");
  // "Title" differs in case, so it is skipped as unknown. With id present, title is then the first
  // required field missing.
  EXPECT_EQ(whole("Title: T\nid: a\n"), "missing field `title`");
  // With all required fields missing, the message names the one declared first.
  EXPECT_EQ(whole("{}"), "missing field `id`");
}

}  // namespace
}  // namespace brackwell
