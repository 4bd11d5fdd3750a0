// The typed reader on the example records (tests/support/example_records.h):
// exact messages, their order and, for JSON text, their positions.

#include <gtest/gtest.h>

#include <string>

#include "core/support/json_source.h"
#include "core/support/record_reader.h"
#include "tests/support/example_records.h"

namespace brackwell {
namespace {

// Reduces a read to one string, so that success and refusal fit the same table column. T has to be
// named by the caller, since it appears only in the result type; R is deduced and may be a plain
// function or a record object such as the one in KeysInAnyOrderFindTheirMembers.
template <class T, class R>
std::string json_outcome(std::string_view text, R reader) {
  ReadResult<T> result = read_json_text<T>(text, reader);
  return result ? "ok" : result.error();
}

// An error that surfaces only once the whole document has been read.
std::string at_end(std::string_view message, std::string_view text) {
  // The text must be a single line, because the line number is fixed at 1. The column counts
  // bytes, not characters, which matters for the blank strings outside ASCII in
  // UnitReferenceForms.
  return std::string(message) + " at line 1 column " + std::to_string(text.size());
}

// The outcome is "ok" or a message. Tables named at_the_end hold the message without its position,
// and their loops add it through at_end.
struct Case {
  std::string text;
  std::string outcome;
};

// ---- A record with an enumeration and an unknown-key policy of "ignore" ----

TEST(RecordReader, ViolationReadsItsMembersAndDefaults) {
  auto v = read_json_text<Violation>(
      R"({"detail": {"x": [1, {"y": 2}]}, "code": "V-001", "severity": {"warning": null},
          "message": "m", "path": null})",
      example::read_violation);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->code, "V-001");
  EXPECT_EQ(v->severity, Severity::Warning);
  EXPECT_EQ(v->message, "m");
  // An explicit null leaves the optional path empty, and the owners key that is missing from the
  // text leaves an empty list.
  EXPECT_FALSE(v->path);
  EXPECT_TRUE(v->owners.empty());

  // The array form fills the members by position: code, severity, message, path, owners.
  // Reordering the record's members would therefore change what such an array means.
  v = read_json_text<Violation>(R"(["a", "info", "m", "p/q", ["o1", "o2"]])",
                                example::read_violation);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->path, "p/q");
  EXPECT_EQ(v->owners, (std::vector<std::string>{"o1", "o2"}));

  // A skipped value is checked but its nesting is not counted.
  std::string deep = R"({"code":"a","severity":"error","message":"m","x":)" +
                     std::string(500, '[') + std::string(500, ']') + "}";
  EXPECT_EQ(json_outcome<Violation>(deep, example::read_violation), "ok");
}

TEST(RecordReader, ViolationRefusalsInJsonText) {
  // The first problem met in reading order decides the message, and missing members are looked for
  // only at the closing bracket. So {"severity":"error"} reports `code` at column 20, its last
  // character, while {"code":1} fails at the number itself in column 9. A key seen with null still
  // counts as seen, hence the duplicate `path`. Null is accepted for the optional path but not for
  // the owners list.
  const Case cases[] = {
      {R"({})", "missing field `code` at line 1 column 2"},
      {R"({"severity":"error"})", "missing field `code` at line 1 column 20"},
      {R"({"code":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
      {R"({"code":"a","severity":"Error","message":"m"})",
       "unknown variant `Error`, expected one of `error`, `warning`, `info` at line 1 column 30"},
      {R"({"code":"a","severity":{"warning":true}})",
       "invalid type: boolean `true`, expected unit at line 1 column 38"},
      {R"({"code":"a","severity":{}})", "expected value at line 1 column 25"},
      {R"({"code":"a","severity":{"warning":null,"x":null}})",
       "expected value at line 1 column 38"},
      {R"({"code":"a","severity":null})", "expected value at line 1 column 24"},
      {R"({"code":"a","severity":5})", "expected value at line 1 column 24"},
      {R"({"code":"a","severity":["error"]})", "expected value at line 1 column 24"},
      {R"({"code":"a","severity":{"bogus":null}})",
       "unknown variant `bogus`, expected one of `error`, `warning`, `info` at line 1 column 31"},
      {R"({"code":"a","severity":{5:null}})", "key must be a string at line 1 column 25"},
      {R"({"code":"a","severity":{"warning" null}})", "expected `:` at line 1 column 35"},
      {R"({"code":"a","severity":{"warning":)", "EOF while parsing a value at line 1 column 34"},
      {R"({"code":"a","severity":{"warning":null)",
       "EOF while parsing an object at line 1 column 38"},
      {R"({"code":"a","severity":{"warning":nul})", "expected ident at line 1 column 38"},
      {R"({"code":"a","path":null,"path":"p"})", "duplicate field `path` at line 1 column 30"},
      {R"({"code":"a","owners":null})",
       "invalid type: null, expected a sequence at line 1 column 25"},
      {R"({"code":"a","owners":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 23"},
      {R"(["a","error"])",
       "invalid length 2, expected struct Violation with 5 elements at line 1 column 13"},
      {R"(["a","error","m",null,[],1])", "trailing characters at line 1 column 26"},
      {R"("x")", "invalid type: string \"x\", expected struct Violation at line 1 column 3"},
      {R"({"code":"a","severity":"error","message":"m","owners":["o"]} x)",
       "trailing characters at line 1 column 62"},
      {R"({"code":"a","severity":"error","message":"m","x":[1,}})",
       "expected value at line 1 column 53"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_outcome<Violation>(c.text, example::read_violation), c.outcome) << c.text;
}

// ---- Tagged unions: the trace target in a registry record ------------------

std::string declaration(std::string_view target, std::string_view after = "") {
  // The fixed text before the target is 36 characters long, so the target starts at column 37. The
  // columns below follow from that: the string "x" fills 37 to 39 and is refused at 39. Changing
  // this prefix shifts all the literal columns in the next test.
  return std::string(R"({"id":"t","obligation":"o","target":)") + std::string(target) +
         std::string(after) + "}";
}

TEST(RecordReader, TraceTargetsInJsonText) {
  auto read = [](std::string_view text) {
    return json_outcome<example::TraceDeclaration>(text, example::read_trace_declaration);
  };
  EXPECT_EQ(read(declaration(R"({"kind":"unit","spec":"s","unit":"src/a.rs"})")), "ok");
  // With the tag written last, the members before it have to be held until the variant is known,
  // so key order makes no difference to the result.
  EXPECT_EQ(read(declaration(R"({"unit":"src/a.rs","spec":"s","kind":"unit"})")), "ok");
  // In the array form the tag comes first and the variant's members follow by position. Optional
  // members at the end, here the unit and the corpus, may be left out.
  EXPECT_EQ(read(declaration(R"(["interface","producer","049"])")), "ok");
  EXPECT_EQ(read(declaration(R"({"kind":"interface","role":"producer","spec":"s"})")), "ok");
  EXPECT_EQ(read(declaration(R"({"kind":"interface","role":{"consumer":null},"spec":"s",)"
                             R"("unit":null,"corpus":null})")),
            "ok");

  // The tag is judged where it stands, before any member.
  EXPECT_EQ(read(declaration(R"({"kind":0})")),
            "invalid type: integer `0`, expected variant identifier at line 1 column 45");
  // The unknown key `bad` comes first but is not what is reported, since members are not judged
  // until the tag has been accepted. The refusal lands on the end of "units" at column 59.
  EXPECT_EQ(read(declaration(R"({"bad":1,"kind":"units"})")),
            "unknown variant `units`, expected one of `unit`, `test`, `invariant`, "
            "`documentation`, `interface` at line 1 column 59");
  EXPECT_EQ(read(declaration(R"({"kind":"unit","kind":"unit"})")),
            "duplicate field `kind` at line 1 column 57");
  // Without a tag there is no variant to check `bogus` against, so the missing tag is what gets
  // reported, at the target's closing brace.
  EXPECT_EQ(read(declaration(R"({"spec":"s","bogus":2})")),
            "missing field `kind` at line 1 column 58");
  EXPECT_EQ(read(declaration(R"("x")")),
            "invalid type: string \"x\", expected internally tagged enum TraceTarget at line 1 "
            "column 39");
  EXPECT_EQ(read(declaration(R"([])")), "missing field `kind` at line 1 column 38");

  // Member errors come from the held entries and are placed where the
  // enclosing record stands once the target is closed.
  std::string last = declaration(R"({"kind":"unit","spec":"s","unit":"a","note":1})");
  EXPECT_EQ(read(last), at_end("unknown field `note`, expected `spec` or `unit`", last));
  std::string middle =
      declaration(R"({"kind":"unit","spec":"s","unit":"a","note":1})", R"(,"withdrawn":true)");
  // The same target gives two positions. It is 46 characters long and closes at column 36 + 46 =
  // 82. With another member after it the error stays at 82; when it is the last member, the
  // record's own brace is taken too and the error moves to 83.
  EXPECT_EQ(read(middle), "unknown field `note`, expected `spec` or `unit` at line 1 column 82");
  // Members read from held entries have some wordings of their own: an empty object for the role
  // is "map with a single key" here, but "expected value" for an enumeration read straight from
  // text. Array lengths leave out the tag, so ["unit","049-x"] has length 1, and the six-element
  // interface array has 5 where 4 fit.
  const Case at_the_end[] = {
      {R"({"kind":"interface","role":"producer","spec":"s","corpus":null,"corpus":"c"})",
       "duplicate field `corpus`"},
      {R"({"kind":"interface"})", "missing field `role`"},
      {R"({"kind":"interface","role":"producer"})", "missing field `spec`"},
      {R"({"kind":"interface","role":"Producer","spec":"s"})",
       "unknown variant `Producer`, expected `producer` or `consumer`"},
      {R"({"kind":"interface","role":5,"spec":"s"})",
       "invalid type: integer `5`, expected string or map"},
      {R"({"kind":"interface","role":{},"spec":"s"})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"interface","role":{"consumer":3},"spec":"s"})",
       "invalid type: integer `3`, expected unit"},
      {R"({"kind":"interface","role":null,"spec":"s"})",
       "invalid type: null, expected string or map"},
      {R"({"kind":"test","selector":7})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":"unit","spec":"s","unit":null})",
       "data did not match any variant of untagged enum Repr"},
      {R"({"kind":"unit","spec":"s","unit":" "})", "unit path must not be empty"},
      {R"(["unit","049-x"])",
       "invalid length 1, expected struct variant TraceTarget::Unit with 2 elements"},
      {R"(["test","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["interface","producer","s",null,null,1])",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"kind":"documentation","selector":"x"})",
       "invalid type: string \"x\", expected internally tagged enum ContentSelector"},
      {R"({"kind":"documentation","selector":{"kind":9}})",
       "invalid value: integer `9`, expected variant index 0 <= i < 9"},
  };
  for (const Case& c : at_the_end) {
    std::string text = declaration(c.text);
    EXPECT_EQ(read(text), at_end(c.outcome, text)) << c.text;
  }
  // A selector inside a held target may name its kind by position.
  EXPECT_EQ(read(declaration(R"({"kind":"documentation","selector":{"kind":4,"path":"a"}})")),
            "ok");
}

TEST(RecordReader, TraceTargetVariantsHoldTheirMembers) {
  // The fourth element is itself an object, so this also takes a unit reference in its wrapper
  // form through a held target. The corpus is left off the end of the array and must come out
  // empty.
  auto d = read_json_text<example::TraceDeclaration>(
      declaration(R"(["interface","consumer","049",{"unit":"src/x.rs"}])", R"(,"withdrawn":true)"),
      example::read_trace_declaration);
  ASSERT_TRUE(d) << d.error();
  EXPECT_TRUE(d->withdrawn);
  // std::get throws if the target holds another variant, so a wrong choice of variant fails the
  // test here instead of passing unnoticed.
  const auto& target = std::get<example::InterfaceTarget>(d->target);
  EXPECT_EQ(target.role, example::InterfaceRole::Consumer);
  EXPECT_EQ(target.spec, "049");
  ASSERT_TRUE(target.unit);
  EXPECT_EQ(target.unit->path, "src/x.rs");
  EXPECT_FALSE(target.corpus);
}

// ---- A tagged union read straight from a request document ------------------

TEST(RecordReader, ContentSelectorsInARequestDocument) {
  auto read = [](std::string_view text) {
    return json_outcome<example::ContentSelector>(text, example::read_content_selector);
  };
  auto selector = read_json_text<example::ContentSelector>(R"({"kind":"file","path":"a"})",
                                                           example::read_content_selector);
  ASSERT_TRUE(selector);
  // The stored kind is the position in the declared list counted from 0: spec, spec-section,
  // obligation, owned-unit, file.
  EXPECT_EQ(selector->kind, 4u);
  const auto& file = std::get<example::PathSelector>(selector->members);
  EXPECT_EQ(file.text, "a");
  EXPECT_FALSE(file.projection);
  // Left out, `required` becomes true, not the false a plain bool would start with.
  EXPECT_TRUE(file.required);

  // These cover a tag after a member, positional members, and the ways to write a projection: null
  // for none, a bare word, or a single key. Under that key both null and an empty object count as
  // no content, which the direct reading of an enumeration does not show.
  for (std::string_view ok :
       {R"({"kind":"file","path":"a","projection":null})",
        R"({"kind":"file","path":"a","projection":{"body":null}})",
        R"({"kind":"file","path":"a","projection":{"body":{}}})", R"({"id":"m","kind":"module"})",
        R"(["file","a"])", R"(["spec","s","full",false])",
        R"({"kind":"owned-unit","spec":"s","unit":"src/lib.rs"})"})
    EXPECT_EQ(read(ok), "ok") << ok;

  // Straight from JSON text the tag must be a word, although the same number is accepted for a
  // selector inside a held target.
  EXPECT_EQ(read(R"({"kind":4,"path":"a"})"),
            "invalid type: integer `4`, expected variant identifier at line 1 column 9");
  EXPECT_EQ(read(R"({"kind":"file","kind":"file"})"), "duplicate field `kind` at line 1 column 21");
  EXPECT_EQ(read(R"(null)"),
            "invalid type: null, expected internally tagged enum ContentSelector at line 1 "
            "column 4");
  EXPECT_EQ(read(R"({"x":1,"kind":"specs"})"),
            "unknown variant `specs`, expected one of `spec`, `spec-section`, `obligation`, "
            "`owned-unit`, `file`, `directory-member`, `symbol`, `module`, `test` at line 1 "
            "column 21");
  // The selector is the whole document here, so an error raised from its held members falls on the
  // last character of the text. Null separates two sorts of member: `projection` accepts it as
  // absent, while `required` has a default but must be a boolean once written. Array lengths again
  // leave out the tag: ["spec"] has length 0, and the five-element spec array has 4 where 3 fit.
  const Case at_the_end[] = {
      {R"({"kind":"file","path":"a","required":null})", "invalid type: null, expected a boolean"},
      {R"({"kind":"file","path":"a","required":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"kind":"file","path":"a","projection":"Body"})",
       "unknown variant `Body`, expected one of `full`, `declaration`, `signature`, "
       "`documentation`, `body`"},
      {R"({"kind":"file","path":"a","projection":{"body":1}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"kind":"file","path":"a","projection":{}})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"file","path":"a","projection":{"body":null,"full":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"file","path":"a","projection":5})",
       "invalid type: integer `5`, expected string or map"},
      {R"({"kind":"symbol","id":"x","path":"p"})",
       "unknown field `path`, expected one of `id`, `projection`, `required`"},
      {R"({"kind":"spec","specs":"s"})",
       "unknown field `specs`, expected one of `spec`, `projection`, `required`"},
      {R"({"kind":"spec-section"})", "missing field `spec`"},
      {R"({"kind":"spec-section","spec":"s"})", "missing field `anchor`"},
      {R"({"kind":"file","path":"a","path":"b"})", "duplicate field `path`"},
      {R"({"path":"a","bogus":1})", "missing field `kind`"},
      {R"({"kind":"symbol","id":7})", "invalid type: integer `7`, expected a string"},
      {R"(["spec"])",
       "invalid length 0, expected struct variant ContentSelector::Spec with 3 "
       "elements"},
      {R"(["spec-section","s"])",
       "invalid length 1, expected struct variant ContentSelector::SpecSection with 4 elements"},
      {R"(["owned-unit","s"])",
       "invalid length 1, expected struct variant ContentSelector::OwnedUnit with 4 elements"},
      {R"(["spec","s",null,true,1])", "invalid length 4, expected 3 elements in sequence"},
      {R"([])", "missing field `kind`"},
  };
  for (const Case& c : at_the_end) EXPECT_EQ(read(c.text), at_end(c.outcome, c.text)) << c.text;
}

// ---- An untagged value: the three reading forms of a unit reference --------

TEST(RecordReader, UnitReferenceForms) {
  // The expected unit is written as an aggregate, so its values depend on the order of UnitRef's
  // fields: the path is second, the crate's id fifth and the planned flag last.
  struct Form {
    std::string text;
    example::UnitRef unit;
  };
  // The forms differ in strictness. A bare string keeps its outer blanks, and the form with a kind
  // accepts an empty path. The form with a kind refuses unknown keys, while the wrapper around
  // `unit` ignores them. So {"kind":"file","path":"a","unit":"b"} fails the first of these and is
  // read by the second, giving b. Wrappers may nest, as the crate shows.
  const Form forms[] = {
      {R"("src/lib.rs")", {example::UnitKind::File, "src/lib.rs"}},
      {R"("  src/lib.rs ")", {example::UnitKind::File, "  src/lib.rs "}},
      {R"({"kind":"file","path":""})", {example::UnitKind::File, ""}},
      {R"({"kind":"file","path":"a","planned":false})", {example::UnitKind::File, "a"}},
      {R"({"kind":3,"path":"d"})", {example::UnitKind::Directory, "d"}},
      {R"({"kind":0,"path":"a"})", {example::UnitKind::File, "a"}},
      {R"({"unit":"src/a.rs","note":{"any":[1]}})", {example::UnitKind::File, "src/a.rs"}},
      {R"({"kind":"file","path":"a","unit":"b"})", {example::UnitKind::File, "b"}},
      {R"({"unit":{"unit":{"unit":{"kind":"crate","id":"c"}}}})",
       {example::UnitKind::Crate, "", "", "", "c"}},
      {R"(["file","src/a.rs"])", {example::UnitKind::File, "src/a.rs"}},
      {R"(["file","src/a.rs",true])", {example::UnitKind::File, "src/a.rs", "", "", "", true}},
      {R"(["section","f","a",true])", {example::UnitKind::Section, "", "f", "a", "", true}},
  };
  for (const Form& f : forms) {
    auto unit = read_json_text<example::UnitRef>(f.text, example::read_unit_ref);
    ASSERT_TRUE(unit) << f.text << ": " << unit.error();
    // Comparing whole units also catches a value put in the wrong field or a planned flag left
    // set.
    EXPECT_EQ(*unit, f.unit) << f.text;
  }
  // Blank covers more than ASCII: no-break spaces and the ideographic space count too. Columns are
  // in bytes, so with UTF-8 literals two no-break spaces inside quotes take 2 + 4 = 6 bytes and
  // the error is at column 6.
  const char* blank[] = {R"("")", R"(" ")", R"("\t\n")", "\"\u00a0\u00a0\"", "\"\u3000\""};
  for (const char* text : blank)
    EXPECT_EQ(json_outcome<example::UnitRef>(text, example::read_unit_ref),
              at_end("unit path must not be empty", text));
  // Every failed attempt inside is dropped for the one no-match message.
  const char* no_match[] = {
      R"({"kind":"File","path":"a"})",
      R"({"kind":"section","file":"f"})",
      R"({"kind":"symbol","path":"x"})",
      R"({"kind":"file","path":"a","note":1})",
      R"({"kind":"file","path":"a","path":"b"})",
      R"({"kind":"file","path":"a","planned":null})",
      R"({"kind":"file","path":"a","planned":"true"})",
      R"({"unit":""})",
      R"(["file"])",
      R"(["src/a.rs"])",
      R"({"kind":6,"path":"a"})",
      R"(42)",
      R"(true)",
      R"(null)",
      R"({"unit":"a","unit":"b"})",
      R"(["file","a",false,1])",
  };
  // A blank bare string keeps its own message, but {"unit":""} does not: inside the wrapper that
  // refusal is one more failed form and is replaced by the general one. A planned flag of null is
  // refused as well, since a default applies only when the key is absent.
  for (const char* text : no_match)
    EXPECT_EQ(json_outcome<example::UnitRef>(text, example::read_unit_ref),
              at_end("data did not match any variant of untagged enum Repr", text))
        << text;
  // Holding the value is where JSON syntax errors surface.
  EXPECT_EQ(json_outcome<example::UnitRef>(R"({"unit":[1,]})", example::read_unit_ref),
            "trailing comma at line 1 column 12");
}

// ---- Loaded YAML values and held copies ------------------------------------

Value str(std::string s) {
  return Value::string_value(std::move(s));
}
Value num(int64_t i) {
  return Value::int_value(i);
}
Value null() {
  return Value::null_value();
}
// The value is taken by copy, so tagging it leaves the caller's value alone. The tag is passed
// with its leading exclamation mark, which the enumeration messages leave out: "!bogus" is refused
// as `bogus`.
Value tagged(std::string tag, Value v) {
  v.tag = std::move(tag);
  return v;
}
Value seq(std::vector<Value> items) {
  Value v = Value::sequence_value();
  v.items = std::move(items);
  return v;
}
// Entries are kept in the given order, with repeated keys and keys of other types left in. The
// tests rely on this to build mappings with duplicate, numeric, boolean and tagged keys.
Value map(std::vector<std::pair<Value, Value>> entries) {
  Value v = Value::mapping_value();
  for (auto& [key, value] : entries)
    v.entries.push_back(MapEntry{std::move(key), std::move(value)});
  return v;
}

enum class ExampleObligationKind { Requirement, Invariant, Verification };

// The initial values are what an omitted defaulted or optional member is left with.
struct ExampleObligation {
  std::string id;
  ExampleObligationKind kind = ExampleObligationKind::Requirement;
  std::vector<std::string> inputs;
  std::optional<std::string> note;
  bool withdrawn = false;
};

// Both tables are built on the first call and reused after that, with the enumeration made first
// because the record is built from it. The order of the calls is the order of the fields in the
// "expected one of" messages, so moving a line changes the expected texts below.
const Record<ExampleObligation>& obligation_record() {
  static const Enumeration<ExampleObligationKind> kinds{
      {"requirement", ExampleObligationKind::Requirement},
      {"invariant", ExampleObligationKind::Invariant},
      {"verification", ExampleObligationKind::Verification}};
  static const Record<ExampleObligation> record =
      Record<ExampleObligation>("Obligation")
          .required("id", &ExampleObligation::id)
          .required("kind", &ExampleObligation::kind, kinds)
          .defaulted("inputs", &ExampleObligation::inputs)
          .optional("note", &ExampleObligation::note)
          .defaulted("withdrawn", &ExampleObligation::withdrawn);
  return record;
}

// Loaded YAML values give messages without a line or column, so the outcomes are compared as they
// stand.
std::string yaml_outcome(const Value& v) {
  auto r = read_yaml_value<ExampleObligation>(v, obligation_record());
  return r ? "ok" : r.error();
}

// Supplies valid required members, so that the third entry alone decides the outcome. Pass a key
// other than `id` or `kind`, or it becomes a duplicate.
Value obligation_with(std::string key, Value value) {
  return map({{str("id"), str("O-1")}, {str("kind"), str("invariant")}, {str(key), value}});
}

TEST(RecordReader, RecordsReadDirectlyFromYaml) {
  // A null stands for an empty list in YAML, unlike the `owners` list in JSON text, where null is
  // refused.
  EXPECT_EQ(yaml_outcome(obligation_with("inputs", null())), "ok");
  EXPECT_EQ(yaml_outcome(obligation_with("inputs", seq({tagged("!t", str("a"))}))), "ok");
  EXPECT_EQ(yaml_outcome(obligation_with("note", null())), "ok");
  // An enumeration may be written as a tag with nothing after it: !invariant reads the same as the
  // string "invariant".
  EXPECT_EQ(yaml_outcome(map({{str("id"), str("O")}, {str("kind"), tagged("!invariant", null())}})),
            "ok");
  EXPECT_EQ(
      yaml_outcome(map({{tagged("!k", str("id")), str("O")}, {str("kind"), str("invariant")}})),
      "ok");
  EXPECT_EQ(yaml_outcome(
                tagged("!record", map({{str("id"), str("O")}, {str("kind"), str("invariant")}}))),
            "ok");

  struct YamlCase {
    Value value;
    std::string outcome;
  };
  // A null record is read as one with no entries, so it fails on the missing `id`. A tag makes a
  // null count as present: a plain null note is accepted, but a tagged one is refused as not a
  // string. Tags on keys are passed over, so a tagged `id` duplicates the plain one. Errors come
  // in entry order, and a bad kind is reported before a later unknown key or a missing `id`.
  const YamlCase cases[] = {
      {null(), "missing field `id`"},
      {seq({}), "invalid type: sequence, expected struct Obligation"},
      {map({{str("id"), num(12)}}), "invalid type: integer `12`, expected a string"},
      {map({{num(1), str("x")}}), "invalid type: integer `1`, expected field identifier"},
      {map({{str("kind"), map({{str("invariant"), null()}})}}),
       "invalid type: map, expected a Value::Tagged enum"},
      {map({{str("kind"), null()}}), "invalid type: unit value, expected a Value::Tagged enum"},
      {map({{str("kind"), tagged("!invariant", num(5))}}),
       "invalid type: integer `5`, expected unit"},
      {map({{str("kind"), tagged("!bogus", null())}}),
       "unknown variant `bogus`, expected one of `requirement`, `invariant`, `verification`"},
      {map({{str("kind"), str("Invariant")}}),
       "unknown variant `Invariant`, expected one of `requirement`, `invariant`, `verification`"},
      {obligation_with("withdrawn", null()), "invalid type: unit value, expected a boolean"},
      {obligation_with("inputs", str("a")), "invalid type: string \"a\", expected a sequence"},
      {obligation_with("inputs", seq({num(7)})), "invalid type: integer `7`, expected a string"},
      {obligation_with("note", tagged("!t", null())),
       "invalid type: unit value, expected a string"},
      {map({{str("id"), str("a")}, {tagged("!t", str("id")), str("b")}}), "duplicate field `id`"},
      {map({{str("kind"), num(1)}, {str("bogus"), null()}}),
       "invalid type: integer `1`, expected a Value::Tagged enum"},
      {map({{str("id"), str("a")}, {str("bogus"), null()}}),
       "unknown field `bogus`, expected one of `id`, `kind`, `inputs`, `note`, `withdrawn`"},
  };
  for (const YamlCase& c : cases) EXPECT_EQ(yaml_outcome(c.value), c.outcome);
}

std::string yaml_target(Value target) {
  // The other required members are valid, so the target decides the outcome.
  Value d = map({{str("id"), str("t")}, {str("obligation"), str("o")}, {str("target"), target}});
  auto r = read_yaml_value<example::TraceDeclaration>(d, example::read_trace_declaration);
  return r ? "ok" : r.error();
}

TEST(RecordReader, TaggedAndUntaggedValuesInYaml) {
  // In a held mapping a whole number may name a member by its position after the tag. A test
  // target has the one member `selector`, so 0 names it and 1 is out of range, as the table below
  // shows.
  EXPECT_EQ(yaml_target(map({{str("kind"), str("test")}, {num(0), str("x")}})), "ok");
  EXPECT_EQ(
      yaml_target(map({{str("kind"), tagged("!w", str("test"))}, {str("selector"), str("x")}})),
      "ok");
  // The role may also be chosen by number inside its single-key map: 1 is consumer, and 2 is
  // refused because there are two roles.
  EXPECT_EQ(yaml_target(map({{str("kind"), str("interface")},
                             {str("role"), map({{num(1), null()}})},
                             {str("spec"), str("s")}})),
            "ok");
  // Numbers work at both levels here: kind 4 is `file`, and key 2 is its third member, `required`,
  // after `path` and `projection`.
  EXPECT_EQ(yaml_target(map({{str("kind"), str("documentation")},
                             {str("selector"), map({{str("kind"), num(4)},
                                                    {str("path"), str("a")},
                                                    {num(2), Value::boolean_value(false)}})}})),
            "ok");
  struct YamlCase {
    Value target;
    std::string outcome;
  };
  // Tags pass freely in a plain record, but a target has to be held first and a held copy cannot
  // contain one, however deep. The exception is the tag on the kind word, accepted above. A tag on
  // the target itself gets another message, because the target is then not a mapping at all.
  const YamlCase cases[] = {
      {tagged("!t", map({{str("kind"), str("test")}})),
       "invalid type: enum, expected internally tagged enum TraceTarget"},
      {null(), "invalid type: unit value, expected internally tagged enum TraceTarget"},
      {str("x"), "invalid type: string \"x\", expected internally tagged enum TraceTarget"},
      {map({{str("kind"), num(0)}}), "invalid type: integer `0`, expected variant identifier"},
      {map({{str("kind"), str("test")}, {num(1), str("x")}}),
       "invalid value: integer `1`, expected field index 0 <= i < 1"},
      {map({{str("kind"), str("test")}, {str("selector"), str("a")}, {num(0), str("b")}}),
       "duplicate field `selector`"},
      {map({{str("kind"), str("test")}, {Value::boolean_value(true), str("b")}}),
       "invalid type: boolean `true`, expected field identifier"},
      {map({{str("kind"), str("unit")},
            {str("spec"), str("s")},
            {str("unit"), tagged("!t", str("a"))}}),
       "untagged and internally tagged enums do not support enum input"},
      // A tag in an entry is met before the missing tag word.
      {map({{str("spec"), seq({tagged("!deep", null())})}}),
       "untagged and internally tagged enums do not support enum input"},
      {map({{str("spec"), str("s")}}), "missing field `kind`"},
      {map({{str("kind"), str("interface")},
            {str("role"), map({{num(2), null()}})},
            {str("spec"), str("s")}}),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {map({{str("kind"), str("unit")}, {str("spec"), str("s")}, {str("unit"), num(2024)}}),
       "data did not match any variant of untagged enum Repr"},
  };
  for (const YamlCase& c : cases) EXPECT_EQ(yaml_target(c.target), c.outcome);

  // In a held copy from YAML, the whole-number key 0 names the wrapper's unit.
  auto unit = read_held_value<example::UnitRef>(
      map({{num(0), str("src/a.rs")}, {str("x"), null()}}), Flavour::Yaml, example::read_unit_ref);
  ASSERT_TRUE(unit) << unit.error();
  EXPECT_EQ(unit->path, "src/a.rs");
  // A unit reference with a tag of its own is refused before any form is tried.
  auto refused = read_yaml_value<example::UnitRef>(tagged("!t", str("a")), example::read_unit_ref);
  // The message is not the "did not match" one, which shows that the refusal comes from making the
  // held copy and not from a failed form.
  EXPECT_EQ(refused.error(), "untagged and internally tagged enums do not support enum input");
}

TEST(RecordReader, UntaggedFormsAreTriedInOrder) {
  using MovePaths = std::variant<std::string, std::vector<std::string>>;
  // The order of the form calls is the order of the attempts. A string fits only the first form
  // and a list only the second, so the two inputs below show that a failed first form does not
  // stop the search.
  const Untagged<MovePaths> move_paths =
      Untagged<MovePaths>("MovePaths").form<std::string>().form<std::vector<std::string>>();
  auto one = read_json_text<MovePaths>(R"("a")", move_paths);
  ASSERT_TRUE(one);
  EXPECT_EQ(std::get<std::string>(*one), "a");
  auto many = read_json_text<MovePaths>(R"([])", move_paths);
  ASSERT_TRUE(many);
  EXPECT_TRUE(std::get<std::vector<std::string>>(*many).empty());
  // The list form fails at the number 1, but its own message is dropped. The general one is placed
  // at the end of the seven-character text.
  EXPECT_EQ(read_json_text<MovePaths>(R"(["a",1])", move_paths).error(),
            "data did not match any variant of untagged enum MovePaths at line 1 column 7");
}

TEST(RecordReader, AliasesShareOneMember) {
  struct Move {
    std::string from;
    std::optional<std::string> answered_by;
  };
  // An alias belongs to the member declared just before it, so the call must directly follow that
  // member.
  const Record<Move> record = Record<Move>("MoveDeclaration")
                                  .required("from", &Move::from)
                                  .optional("answeredBy", &Move::answered_by)
                                  .alias("answered_by");
  auto m = read_json_text<Move>(R"({"from":"a","answered_by":"x"})", record);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->answered_by, "x");
  // The two spellings count as one member, and the error uses the declared name whichever spelling
  // came first. The earlier null has already used up the member, so the second key is refused at
  // its closing quote in column 43.
  EXPECT_EQ(
      read_json_text<Move>(R"({"from":"a","answered_by":null,"answeredBy":"x"})", record).error(),
      "duplicate field `answeredBy` at line 1 column 43");
  // The list of known names includes an alias right after its member's main name.
  EXPECT_EQ(read_json_text<Move>(R"({"to":1})", record).error(),
            "unknown field `to`, expected one of `from`, `answeredBy`, `answered_by` at line 1 "
            "column 5");
  struct Empty {};
  EXPECT_EQ(read_json_text<Empty>(R"({"x":1})", Record<Empty>("Empty")).error(),
            "unknown field `x`, there are no fields at line 1 column 4");
}

TEST(RecordReader, KeysInAnyOrderFindTheirMembers) {
  struct Three {
    std::string a, b, c;
  };
  // Here `see` is a second name for c, the member declared just before it.
  const Record<Three> record = Record<Three>("Three")
                                   .required("a", &Three::a)
                                   .required("b", &Three::b)
                                   .required("c", &Three::c)
                                   .alias("see");
  // In-order, reversed and mixed keys must all be matched, so a lookup that starts from the last
  // key found has to wrap round. The duplicate cases check that a member is remembered as seen
  // after others were read, and that `see` followed by `c` counts as a repeat.
  const Case cases[] = {
      {R"({"a":"1","b":"2","c":"3"})", "ok"},
      {R"({"c":"3","b":"2","a":"1"})", "ok"},
      {R"({"b":"2","see":"3","a":"1"})", "ok"},
      {R"({"a":"1","c":"3","b":"2","a":"4"})", "duplicate field `a` at line 1 column 28"},
      {R"({"see":"3","a":"1","c":"3"})", "duplicate field `c` at line 1 column 22"},
      {R"({"c":"3","a":"1"})", at_end("missing field `b`", R"({"c":"3","a":"1"})")},
  };
  for (const Case& c : cases) EXPECT_EQ(json_outcome<Three>(c.text, record), c.outcome) << c.text;
  auto read = read_json_text<Three>(R"({"c":"z","b":"y","a":"x"})", record);
  ASSERT_TRUE(read);
  // The three values differ, so a key matched to the wrong member would change the joined string.
  EXPECT_EQ(read->a + read->b + read->c, "xyz");

  // A key declared twice goes to the first member that has it, wherever the
  // last key found was.
  struct Two {
    std::string first, second, third;
  };
  // The key `x` is both the name of the first member and an alias of the third. In the text below
  // `y` comes first, so a search that only went on from there would reach the alias and fill the
  // third member.
  const Record<Two> twice = Record<Two>("Two")
                                .required("x", &Two::first)
                                .defaulted("y", &Two::second)
                                .defaulted("z", &Two::third)
                                .alias("x");
  auto both = read_json_text<Two>(R"({"y":"b","x":"a"})", twice);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first, "a");
  EXPECT_EQ(both->second, "b");
  // The third member keeps its default, which shows that `x` was given to one member and not to
  // both.
  EXPECT_EQ(both->third, "");
}

TEST(RecordReader, NothingPartlyReadSurvives) {
  // The starting values differ from those in the text, so a member overwritten by the failed read
  // can be told apart.
  Violation kept{"K", Severity::Info, "kept", std::nullopt, {}};
  JsonParser parser(R"({"code":"new","severity":"bogus"})");
  JsonTextReader source(parser);
  // Calls the reader with an existing target, since a result returned by value would not show what
  // happens to it. The code "new" is read before the severity is refused, and it still must not
  // reach the target: members are handed over only once the whole record has been accepted.
  ReadStatus status = example::read_violation(source, kept);
  EXPECT_FALSE(status);
  EXPECT_EQ(kept.code, "K");
}

}  // namespace
}  // namespace brackwell
