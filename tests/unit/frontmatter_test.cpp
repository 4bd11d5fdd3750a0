// The typed frontmatter and parse_frontmatter: the 37-key read, extra keys,
// the extends/refines expansion and the supersedes reduction.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/refs/unit_ref.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/frontmatter_split.h"
#include "core/support/yaml_loader.h"
#include "tests/support/read_outcome.h"

namespace brackwell {
namespace {

// Tests append more YAML to this text, so it has to end in a line break. Repeating one of its keys
// in the appended part is a duplicate field, not an override.
constexpr const char* kRequired =
    "id: 049-compile-one-spec\n"
    "title: Compile one spec\n"
    "status: draft\n"
    "created: 2024-05-01\n"
    "summary: s\n";

// The given yaml must end in a line break or be empty. Otherwise the closing delimiter would join
// its last line and the block would count as unterminated.
std::string spec_md(std::string_view yaml) {
  return "---\n" + std::string(yaml) + "---\nbody\n";
}

// The compiler reads the flat document; a loaded value of the same block
// must read the same, value for value and message for message.
void expect_flat_read_as_loaded(std::string_view yaml) {
  testing::LoadedYaml loaded = testing::load_yaml_both_ways(yaml);
  // A block that YAML itself refuses leaves no value to read; the caller's own parse then reports
  // that failure.
  if (loaded.status) testing::read_both_ways<Frontmatter>(loaded, yaml);
}

// "ok" or the error's text as the user reads it after "parse error: ".
std::string outcome(std::string_view yaml, std::vector<std::string> declared = {}) {
  // Both helpers, outcome and parsed, run this comparison first, so the tables below exercise the
  // two readings without asking for it.
  expect_flat_read_as_loaded(yaml);
  auto parsed = parse_frontmatter(spec_md(yaml), declared);
  if (parsed) return "ok";
  return format_frontmatter_error(parsed.error()).message();
}

Frontmatter parsed(std::string_view yaml, std::vector<std::string> declared = {}) {
  expect_flat_read_as_loaded(yaml);
  auto f = parse_frontmatter(spec_md(yaml), declared);
  // The message is built only when the expectation fails, so error() is not called on a result
  // that holds a value.
  EXPECT_TRUE(f) << format_frontmatter_error(f.error()).message();
  // The default value lets the test run on after the recorded failure instead of dereferencing an
  // error.
  return f ? *f : Frontmatter{};
}

TEST(Frontmatter, OnlyTheRequiredKeys) {
  Frontmatter f = parsed(kRequired);
  // Starting from a default Frontmatter makes the comparison below cover the fields the text does
  // not set, too.
  Frontmatter expected;
  expected.id = "049-compile-one-spec";
  expected.title = "Compile one spec";
  expected.status = Status::Draft;
  expected.created = "2024-05-01";
  expected.summary = "s";
  EXPECT_EQ(f, expected);
  EXPECT_TRUE(f.extra.empty());

  // Key order is irrelevant, and a tag on the whole block is dropped.
  EXPECT_EQ(parsed("!spec\nsummary: s\ncreated: 2024-05-01\nstatus: draft\n"
                   "title: Compile one spec\nid: 049-compile-one-spec\n"),
            expected);
}

TEST(Frontmatter, TypedReadMessages) {
  struct Case {
    std::string extra_yaml;  // appended to the required keys, or a whole block
    std::string outcome;
    // Set where a required key is itself absent or wrongly typed. Such a line cannot be appended
    // to kRequired, because the key would then occur twice.
    bool whole = false;
  };
  const std::string status_words = "one of `draft`, `approved`, `superseded`, `retired`";
  // Words match by case, so `Draft` is an unknown variant, while an empty status is a wrong type.
  // A tag does not make a key different: `!x id` after `id` is a duplicate, and so are settledBy
  // and settled_by, two spellings of one field. A null item in extends, moves or relocates reads
  // like an item without keys and fails on its first missing field, whereas a string item in
  // impacts or traceability is a wrong type.
  const Case cases[] = {
      {"id: a\ntitle: t\nstatus: Draft\ncreated: c\nsummary: s\n",
       "invalid frontmatter: unknown variant `Draft`, expected " + status_words, true},
      {"id: a\ntitle: t\nstatus:\ncreated: c\nsummary: s\n",
       "invalid frontmatter: invalid type: unit value, expected a Value::Tagged enum", true},
      {"id: a\ntitle: t\nstatus: draft\ncreated: 2024\nsummary: s\n",
       "invalid frontmatter: invalid type: integer `2024`, expected a string", true},
      {"id: a\ntitle:\nstatus: draft\ncreated: c\nsummary: s\n",
       "invalid frontmatter: invalid type: unit value, expected a string", true},
      {"status: draft\n", "invalid frontmatter: missing field `id`", true},
      {"id: a\nstatus: draft\n", "invalid frontmatter: missing field `title`", true},
      {"id: a\nTitle: t\nstatus: draft\ncreated: c\nsummary: s\n",
       "invalid frontmatter: missing field `title`", true},
      // A wrongly typed member is reported before a missing one.
      {"status: 5\n",
       "invalid frontmatter: invalid type: integer `5`, expected a Value::Tagged enum", true},
      {"implementation: done\n",
       "invalid frontmatter: unknown variant `done`, expected one of `pending`, `in-progress`, "
       "`complete`, `n-a`, `n/a`, `deferred`"},
      {"risk: urgent\n",
       "invalid frontmatter: unknown variant `urgent`, expected one of `low`, `medium`, `high`, "
       "`critical`"},
      {"depends_on: 049-x\n",
       "invalid frontmatter: invalid type: string \"049-x\", expected a sequence"},
      {"obligations: {a: 1}\n", "invalid frontmatter: invalid type: map, expected a sequence"},
      {"authors: [ann, 7]\n", "invalid frontmatter: invalid type: integer `7`, expected a string"},
      {"owner: 7\n", "invalid frontmatter: invalid type: integer `7`, expected a string"},
      {"1: x\n", "invalid frontmatter: invalid type: integer `1`, expected field identifier"},
      {"!x id: b\n", "invalid frontmatter: duplicate field `id`"},
      {"owner: ~\n!t owner: x\n", "invalid frontmatter: duplicate field `owner`"},
      {"conflicts:\n- {obligation: o, reason: r, resolution: pending, settledBy: a, "
       "settled_by: b}\n",
       "invalid frontmatter: duplicate field `settledBy`"},
      {"extends: [~]\n", "invalid frontmatter: missing field `spec`"},
      {"impacts: [\"001-a#r\"]\n",
       "invalid frontmatter: invalid type: string \"001-a#r\", expected struct Impact"},
      {"intent: {goal: x, nonGoals: [y]}\n",
       "invalid frontmatter: unknown field `nonGoals`, expected `goal` or `non_goals`"},
      {"supersedes: [7]\n",
       "invalid frontmatter: data did not match any variant of untagged enum SupersedeItem"},
      {"moves: [~]\n", "invalid frontmatter: missing field `from`"},
      {"relocates: [~]\n", "invalid frontmatter: missing field `spec`"},
      {"traceability: [x]\n",
       "invalid frontmatter: invalid type: string \"x\", expected struct TraceDeclaration"},
      {"establishes: [\" \"]\n", "invalid frontmatter: unit path must not be empty"},
  };
  for (const auto& c : cases) {
    std::string yaml = c.whole ? c.extra_yaml : std::string(kRequired) + c.extra_yaml;
    EXPECT_EQ(outcome(yaml), c.outcome) << yaml;
  }
}

TEST(Frontmatter, ValuesOfTheKnownKeys) {
  // A known key with no value reads as if it were absent: owner and intent stay empty and
  // depends_on is an empty list. `origin: {}` is different, since an empty mapping makes the
  // member present with its defaults.
  Frontmatter f = parsed(std::string(kRequired) +
                         "implementation: n/a\nrisk: !high\nowner:\nintent:\ndepends_on:\n"
                         "origin: {}\ntitle_case: x\n");
  // `n/a` and `n-a` are two spellings of one value, and name_of gives back `n-a` for either of
  // them.
  EXPECT_EQ(f.implementation, Implementation::NotApplicable);
  EXPECT_EQ(name_of(*f.implementation), "n-a");
  EXPECT_EQ(parsed(std::string(kRequired) + "implementation: n-a\n").implementation,
            Implementation::NotApplicable);
  // Written as `!high` in the text: a tag with no value after it selects the variant just as the
  // plain word would.
  EXPECT_EQ(f.risk, Risk::High);
  EXPECT_FALSE(f.owner);
  EXPECT_FALSE(f.intent);
  EXPECT_TRUE(f.depends_on.empty());
  ASSERT_TRUE(f.origin);
  EXPECT_FALSE(f.origin->retroactive);

  // `title_x`, like `title_case` above, begins with the name of a known key but is an extra key
  // and leaves title alone. The quoted numbers are strings and keep their leading zeros.
  f = parsed(std::string(kRequired) +
             "title_x: 1\n"
             "conflicts: [{obligation: o, reason: r, resolution: pending, settled_by: \"002\"}]\n"
             "moves: [{from: a, kind: removed, answered_by: '031'}]\n");
  ASSERT_EQ(f.conflicts.size(), 1u);
  EXPECT_EQ(f.conflicts[0].settled_by, "002");
  ASSERT_EQ(f.moves.size(), 1u);
  EXPECT_EQ(f.moves[0].answered_by, "031");
}

TEST(Frontmatter, ExtendsRefinesAndSupersedesRewrite) {
  Frontmatter f = parsed(std::string(kRequired) +
                         "extends:\n"
                         "- {spec: 012-base, paths: [a.md, b.md], nature: additive}\n"
                         "- {spec: \"013\", unit: c.md, paths: ~}\n"
                         "refines:\n"
                         "- {aspect: perf, paths: [\"\"], refines_specs: [\"001\"]}\n"
                         "supersedes:\n"
                         "- 005-plain\n"
                         "- {spec: 007-old, scope: full, note: n}\n"
                         "- {spec: 008-part, scope: partial, unit: d.rs, rationale: r}\n");
  // The first entry has two paths and becomes two items that share its spec and nature; the second
  // has a unit and null paths, which count as no paths, and stays one item. That makes three. The
  // size is asserted first because the indexing below would otherwise run past the end.
  ASSERT_EQ(f.extends.size(), 3u);
  EXPECT_EQ(f.extends[0], (ExtendItem{"012-base", UnitRef::of_file("a.md"), {}, "additive"}));
  EXPECT_EQ(f.extends[1], (ExtendItem{"012-base", UnitRef::of_file("b.md"), {}, "additive"}));
  EXPECT_EQ(f.extends[2], (ExtendItem{"013", UnitRef::of_file("c.md"), {}, {}}));
  ASSERT_EQ(f.refines.size(), 1u);
  // The empty path survives the expansion as a file unit with an empty path, although a blank unit
  // in establishes is refused.
  EXPECT_EQ(f.refines[0], (RefineItem{"perf", UnitRef::of_file(""), {}, {"001"}}));
  ASSERT_EQ(f.supersedes.size(), 3u);
  EXPECT_EQ(f.supersedes[0], SupersedeItem{"005-plain"});
  // Full scope is the same as naming the spec, so the item is reduced to its id and the note is
  // lost. Partial scope, checked next, keeps its unit and rationale.
  EXPECT_EQ(f.supersedes[1], SupersedeItem{"007-old"});
  // std::get throws when the other form is held, so the form is asserted before it is taken.
  ASSERT_FALSE(f.supersedes[2].is_plain());
  EXPECT_EQ(
      std::get<SupersedeScoped>(f.supersedes[2].form),
      (SupersedeScoped{"008-part", SupersedeScope::Partial, UnitRef::of_file("d.rs"), {}, "r"}));

  // Carrying both keys is tested before the list is looked at: `unit: a.md, paths: []` gets the
  // message about both, not the one about an empty list. An empty list is an error, while `paths:
  // ~` was accepted above.
  const struct {
    std::string yaml;
    std::string outcome;
  } refused[] = {
      {"extends: [{spec: 012-base, unit: a.md, paths: [b.md]}]\n",
       "extends item for spec '012-base' cannot carry both unit: and paths:"},
      {"extends: [{spec: 012-base, unit: a.md, paths: []}]\n",
       "extends item for spec '012-base' cannot carry both unit: and paths:"},
      {"extends: [{spec: 012-base, paths: []}]\n",
       "extends item for spec '012-base' has an empty paths: list"},
      {"refines: [{aspect: perf, unit: a, paths: [b]}]\n",
       "refines item for aspect 'perf' cannot carry both unit: and paths:"},
      {"refines: [{aspect: perf, paths: []}]\n",
       "refines item for aspect 'perf' has an empty paths: list"},
      // extends is checked before refines.
      {"refines: [{aspect: perf, paths: []}]\nextends: [{spec: x, paths: []}]\n",
       "extends item for spec 'x' has an empty paths: list"},
  };
  for (const auto& c : refused) EXPECT_EQ(outcome(std::string(kRequired) + c.yaml), c.outcome);
}

TEST(Frontmatter, ExtraKeys) {
  // None of these keys is declared. The null `note` is dropped, the tag on `!t b` is removed, and
  // the date stays a string. 18446744073709551615 is above the signed 64-bit maximum and becomes a
  // double, which loses its last digits.
  Frontmatter f = parsed(std::string(kRequired) +
                         "reviewed: true\ncount: 3\nratio: 0.5\ntags: [a, !t b]\nnote: ~\n"
                         "big: 18446744073709551615\nneg: -4\nwhen: 2024-05-01\n");
  // The keys come out sorted, not in the order they were written.
  EXPECT_EQ(Json(f.extra).dump(), R"({"big":1.8446744073709552e+19,"count":3,"neg":-4,"ratio":0.5,)"
                                  R"("reviewed":true,"tags":["a","b"],"when":"2024-05-01"})");
  EXPECT_TRUE(f.extra.at("big").is_number_float());

  // Declaring a key lifts the limits on its value: nested maps are kept, nulls inside them too,
  // and the large integer stays exact and unsigned. A null directly under a declared key, as in
  // `gone`, is still dropped.
  f = parsed(std::string(kRequired) +
                 "meta: {b: [1, true], a: null}\nbig: 18446744073709551615\n"
                 "gone: ~\nlist: [x, {y: 1}]\n",
             {"big", "meta", "gone", "list", "id"});
  EXPECT_EQ(Json(f.extra).dump(),
            R"({"big":18446744073709551615,"list":["x",{"y":1}],"meta":{"a":null,"b":[1,true]}})");
  EXPECT_TRUE(f.extra.at("big").is_number_unsigned());
  // A known key is never an extra key, even when declared.
  EXPECT_EQ(f.extra.count("id"), 0u);

  // Keys that differ only by a tag: the later value is kept.
  f = parsed(std::string(kRequired) + "x: 1\n!t x: 2\n");
  // Extra keys are more lenient here than known ones, where `!x id` after `id` is refused as a
  // duplicate field.
  EXPECT_EQ(f.extra.at("x"), 2);

  // The same value can fail for different reasons: `meta: {a: 1}` is refused as a map when
  // undeclared, but would pass when declared. The declared keys here fail on what JSON cannot
  // hold, namely a tag, a non-string key or an infinite number, even one inside a list. Their
  // messages name the key; those for undeclared keys do not.
  const struct {
    std::string yaml;
    std::vector<std::string> declared;
    std::string outcome;
  } refused[] = {
      {"bad: .inf\n", {}, "unsupported numeric extra-frontmatter value"},
      {"tags: [a, 1]\n", {}, "extra-frontmatter lists must contain only strings"},
      {"meta: {a: 1}\n",
       {},
       "extra-frontmatter values must be scalars or string lists, not nested maps"},
      {"flag: !custom yes\n",
       {},
       "extra-frontmatter values must be scalars or string lists, not nested maps"},
      {"meta: !custom x\n",
       {"meta"},
       "declared extra-frontmatter key 'meta' carries an unrepresentable YAML value: YAML tag "
       "'!custom' is not JSON-representable"},
      {"meta: {1: x}\n",
       {"meta"},
       "declared extra-frontmatter key 'meta' carries an unrepresentable YAML value: non-string "
       "mapping key is not JSON-representable"},
      {"meta: [1, -.inf]\n",
       {"meta"},
       "declared extra-frontmatter key 'meta' carries an unrepresentable YAML value: non-finite "
       "number -inf is not JSON-representable"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(outcome(std::string(kRequired) + c.yaml, c.declared), c.outcome) << c.yaml;

  // This compares the error value before it is formatted, with the key and the reason as separate
  // fields, where the table above sees just the finished sentence.
  auto unrepresentable = parse_frontmatter(spec_md(std::string(kRequired) + "meta: .nan\n"),
                                           std::vector<std::string>{"meta"});
  // Calling error() on a result that holds a value is undefined, so the test has to stop here if
  // the parse succeeded.
  ASSERT_FALSE(unrepresentable);
  EXPECT_EQ(unrepresentable.error(),
            (FrontmatterError{UnrepresentableDeclaredValue{
                "meta", "non-finite number NaN is not JSON-representable"}}));
}

TEST(Frontmatter, BlockAndLoadFailures) {
  // Takes a whole text, since the delimiters are under test as well, and keeps the "parse error: "
  // prefix that outcome leaves out.
  auto text_outcome = [](std::string_view text) {
    auto r = parse_frontmatter_plain(text);
    return r ? std::string("ok") : format_command_error(r.error());
  };
  EXPECT_EQ(text_outcome("no block\n"),
            "parse error: spec.md must begin with a YAML frontmatter block delimited by '---'");
  EXPECT_EQ(text_outcome("---\nid: a\n"),
            "parse error: unterminated frontmatter block (missing closing '---')");
  EXPECT_EQ(text_outcome("---\n---\n"), "parse error: frontmatter must be a YAML mapping");
  EXPECT_EQ(text_outcome("---\n- a\n---\n"), "parse error: frontmatter must be a YAML mapping");
  // Just the beginning is compared, as the rest is the YAML loader's own wording.
  EXPECT_TRUE(text_outcome("---\nid: a\nid: b\n---\n")
                  .starts_with("parse error: invalid YAML frontmatter: "));

  // Hostile blocks meet the loader's caps and fail as ordinary YAML errors.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // From b to j, a key holds ten aliases of the key before it. With 10 scalars in a, b stands for
  // 100 and j for 10 to the power of 10, from a text of ten lines. The cast is needed because c -
  // 1 is an int, which fmt would print as a number, 97 in place of the letter a.
  for (char c = 'b'; c <= 'j'; ++c)
    laughs +=
        fmt::format("{0}: &{0} [*{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}]\n", c,
                    static_cast<char>(c - 1));
  EXPECT_TRUE(text_outcome("---\n" + laughs + "---\n")
                  .starts_with("parse error: invalid YAML frontmatter: "));
  // The brackets are balanced, so the text is valid YAML and its depth of 200 is what gets it
  // refused.
  std::string deep = "x: " + std::string(200, '[') + std::string(200, ']') + "\n";
  EXPECT_TRUE(text_outcome("---\n" + deep + "---\n")
                  .starts_with("parse error: invalid YAML frontmatter: "));
}

// Each thread keeps its document from one spec to the next: what one spec
// held never shows in the next one, whether it parsed or failed.
TEST(Frontmatter, NoSpecSeesWhatTheSpecBeforeItHeld) {
  // Fills lists, nested mappings and an extra key, so that anything left over would show in the
  // bare spec parsed right after it.
  const std::string full = std::string(kRequired) +
                           "authors: [ann, bo]\nowner: team\ndepends_on: [001-a, 002-b]\n"
                           "establishes:\n  - src/a.rs\n  - {kind: directory, path: src/b}\n"
                           "traceability:\n  - id: t\n    obligation: 049-x#REQ-1\n"
                           "    relation: implemented-by\n"
                           "    target: {kind: unit, spec: 049-x, unit: {kind: file, path: a}}\n"
                           "tags: [x, y]\n";
  // The order matters. A full spec comes before a bare one, a shorter tags list comes after a
  // longer one, and the three kinds of failure, a wrong type, a duplicate key and broken syntax,
  // are each followed by a spec that should parse or fail on its own account.
  const std::string texts[] = {
      spec_md(full),
      spec_md(kRequired),
      spec_md(std::string(kRequired) + "owner: [oops]\n"),
      spec_md("id: a\nid: b\n"),
      spec_md(std::string(kRequired) + "tags: [z]\n"),
      spec_md("[unclosed\n"),
      spec_md("id: 001-a\ntitle: t\nstatus: approved\ncreated: c\nsummary: s\n"),
  };
  using Parsed = std::expected<Frontmatter, FrontmatterError>;
  std::vector<Parsed> in_turn;
  // These parses run on one thread, one after the other, so they share whatever that thread keeps.
  for (const std::string& text : texts) in_turn.push_back(parse_frontmatter(text, {}));
  for (size_t i = 0; i < std::size(texts); ++i) {
    std::optional<Parsed> alone;
    // A new thread has no earlier spec behind it, so its result is the reference. It is joined at
    // once because the lambda writes alone and reads i by reference; reading alone before the join
    // would be a data race.
    std::thread([&] { alone = parse_frontmatter(texts[i], {}); }).join();
    EXPECT_EQ(in_turn[i], *alone) << texts[i];
  }
}

}  // namespace
}  // namespace brackwell

namespace brackwell {
namespace {

// A spec whose other fields are in error still says what it claims; one
// whose claims cannot be read says nothing.
TEST(Frontmatter, ClaimsReadDespiteOtherFieldErrors) {
  struct Case {
    std::string name;
    std::string yaml;
    std::optional<std::string> establishes;  // the first unit's text, or nothing read
    // Draft is also what a status that cannot be read leaves behind, as the first case shows with
    // `bogus`.
    Status status = Status::Draft;
  };
  const std::string claim = "establishes: [src/a.rs]\n";
  const std::vector<Case> cases = {
      {"an invalid status",
       "id: 004-x\ntitle: T\nstatus: bogus\ncreated: 2024-05-01\nsummary: s\n" + claim,
       "file:src/a.rs"},
      {"a missing summary and title", "id: 004-x\nstatus: approved\ncreated: 2024-05-01\n" + claim,
       "file:src/a.rs", Status::Approved},
      {"a malformed lifecycle key", "id: 004-x\nstatus: draft\nrisk: [1, 2]\norigin: 7\n" + claim,
       "file:src/a.rs"},
      {"extends paths expanded", "id: 004-x\nextends:\n  - {spec: 001-a, paths: [src/b.rs]}\n",
       std::nullopt},
      {"claims that cannot be read", "id: 004-x\nstatus: draft\nestablishes: {kind: 7}\n",
       std::nullopt},
      {"no id", "status: draft\n" + claim, std::nullopt},
      {"a block that is no mapping", "- id: 004-x\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Frontmatter> read = parse_frontmatter_claims(spec_md(c.yaml), {});
    // The full parse has to fail for every case, or the claims reader would not be shown to
    // recover anything.
    EXPECT_FALSE(parse_frontmatter(spec_md(c.yaml), {}).has_value());
    // Picked out by name because it claims through extends: its establishes is empty although
    // claims are read, and the branch below would take that to mean nothing was read. Renaming the
    // case in the table means renaming it here.
    if (c.name == "extends paths expanded") {
      ASSERT_TRUE(read.has_value());
      ASSERT_EQ(read->extends.size(), 1u);
      ASSERT_TRUE(read->extends[0].unit.has_value());
      EXPECT_EQ(format_unit_ref(*read->extends[0].unit), "file:src/b.rs");
      continue;
    }
    if (!c.establishes) {
      EXPECT_FALSE(read.has_value());
      continue;
    }
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, "004-x");
    EXPECT_EQ(read->status, c.status);
    ASSERT_EQ(read->establishes.size(), 1u);
    EXPECT_EQ(format_unit_ref(read->establishes[0]), *c.establishes);
  }
  // A spec that parses whole is read whole.
  const std::string whole = spec_md(std::string(kRequired) + claim);
  // value() throws if the full parse fails, so two failed reads cannot pass as equal.
  EXPECT_EQ(parse_frontmatter_claims(whole, {}), parse_frontmatter(whole, {}).value());
}

}  // namespace
}  // namespace brackwell
