// Content selectors and projections: the request side (JSON text, the kind a
// word), the held side (inside a documentation trace target in a registry
// record or in frontmatter, the kind also a position), the path checks and
// the written form.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "core/refs/content_selector.h"
#include "core/support/json_write.h"
#include "tests/support/reading.h"

namespace brackwell {
namespace {

using testing::held_outcome;
using testing::json_outcome;
using testing::node;
using testing::without_position;
using testing::yaml;
using testing::yaml_outcome;

// Sends selector documents through the readers and compares either the selector written back as
// JSON or the exact text of the refusal. Most tests are tables with one loop below them. Request
// text goes through read_json_text or json_outcome; values that are already parsed go through
// read_held_value or held_outcome, where a Flavour picks the JSON or YAML rules. The two word
// lists here end up inside expected messages, and their order also gives the positions that the
// held side accepts, so reordering them changes both.
constexpr std::string_view kNineKinds =
    "one of `spec`, `spec-section`, `obligation`, `owned-unit`, `file`, `directory-member`, "
    "`symbol`, `module`, `test`";
constexpr std::string_view kFiveProjections =
    "one of `full`, `declaration`, `signature`, `documentation`, `body`";

// Leaves the other members at their defaults; the caller fills in those that belong to the kind.
ContentSelector selector_of(SelectorKind kind) {
  ContentSelector s;
  s.kind = kind;
  return s;
}

// The written form has its keys in alphabetical order, leaves out a projection that isn't set and
// always states required. One string comparison therefore covers the whole selector.
std::string written(const ContentSelector& s) {
  return *render_compact_json(write_content_selector(s));
}

TEST(ContentSelector, ReadsEveryKindFromARequest) {
  // An absent required is read as true, and a null projection counts as absent. A projection may
  // be a word or a map with one key over null or an empty map. A unit given as plain text becomes
  // a file unit. In the list form projection and required may be left off the end.
  const std::pair<std::string_view, std::string_view> cases[] = {
      // document, then the selector written back
      {R"({"kind":"file","path":"src/a.rs"})",
       R"({"kind":"file","path":"src/a.rs","required":true})"},
      {R"({"spec":"049","kind":"spec"})", R"({"kind":"spec","required":true,"spec":"049"})"},
      {R"({"kind":"spec-section","spec":"049","anchor":"a","projection":"full"})",
       R"({"anchor":"a","kind":"spec-section","projection":"full","required":true,"spec":"049"})"},
      {R"({"kind":"obligation","obligation":"no-hash","required":false})",
       R"({"kind":"obligation","obligation":"no-hash","required":false})"},
      {R"({"kind":"owned-unit","spec":"049","unit":"src/a.rs"})",
       R"({"kind":"owned-unit","required":true,"spec":"049","unit":{"kind":"file","path":"src/a.rs"}})"},
      // A unit's own tag is held, so its position is a kind even in a request.
      {R"({"kind":"owned-unit","spec":"049","unit":{"kind":3,"path":"d"}})",
       R"({"kind":"owned-unit","required":true,"spec":"049","unit":{"kind":"directory","path":"d"}})"},
      {R"({"kind":"directory-member","directory":"src","member":"a/b.rs","projection":null})",
       R"({"directory":"src","kind":"directory-member","member":"a/b.rs","required":true})"},
      {R"({"id":"m","kind":"module"})", R"({"id":"m","kind":"module","required":true})"},
      {R"({"kind":"symbol","id":"","projection":{"body":null}})",
       R"({"id":"","kind":"symbol","projection":"body","required":true})"},
      {R"({"kind":"test","id":"t","projection":{"signature":{}}})",
       R"({"id":"t","kind":"test","projection":"signature","required":true})"},
      // The list form: the kind's own members, then projection and required.
      {R"(["file","a"])", R"({"kind":"file","path":"a","required":true})"},
      {R"(["spec","s",null,false])", R"({"kind":"spec","required":false,"spec":"s"})"},
      {R"(["directory-member","d","m","declaration"])",
       R"({"directory":"d","kind":"directory-member","member":"m","projection":"declaration","required":true})"},
      // Paths the check has no rule against; they are judged where used.
      {R"({"kind":"file","path":""})", R"({"kind":"file","path":"","required":true})"},
      {R"({"kind":"file","path":"./a//b/."})",
       R"({"kind":"file","path":"./a//b/.","required":true})"},
  };
  for (const auto& [document, expected] : cases) {
    auto s = read_json_text<ContentSelector>(document);
    // Stops at the first refused document, since there is no selector to write back after a
    // failure.
    ASSERT_TRUE(s) << document << ": " << s.error();
    EXPECT_EQ(written(*s), expected) << document;
  }
}

TEST(ContentSelector, RequestRefusals) {
  // In a map the kind is found before any other member is judged, so a wrong path type or an
  // unknown field ahead of it does not show. The field lists in the messages leave kind out
  // because it has been consumed by then. List lengths leave it out too: spec has 3 elements
  // (spec, projection, required), so a list holding just the kind has length 0, and one with four
  // values after the kind has length 4.
  const std::pair<std::string, std::string> cases[] = {
      // The tag first, wherever it stands and whatever else is wrong.
      {R"({"path":1,"bogus":2,"kind":"specs"})",
       fmt::format("unknown variant `specs`, expected {}", kNineKinds)},
      {R"({"kind":"spec","kind":"spec"})", "duplicate field `kind`"},
      {R"({"bogus":1,"spec":2})", "missing field `kind`"},
      {R"([])", "missing field `kind`"},
      {R"({"kind":4,"path":"a"})", "invalid type: integer `4`, expected variant identifier"},
      {R"([4,"a"])", "invalid type: integer `4`, expected variant identifier"},
      {R"(["Spec","s"])", fmt::format("unknown variant `Spec`, expected {}", kNineKinds)},
      {R"("x")", "invalid type: string \"x\", expected internally tagged enum ContentSelector"},
      {R"(7)", "invalid type: integer `7`, expected internally tagged enum ContentSelector"},
      {R"(true)", "invalid type: boolean `true`, expected internally tagged enum ContentSelector"},
      {R"(null)", "invalid type: null, expected internally tagged enum ContentSelector"},
      // Members: in document order, missing ones last.
      {R"({"kind":"symbol","id":"s","path":"a"})",
       "unknown field `path`, expected one of `id`, `projection`, `required`"},
      {R"({"kind":"spec","specs":"s"})",
       "unknown field `specs`, expected one of `spec`, `projection`, `required`"},
      {R"({"kind":"spec-section","note":1})",
       "unknown field `note`, expected one of `spec`, `anchor`, `projection`, `required`"},
      {R"({"kind":"spec-section"})", "missing field `spec`"},
      {R"({"kind":"spec-section","spec":"s"})", "missing field `anchor`"},
      {R"({"kind":"owned-unit","unit":"a"})", "missing field `spec`"},
      {R"({"kind":"directory-member","member":"m"})", "missing field `directory`"},
      {R"({"kind":"file","path":"a","path":"b"})", "duplicate field `path`"},
      {R"({"kind":"module","id":7})", "invalid type: integer `7`, expected a string"},
      {R"({"kind":"spec","spec":null})", "invalid type: null, expected a string"},
      {R"({"kind":"file","path":"a","required":null})", "invalid type: null, expected a boolean"},
      {R"({"kind":"file","path":"a","required":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"kind":"file","path":"a","projection":"Full"})",
       fmt::format("unknown variant `Full`, expected {}", kFiveProjections)},
      {R"({"kind":"file","path":"a","projection":"Body"})",
       fmt::format("unknown variant `Body`, expected {}", kFiveProjections)},
      {R"({"kind":"file","path":"a","projection":{"body":1}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"kind":"file","path":"a","projection":{}})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"file","path":"a","projection":{"body":null,"full":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"file","path":"a","projection":5})",
       "invalid type: integer `5`, expected string or map"},
      {R"({"kind":"file","path":"a","projection":true})",
       "invalid type: boolean `true`, expected string or map"},
      {R"({"kind":"owned-unit","spec":"s","unit":" "})", "unit path must not be empty"},
      {R"({"kind":"owned-unit","spec":"s","unit":{"kind":"file"}})",
       "data did not match any variant of untagged enum Repr"},
      // The list form.
      {R"(["spec"])",
       "invalid length 0, expected struct variant ContentSelector::Spec with 3 elements"},
      {R"(["spec-section","s"])",
       "invalid length 1, expected struct variant ContentSelector::SpecSection with 4 elements"},
      {R"(["owned-unit","s"])",
       "invalid length 1, expected struct variant ContentSelector::OwnedUnit with 4 elements"},
      {R"(["spec","s",null,true,1])", "invalid length 4, expected 3 elements in sequence"},
      {R"(["spec","s","Full"])",
       fmt::format("unknown variant `Full`, expected {}", kFiveProjections)},
  };
  // The line and column are stripped so that a row holds only the message; the exact position is
  // checked once, in the path test.
  for (const auto& [document, message] : cases)
    EXPECT_EQ(without_position(json_outcome<ContentSelector>(document)), message) << document;
}

TEST(ContentSelector, PathMembersPassThePortablePathCheck) {
  // Each row breaks one rule of the path check, apart from the last two, which are about order and
  // type. The NUL row needs an explicit length of 25, 5 for the quoted path and 20 for the rest,
  // because a plain literal would end at the NUL. For the directory member, a/b/c joined with ../x
  // would still lie under a/b, yet the member is refused on its own text.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kind":"file","path":"../x"})", "'../x' has a '..' segment"},
      {R"({"kind":"file","path":"a/../b"})", "'a/../b' has a '..' segment"},
      {R"({"kind":"file","path":"a:b"})",
       "'a:b' contains a ':', a drive, drive-relative or stream form on Windows"},
      {R"({"kind":"file","path":"a\\b"})",
       "'a\\b' contains a '\\', which is a separator on Windows"},
      {R"({"kind":"file","path":"/etc/passwd"})", "'/etc/passwd' is an absolute path"},
      {R"({"kind":"file","path":"a\u0000b"})", std::string("'a\0b' contains a NUL byte", 25)},
      {R"({"kind":"file","path":"docs/con.txt"})",
       "'docs/con.txt' has a segment that is a reserved Windows device name"},
      {R"({"kind":"file","path":"a./b"})",
       "'a./b' has a segment ending in '.' or a space, which Windows strips"},
      // Each path of a directory member is tested alone.
      {R"({"kind":"directory-member","directory":"a/b/c","member":"../x"})",
       "'../x' has a '..' segment"},
      {R"({"kind":"directory-member","directory":"C:/x","member":"m"})",
       "'C:/x' contains a ':', a drive, drive-relative or stream form on Windows"},
      {R"(["directory-member","d","/m"])", "'/m' is an absolute path"},
      // The first faulty member decides, in document order.
      {R"({"kind":"file","path":"../x","projection":"Full"})", "'../x' has a '..' segment"},
      {R"({"kind":"file","path":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& [document, message] : cases)
    EXPECT_EQ(without_position(json_outcome<ContentSelector>(document)), message) << document;

  // What a request verb reports: a usage error with the reader's position.
  std::string document = R"({"kind":"file","path":"../x"})";
  auto s = read_json_text<ContentSelector>(document);
  ASSERT_FALSE(s);
  // Wraps the reader's message as a usage error, which gives exit code 3.
  CommandError error = invalid_content_request(s.error());
  EXPECT_EQ(format_command_error(error),
            "usage error: invalid content request: '../x' has a '..' segment at line 1 column 29");
  EXPECT_EQ(exit_code(error), 3);
  // The context-packet request has its own wording. The text from message() has no error class in
  // front; format_command_error adds that, as in the check above.
  EXPECT_EQ(invalid_context_packet_request("m").message(), "invalid context-packet request: m");
}

TEST(ContentSelector, HeldSideAcceptsKindPositions) {
  // A registry record's documentation target holds its selector.
  auto file = read_held_value<ContentSelector>(node(R"({"kind":4,"path":"a"})"), Flavour::Json);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->kind, SelectorKind::File);
  EXPECT_EQ(file->path, "a");
  // The list form takes a position as its first element too.
  auto test = read_held_value<ContentSelector>(node(R"([8,"t"])"), Flavour::Json);
  ASSERT_TRUE(test) << test.error();
  EXPECT_EQ(test->kind, SelectorKind::Test);

  // Nine kinds make 8 the last valid position, so 9 is reported as out of range, while -1 is
  // refused as the wrong type. Words are still accepted on this side, and the path check and the
  // list lengths work as they do for requests.
  const std::pair<Value, std::string> cases[] = {
      {node(R"({"kind":9})"), "invalid value: integer `9`, expected variant index 0 <= i < 9"},
      {node(R"({"kind":-1})"), "invalid type: integer `-1`, expected variant identifier"},
      {node(R"({"kind":true})"), "invalid type: boolean `true`, expected variant identifier"},
      {node(R"(["spec","s","full",true,1])"), "invalid length 4, expected 3 elements in sequence"},
      {node(R"({"kind":"file","path":"../x"})"), "'../x' has a '..' segment"},
      {node(R"({"kind":"directory-member","directory":"d","member":"../x"})"),
       "'../x' has a '..' segment"},
      {node(R"({"kind":"file","path":"a","required":null})"),
       "invalid type: null, expected a boolean"},
  };
  // A held value has no place in a text, so the messages are compared whole, with no position to
  // strip.
  for (const auto& [value, message] : cases)
    EXPECT_EQ(held_outcome<ContentSelector>(value, Flavour::Json), message);

  // Frontmatter values (held inside a documentation target): keys may be
  // positions; null is "unit value".
  const std::pair<std::string_view, std::string_view> accepted[] = {
      {"{kind: file, 0: src/a.rs, 1: body, 2: false}",
       R"({"kind":"file","path":"src/a.rs","projection":"body","required":false})"},
      {"{kind: 1, spec: '049', anchor: a, projection: {4: ~}}",
       R"({"anchor":"a","kind":"spec-section","projection":"body","required":true,"spec":"049"})"},
      {"[owned-unit, '049', {kind: crate, id: c}, ~, true]",
       R"({"kind":"owned-unit","required":true,"spec":"049","unit":{"id":"c","kind":"crate"}})"},
  };
  for (const auto& [document, expected] : accepted) {
    // The YAML flavour is what allows positions as keys and changes the wording for null.
    auto read = read_held_value<ContentSelector>(yaml(document), Flavour::Yaml);
    ASSERT_TRUE(read) << document << ": " << read.error();
    EXPECT_EQ(written(*read), expected) << document;
  }
  // The upper bound of a field position depends on the kind: file has three members, so 3 is
  // refused, while spec-section has four and refuses 4. Scalars are not converted to text: the
  // bare 12 and true are refused where a string is expected.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"{kind: file, 3: x}", "invalid value: integer `3`, expected field index 0 <= i < 3"},
      {"{kind: spec-section, 4: x}", "invalid value: integer `4`, expected field index 0 <= i < 4"},
      {"{kind: file, true: x}", "invalid type: boolean `true`, expected field identifier"},
      {"{kind: spec, spec: 12}", "invalid type: integer `12`, expected a string"},
      {"{kind: test, id: true}", "invalid type: boolean `true`, expected a string"},
      {"{kind: file, path: a, required: ~}", "invalid type: unit value, expected a boolean"},
      {"{kind: file, path: a, projection: {9: ~}}",
       "invalid value: integer `9`, expected variant index 0 <= i < 5"},
      {"{kind: file, path: a, projection: {[x]: ~}}",
       "invalid type: sequence, expected variant identifier"},
      {"{kind: file, path: ../a}", "'../a' has a '..' segment"},
      {"{kind: directory-member, directory: d, member: 'a/con'}",
       "'a/con' has a segment that is a reserved Windows device name"},
  };
  for (const auto& [document, message] : refused)
    EXPECT_EQ(held_outcome<ContentSelector>(yaml(document), Flavour::Yaml), message) << document;
}

TEST(ContentSelector, WriteThenReadGivesTheSameSelector) {
  std::vector<ContentSelector> selectors;
  // Stores each kind twice, first with projection and required at their defaults, then with both
  // set. push_back copies the selector, so the later changes don't reach the first entry. Nine
  // kinds give 18 selectors.
  auto add = [&](SelectorKind kind, auto fill) {
    ContentSelector s = selector_of(kind);
    fill(s);
    selectors.push_back(s);
    s.projection = Projection::Documentation;
    s.required = false;
    selectors.push_back(s);
  };
  add(SelectorKind::Spec, [](ContentSelector& s) { s.spec = "049"; });
  add(SelectorKind::SpecSection, [](ContentSelector& s) {
    s.spec = "049-x";
    // A non-ASCII letter and quotation marks make the writer and the reader agree on encoding and
    // escaping.
    s.anchor = "\u00e9 \"q\"";
  });
  add(SelectorKind::Obligation, [](ContentSelector& s) { s.obligation = "049#O-1"; });
  add(SelectorKind::OwnedUnit, [](ContentSelector& s) {
    s.spec = "049";
    s.unit = UnitRef::of_section("f.md", "a", true);
  });
  // An empty path is a valid value and has to come back as a present member; if the writer dropped
  // it, reading would fail with a missing field.
  add(SelectorKind::File, [](ContentSelector& s) { s.path = ""; });
  add(SelectorKind::DirectoryMember, [](ContentSelector& s) {
    s.directory = "src";
    s.member = "a/b.rs";
  });
  add(SelectorKind::Symbol, [](ContentSelector& s) { s.id = "a::b"; });
  add(SelectorKind::Module, [](ContentSelector& s) { s.id = "m"; });
  add(SelectorKind::Test, [](ContentSelector& s) { s.id = "t"; });
  for (const ContentSelector& s : selectors) {
    // Uses the indented form, so the round trip also covers whitespace between the tokens, which
    // the compact tables do not have.
    std::string pretty = *render_pretty_json(write_content_selector(s));
    auto back = read_json_text<ContentSelector>(pretty);
    ASSERT_TRUE(back) << pretty << back.error();
    EXPECT_EQ(*back, s) << pretty;
    // The same text read inside a held value.
    auto held = read_held_value<ContentSelector>(node(pretty), Flavour::Json);
    // The writer puts the kind as a word, and the held reader must take that as well as a
    // position.
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(*held, s) << pretty;
  }
  // These two are the same spec selector and differ only in projection and required. If equality
  // ignored those members, the round trip above would pass even when they were lost.
  EXPECT_NE(selectors[0], selectors[1]);
}

TEST(Projection, ReadAloneFromAJsonDocument) {
  // Alone, a projection may be a word or a map with one key over null, as inside a selector.
  auto body = read_json_text<Projection>(R"("body")");
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, Projection::Body);
  auto full = read_json_text<Projection>(R"({"full": null})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(*full, Projection::Full);
  EXPECT_EQ(without_position(json_outcome<Projection>(R"("Body")")),
            fmt::format("unknown variant `Body`, expected {}", kFiveProjections));
  // An empty map under the word is refused here, though a selector's projection member accepts it.
  EXPECT_EQ(without_position(json_outcome<Projection>(R"({"full":{}})")),
            "invalid type: map, expected unit");
  // Null means no projection only as a member of a selector; as the whole document it is an error.
  EXPECT_EQ(without_position(json_outcome<Projection>("null")), "expected value");
  EXPECT_EQ(*render_compact_json(write_projection(Projection::Signature)), R"("signature")");
  // Frontmatter: a text, or a tag naming the word over a null.
  auto tagged = read_yaml_value<Projection>(yaml("!declaration ~"));
  ASSERT_TRUE(tagged) << tagged.error();
  EXPECT_EQ(*tagged, Projection::Declaration);
  // Read directly from YAML, the map form is refused and a tag is required. Within a held selector
  // the map form is accepted, as in the frontmatter rows of the held-side test.
  EXPECT_EQ(yaml_outcome<Projection>(yaml("{body: ~}")),
            "invalid type: map, expected a Value::Tagged enum");
}

}  // namespace
}  // namespace brackwell
