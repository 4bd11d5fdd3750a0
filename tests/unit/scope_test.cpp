/*
 * Follows a scope request from JSON text to its results. Parsing yields a ScopeRequest, and
 * validation turns its paths into one sorted list in which overlapping paths share a role. From
 * there a request is either evaluated against a registry and an index, giving owners and findings,
 * or compared with a second request, giving conflicts. The fixture holds the small registry and
 * index that the evaluation tests share, while the comparison tests need neither. Both outcomes
 * are checked as values, as JSON and as text lines.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/gates/scope_comparison.h"
#include "core/gates/scope_evaluation.h"
#include "core/gates/scope_paths.h"
#include "core/gates/scope_request.h"

namespace brackwell {
namespace {

// Folds a result into one string, so that a table can hold accepted and refused cases side by side
// and a failed check prints the error itself.
template <class T>
std::string scope_error_text(const Result<T>& result) {
  return result ? std::string("accepted") : format_command_error(result.error());
}

// A text that does not parse is recorded as a test failure and gives an empty request, so the
// caller runs on without touching a missing value.
ScopeRequest scope_request_of(std::string_view text) {
  auto request = parse_scope_request(text);
  EXPECT_TRUE(request.has_value()) << scope_error_text(request);
  return request ? std::move(*request) : ScopeRequest{};
}

// Members left out of the object read as empty lists, and a shared item may be an object or a
// pair: `["b", []]` is path "b" with an empty list. Parsing lets that empty list through;
// validation is what refuses it.
TEST(ScopeRequestReading, ObjectAndArrayForms) {
  EXPECT_EQ(scope_request_of(R"({"id": null, "ownSpec": "001",
                           "shared": [{"path": "a", "with": ["002"]}, ["b", []]]})"),
            (ScopeRequest{.id = std::nullopt,
                          .own_spec = "001",
                          .mutable_paths = {},
                          .shared = {{"a", {"002"}}, {"b", {}}},
                          .read_only = {}}));
  // The array form goes by position: id, ownSpec, mutable, shared, readOnly.
  EXPECT_EQ(
      scope_request_of(R"(["w", "001", ["m"], [], ["r"]])"),
      (ScopeRequest{
          .id = "w", .own_spec = "001", .mutable_paths = {"m"}, .shared = {}, .read_only = {"r"}}));
  // Trailing positions may be left out once ownSpec is there; `["w"]` alone is refused in the next
  // test.
  EXPECT_EQ(scope_request_of(R"([null, "001"])").own_spec, "001");
}

TEST(ScopeRequestReading, RefusalsNameTheMemberAndPosition) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count from 1 and point at the closing quote of the offending key: in the first text
  // `"readonly"` fills columns 20 to 29, hence column 29. The texts are compared as prefixes, so a
  // message may go on after what is listed here, for instance with a position.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"ownSpec": "001", "readonly": []})",
            "invalid scope request: unknown field `readonly`, expected one of `id`, `ownSpec`, "
            "`mutable`, `shared`, `readOnly` at line 1 column 29"},
           {R"({"ownSpec": "001", "ownSpec": "002"})",
            "invalid scope request: duplicate field `ownSpec` at line 1 column 28"},
           {R"({"mutable": ["a"]})", "invalid scope request: missing field `ownSpec`"},
           {R"({"ownSpec": "001", "mutable": null})",
            "invalid scope request: invalid type: null, expected a sequence"},
           {R"({"ownSpec": "001", "mutable": ["a", 7]})",
            "invalid scope request: invalid type: integer `7`, expected a string"},
           {R"({"ownSpec": "001", "shared": [{"path": "a"}]})",
            "invalid scope request: missing field `with`"},
           {R"(["w"])", "invalid scope request: invalid length 1, expected struct ScopeRequest"},
           {R"(["w", "001", [], [], [], []])", "invalid scope request: trailing characters"},
           {R"({"ownSpec": "001"} {})", "invalid scope request: trailing characters"},
           {"", "invalid scope request: EOF while parsing a value"},
       }) {
    auto request = parse_scope_request(c.text);
    // Stops the test on an accepted text, since the lines below read the error.
    ASSERT_FALSE(request.has_value()) << c.text;
    EXPECT_EQ(request.error().kind(), ErrorKind::Usage);
    EXPECT_TRUE(
        format_command_error(request.error()).starts_with(std::string("usage error: ") + c.error))
        << c.text << "\n"
        << format_command_error(request.error());
  }
}

TEST(ScopePathValidation, OnlyEmptyAbsoluteAndDotDotAreRefused) {
  struct Case {
    const char* path;
    const char* error;  // null: accepted
  };
  // A segment is refused when it is exactly "..", so "..a" and "a/..b/" pass. Backslashes and
  // drive letters get no special treatment: "C:/x" does not begin with a slash and therefore
  // counts as relative.
  for (const Case& c : std::initializer_list<Case>{
           {"a//b", nullptr},
           {"a/./b", nullptr},
           {"a\\b", nullptr},
           {"..a", nullptr},
           {"a/..b/", nullptr},
           {"C:/x", nullptr},
           {"", "usage error: a scope path may not be empty"},
           {"/a", "usage error: scope path '/a' is absolute: paths are repo-relative"},
           {"..", "usage error: scope path '..' carries a '..' segment"},
           {"a/../b", "usage error: scope path 'a/../b' carries a '..' segment"},
           {"a/..", "usage error: scope path 'a/..' carries a '..' segment"},
           {"../", "usage error: scope path '../' carries a '..' segment"},
       }) {
    auto valid = validate_scope_path(c.path);
    EXPECT_EQ(scope_error_text(valid), c.error ? c.error : "accepted") << c.path;
  }
}

TEST(ScopeRequestValidation, RolesMergeAndMayNotOverlap) {
  struct Case {
    const char* text;
    const char* error;
  };
  // These errors are written without their "usage error: " prefix, which the check below adds.
  // Overlap goes both ways: a readOnly path under a mutable one is refused, and so is a mutable
  // path under a readOnly one, with or without a slash at the end of the outer path.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"ownSpec": "1"})",
            "a scope names at least one path across mutable, shared or readOnly"},
           {R"({"ownSpec": "1", "shared": [{"path": "a", "with": []}]})",
            "shared path 'a' names an empty 'with': a shared path must name at least one other "
            "spec"},
           {R"({"ownSpec": "1", "mutable": ["src/"], "readOnly": ["src/lib.rs"]})",
            "'src/' (mutable) and 'src/lib.rs' (readOnly) name one path under two roles"},
           {R"({"ownSpec": "1", "mutable": ["src"], "readOnly": ["src/lib.rs"]})",
            "'src' (mutable) and 'src/lib.rs' (readOnly) name one path under two roles"},
           {R"({"ownSpec": "1", "mutable": ["src/lib.rs"], "readOnly": ["src/"]})",
            "'src/lib.rs' (mutable) and 'src/' (readOnly) name one path under two roles"},
           // The shared path comes before the readOnly one in the candidate list.
           {R"({"ownSpec": "1", "mutable": ["z/q"], "readOnly": ["z"],
                "shared": [{"path": "z/", "with": ["2"]}]})",
            "'z/q' (mutable) and 'z/' (shared) name one path under two roles"},
           {R"({"ownSpec": "1", "shared": [{"path": "b", "with": ["2"]}], "readOnly": ["b"]})",
            "'b' (shared) and 'b' (readOnly) name one path under two roles"},
           // The first bad path of a role ends the check, mutable before readOnly.
           {R"({"ownSpec": "1", "mutable": ["ok", "/abs"], "readOnly": ["a/.."]})",
            "scope path '/abs' is absolute: paths are repo-relative"},
       }) {
    auto paths = validate_scope_request(scope_request_of(c.text));
    EXPECT_EQ(scope_error_text(paths), std::string("usage error: ") + c.error) << c.text;
  }

  // Paths may nest within one role, so "src" and "src/a" are both kept, while the repeated "src"
  // is merged. "srcy" may be readOnly beside the mutable "src", because a path covers another at a
  // slash and not at any shared prefix. The two entries for "x" become one whose `with` is the
  // sorted union of B and A, B.
  auto paths = validate_scope_request(scope_request_of(
      R"({"ownSpec": "1", "mutable": ["src", "srcx/a", "src", "src/a"], "readOnly": ["srcy"],
          "shared": [{"path": "x", "with": ["B"]}, {"path": "x", "with": ["A", "B"]}]})"));
  ASSERT_TRUE(paths.has_value()) << scope_error_text(paths);
  EXPECT_EQ(*paths, (std::vector<NormalizedScopePath>{{"src", ScopeRole::Mutable, {}},
                                                      {"src/a", ScopeRole::Mutable, {}},
                                                      {"srcx/a", ScopeRole::Mutable, {}},
                                                      {"srcy", ScopeRole::ReadOnly, {}},
                                                      {"x", ScopeRole::Shared, {"A", "B"}}}));
}

// Spellings of one path are one path: merged within a role, overlapping
// across roles, and kept in their plain form.
TEST(ScopeRequestValidation, PathsAreTakenInTheirPlainForm) {
  // "./src//a" and "src/a/." both come down to "src/a" and merge. A slash at the end survives,
  // though a run of them shrinks to one, so "d//" becomes "d/"; this matters later, where "crates"
  // and "crates/" get different owners.
  auto paths = validate_scope_request(scope_request_of(
      R"({"ownSpec": "1", "mutable": ["./src//a", "src/a/.", "d//"],
          "shared": [{"path": "x/./y", "with": ["B"]}, {"path": "x//y", "with": ["A"]}]})"));
  ASSERT_TRUE(paths.has_value()) << scope_error_text(paths);
  EXPECT_EQ(*paths, (std::vector<NormalizedScopePath>{{"d/", ScopeRole::Mutable, {}},
                                                      {"src/a", ScopeRole::Mutable, {}},
                                                      {"x/y", ScopeRole::Shared, {"A", "B"}}}));
  // The message quotes the plain forms, not the spellings in the request.
  EXPECT_EQ(scope_error_text(validate_scope_request(scope_request_of(
                R"({"ownSpec": "1", "mutable": ["./src"], "readOnly": ["src//lib.rs"]})"))),
            "usage error: 'src' (mutable) and 'src/lib.rs' (readOnly) name one path under two "
            "roles");
  // Dropping the "." segment would leave no path at all, so this one is refused rather than
  // reduced to an empty string.
  EXPECT_EQ(scope_error_text(validate_scope_path(".")),
            "usage error: scope path '.' names the repository root, not a path in it");
}

// The lookup finds exactly what comparing every pair finds.
TEST(ScopePathOverlap, LookupAgreesWithPairwiseComparison) {
  // The words are picked to be awkward in sorted order. '-' sorts before '/' and '0' after it, so
  // "a-b" falls between "a" and "a/b" although "a" does not cover it. A lookup that walks on from
  // "a" and stops at the first path it does not cover would miss "a/b".
  const std::vector<std::string> words = {"a",   "b",     "a/", "a/b", "a//b", "a/b/", "ab",
                                          "a-b", "a/b/c", "a0", "b/a", "a//",  "/",    "a/./b"};
  // The fixed seed makes each run draw the same 200 subsets, so a failure can be repeated.
  std::minstd_rand rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> owned;
    for (const std::string& word : words)
      if (rng() % 2) owned.push_back(word);
    std::sort(owned.begin(), owned.end());
    // The views are taken after the sort: sorting moves text between the strings, and views made
    // earlier could end up showing other words.
    const std::vector<std::string_view> sorted(owned.begin(), owned.end());
    for (const std::string& path : words) {
      std::vector<size_t> expected, found;
      for (size_t i = 0; i < sorted.size(); ++i)
        if (paths_overlap(sorted[i], path)) expected.push_back(i);
      // The result holds indices into the sorted list. Comparing whole vectors also pins their
      // ascending order and that none comes twice. The path looked up need not be in the subset
      // itself.
      find_overlapping_paths(sorted, path, found);
      EXPECT_EQ(found, expected) << path;
    }
  }
  // A path overlaps itself, with or without a slash at the end, and what lies below it; "srcx"
  // merely begins with the same letters.
  EXPECT_TRUE(paths_overlap("src", "src/a"));
  EXPECT_TRUE(paths_overlap("crates/", "crates/core/"));
  EXPECT_FALSE(paths_overlap("src", "srcx"));
  EXPECT_TRUE(paths_overlap("src/", "src"));
}

// Members are initialized in the order written, so `unit` reads the file name before `locations`
// moves it away. With ownership false the spec still refers to the file but does not count as its
// owner.
ResolvedUnit scope_owned_file(std::string file, bool ownership = true) {
  return {.unit = UnitRef::of_file(file),
          .source_field = RelationKind::Establishes,
          .ownership = ownership,
          .locations = {{std::move(file), std::nullopt}}};
}

SpecRecord scope_spec_record(std::string id, std::vector<SupersedeItem> supersedes = {}) {
  SpecRecord record;
  record.id = std::move(id);
  record.supersedes = std::move(supersedes);
  return record;
}

// Holds a registry and an index just large enough for each way a path can get its owners: a file
// with one owner, a file with two, a directory, and a spec that another one supersedes.
class ScopeEvaluationTest : public ::testing::Test {
 protected:
  ScopeEvaluationTest() {
    // 004-heir supersedes 005-dir, so what 005-dir owns gains a second owner. 006-x and 006-y
    // share an ordinal on purpose, which makes the reference "006" ambiguous.
    registry.specs = {
        scope_spec_record("001-own"), scope_spec_record("002-b"),
        scope_spec_record("003-c"),   scope_spec_record("004-heir", {SupersedeItem{"005-dir"}}),
        scope_spec_record("005-dir"), scope_spec_record("006-x"),
        scope_spec_record("006-y")};
    index.build.content_hash = std::string(64, 'f');
    // src/both.rs belongs to two specs. src/own.rs is listed by two as well, but 002-b's unit
    // carries no ownership, so 001-own stays its single owner. 005-dir owns a whole directory by
    // path and one file by unit.
    index.traceability.mappings = {
        {.spec_id = "001-own",
         .resolved_units = {scope_owned_file("src/own.rs"), scope_owned_file("src/both.rs"),
                            scope_owned_file("src/alone.rs")}},
        {.spec_id = "002-b",
         .resolved_units = {scope_owned_file("src/both.rs"), scope_owned_file("src/b.rs"),
                            scope_owned_file("src/own.rs", false)}},
        {.spec_id = "005-dir",
         .implementing_paths = {{"crates/", PathSource::SpecEdge}},
         .resolved_units = {scope_owned_file("lib/deep/x.rs")}},
    };
  }

  // Parses the text and evaluates it against the fixture. A text that does not parse fails the
  // test; a refusal by validation or by the lookup of specs comes back as the error of the result.
  Result<ScopeEvaluation> evaluate(std::string_view text) const {
    return evaluate_scope(config, registry, index, scope_request_of(text));
  }

  Config config;
  RegistryDocument registry;
  CodebaseIndex index;
};

TEST_F(ScopeEvaluationTest, FindingsByRoleAndOwnership) {
  // Validation runs before specs are looked up: `with` names the unknown spec "2" here too, yet
  // the overlap of roles is what gets reported.
  auto evaluation = evaluate(R"({"id": "w", "ownSpec": "001", "mutable": ["src/own.rs",
      "src/both.rs", "nobody.rs"], "readOnly": ["free.rs", "src/b.rs"],
      "shared": [{"path": "src/b.rs/", "with": ["002"]}, {"path": "src/alone.rs", "with": ["2"]},
                 {"path": "src/b.rs", "with": ["002", "003-c"]}]})");
  ASSERT_FALSE(evaluation.has_value());
  EXPECT_EQ(scope_error_text(evaluation),
            "usage error: 'src/b.rs' (shared) and 'src/b.rs' (readOnly) name one path under two "
            "roles");

  // An ordinal must be spelled in full: "002" finds 002-b, "2" does not.
  evaluation = evaluate(R"({"id": "w", "ownSpec": "001", "mutable": ["src/own.rs",
      "src/both.rs", "nobody.rs"], "readOnly": ["free.rs"],
      "shared": [{"path": "src/alone.rs", "with": ["002-b"]}, {"path": "src/b.rs", "with":
      ["002", "003-c"]}, {"path": "void", "with": ["2"]}]})");
  // "2" names no spec, and the shared path naming it is reported.
  EXPECT_EQ(scope_error_text(evaluation),
            "not found: scope references that do not resolve: with '2': not found: spec '2'");

  evaluation = evaluate(R"({"id": "w", "ownSpec": "001", "mutable": ["src/own.rs",
      "src/both.rs", "nobody.rs"], "readOnly": ["free.rs"],
      "shared": [{"path": "src/alone.rs", "with": ["002-b"]}, {"path": "src/b.rs",
      "with": ["002", "003-c"]}, {"path": "srv/b.rs", "with": ["002"]},
      {"path": "src/b.rs", "with": ["002-b"]}]})");
  ASSERT_TRUE(evaluation.has_value()) << scope_error_text(evaluation);
  EXPECT_EQ(evaluation->own_spec, "001-own");
  EXPECT_EQ(evaluation->index_hash, std::string(64, 'f'));
  EXPECT_EQ(evaluation->id, "w");
  // Entries come out sorted by path, with references replaced by full spec ids. The two requests
  // for src/b.rs name "002", "003-c" and "002-b"; the first and last are one spec, so the merged
  // list is 002-b, 003-c.
  EXPECT_EQ(evaluation->entries, (std::vector<ScopeEntry>{
                                     {"free.rs", ScopeRole::ReadOnly, {}, {}},
                                     {"nobody.rs", ScopeRole::Mutable, {}, {}},
                                     {"src/alone.rs", ScopeRole::Shared, {"001-own"}, {"002-b"}},
                                     {"src/b.rs", ScopeRole::Shared, {"002-b"}, {"002-b", "003-c"}},
                                     {"src/both.rs", ScopeRole::Mutable, {"001-own", "002-b"}, {}},
                                     {"src/own.rs", ScopeRole::Mutable, {"001-own"}, {}},
                                     {"srv/b.rs", ScopeRole::Shared, {}, {"002-b"}},
                                 }));
  // S-001 marks a mutable or shared path without an owner; the readOnly free.rs has none either
  // and gives no finding. S-002 marks a mutable path that another spec owns too. S-003 marks
  // shared paths whose owners differ from the own spec plus `with`: src/alone.rs has 001-own where
  // 001-own and 002-b are expected. Owners listed in a finding leave out the own spec, and
  // findings follow the order of paths, not of codes.
  EXPECT_EQ(evaluation->findings,
            (std::vector<ScopeFinding>{
                {"S-001", "nobody.rs", std::nullopt, {}, {}},
                {"S-003", "src/alone.rs", "001-own", {}, {"002-b"}},
                {"S-003", "src/b.rs", "001-own", {"002-b"}, {"002-b", "003-c"}},
                {"S-002", "src/both.rs", "001-own", {"002-b"}, {}},
                {"S-001", "srv/b.rs", std::nullopt, {}, {}},
            }));

  // Matching owners give no finding; null reads as no id.
  evaluation = evaluate(R"({"id": null, "ownSpec": "001-own",
      "shared": [{"path": "src/both.rs", "with": ["002", "002-b"]}]})");
  // The owners are 001-own and 002-b, which is the own spec plus the one named in `with`, so the
  // two sides match. "002" and "002-b" name one spec and are merged.
  ASSERT_TRUE(evaluation.has_value()) << scope_error_text(evaluation);
  EXPECT_TRUE(evaluation->findings.empty());
  EXPECT_EQ(evaluation->id, std::nullopt);
  EXPECT_EQ(evaluation->entries[0].with, (std::vector<std::string>{"002-b"}));
}

TEST_F(ScopeEvaluationTest, DirectoriesOverlapEitherWayAndPassToSuccessors) {
  auto evaluation = evaluate(R"({"ownSpec": "005", "readOnly": ["crates/core/", "lib/",
      "lib/deep/x.rs/", "crates", "src/"]})");
  ASSERT_TRUE(evaluation.has_value()) << scope_error_text(evaluation);
  // Entries are sorted by path, so the owner lists below stand for crates, crates/core/, lib/,
  // lib/deep/x.rs and src/, in that order.
  std::vector<std::vector<std::string>> owners;
  for (const ScopeEntry& entry : evaluation->entries) owners.push_back(entry.owners);
  // "crates/core/" is owned from above, through the directory crates/, and "lib/" from below,
  // through the file lib/deep/x.rs. 004-heir joins 005-dir as its successor without replacing it.
  // "src/" gathers the owners of the files under it, each named once.
  EXPECT_EQ(owners, (std::vector<std::vector<std::string>>{
                        // "crates" is no directory: only what covers it owns it.
                        {},
                        {"004-heir", "005-dir"},
                        {"004-heir", "005-dir"},
                        {"004-heir", "005-dir"},
                        {"001-own", "002-b"},
                    }));
}

TEST_F(ScopeEvaluationTest, UnresolvedReferencesAreReportedTogether) {
  // "002" resolves and is left out of the message. The others follow in request order, own spec
  // first, and "nope" is reported once for each path that names it.
  auto evaluation = evaluate(R"({"ownSpec": "999", "shared": [{"path": "a", "with": ["006",
      "002", "nope"]}, {"path": "b", "with": ["nope"]}]})");
  EXPECT_EQ(evaluation.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(scope_error_text(evaluation),
            "not found: scope references that do not resolve: ownSpec '999': not found: spec "
            "'999'; with '006': not found: spec '006' is ambiguous: 2 specs share that ordinal "
            "(006-x, 006-y); with 'nope': not found: spec 'nope'; with 'nope': not found: spec "
            "'nope'");
}

TEST(ScopeEvaluationOutput, JsonAndLines) {
  // The entries are deliberately not in path order: both outputs keep the order they are given and
  // leave sorting to the evaluation.
  const ScopeEvaluation evaluation{
      .own_spec = "001-a",
      .index_hash = "h",
      .entries = {{"m", ScopeRole::Mutable, {}, {}},
                  {"s", ScopeRole::Shared, {"001-a", "002-b"}, {"003-c"}},
                  {"r", ScopeRole::ReadOnly, {"002-b"}, {}}},
      .findings = {{"S-001", "m", std::nullopt, {}, {}}, {"S-003", "s", "001-a", {}, {"003-c"}}},
      .id = std::nullopt};
  // Keys come out in alphabetical order. An entry shows its owners even when there are none, but
  // an empty `with`, a missing id and a finding's empty owners or missing own spec are left out.
  EXPECT_EQ(serialize_scope_evaluation(evaluation).dump(),
            R"({"entries":[{"owners":[],"path":"m","role":"mutable"},)"
            R"({"owners":["001-a","002-b"],"path":"s","role":"shared","with":["003-c"]},)"
            R"({"owners":["002-b"],"path":"r","role":"readOnly"}],)"
            R"("findings":[{"code":"S-001","path":"m"},)"
            R"({"code":"S-003","ownSpec":"001-a","path":"s","with":["003-c"]}],)"
            R"("indexHash":"h","ownSpec":"001-a"})");
  // The lines follow the same rule as the JSON: "owners=[]" is printed for an entry and omitted
  // for a finding.
  EXPECT_EQ(
      render_scope_evaluation(evaluation),
      (std::vector<std::string>{
          "mutable  m  owners=[]", "shared  s  owners=[001-a, 002-b]  with=[003-c]",
          "readOnly  r  owners=[002-b]", "S-001  m", "S-003  s  ownSpec=001-a  with=[003-c]"}));
}

TEST(ScopeEvaluationOutput, LinesEscapeControlCharacters) {
  const ScopeEvaluation evaluation{
      .own_spec = "001-a",
      .index_hash = "h",
      .entries = {{"s\x1b[2K", ScopeRole::Shared, {"001-a\r"}, {"003-c\x07"}}},
      .findings = {{"S-003", "s\n", "001\x1b", {"0\x9b"}, {"003-c\x07"}}},
      .id = std::nullopt};
  // Printed raw, the escape character followed by "[2K" would make a terminal erase the line, and
  // a newline would split one finding in two. Escaping therefore covers paths, owners, `with` and
  // the own spec alike, including the byte 0x9b, which lies beyond ASCII.
  EXPECT_EQ(render_scope_evaluation(evaluation),
            (std::vector<std::string>{
                "shared  s\\u{1b}[2K  owners=[001-a\\u{d}]  with=[003-c\\u{7}]",
                "S-003  s\\u{a}  ownSpec=001\\u{1b}  owners=[0\\u{9b}]  with=[003-c\\u{7}]"}));
  // JSON escapes by its own rules.
  EXPECT_EQ(serialize_scope_evaluation(evaluation)["entries"][0]["path"], "s\x1b[2K");
  const ScopeRequest first = scope_request_of(R"({"ownSpec": "001", "mutable": ["src\u001b/"]})");
  const ScopeRequest second =
      scope_request_of(R"({"ownSpec": "002", "mutable": ["src\u001b/a\r"]})");
  auto comparison = compare_scopes(first, second);
  ASSERT_TRUE(comparison.has_value()) << scope_error_text(comparison);
  EXPECT_EQ(
      render_scope_conflicts(*comparison),
      (std::vector<std::string>{"both-mutable  src\\u{1b}/ (mutable)  src\\u{1b}/a\\u{d} (mutable)",
                                "conflicts: 1"}));
}

TEST(ScopeComparisonTest, KindsByRolesSortedByKind) {
  // Specs are not looked up in a comparison, so "nowhere" and "?" pass; `with` merely has to be
  // non-empty.
  const ScopeRequest first = scope_request_of(R"({"id": "one", "ownSpec": "nowhere",
      "mutable": ["src/", "x", "m"], "shared": [{"path": "y", "with": ["?"]},
      {"path": "s", "with": ["?"]}], "readOnly": ["r", "srcx"]})");
  const ScopeRequest second = scope_request_of(R"({"ownSpec": "002", "mutable": ["src/a", "r/deep"],
      "shared": [{"path": "x", "with": ["?"]}, {"path": "s", "with": ["?"]}],
      "readOnly": ["src/lib.rs", "y/", "m/z"]})");
  auto comparison = compare_scopes(first, second);
  ASSERT_TRUE(comparison.has_value()) << scope_error_text(comparison);
  EXPECT_EQ(comparison->a, (ScopeIdentity{"nowhere", "one"}));
  EXPECT_EQ(comparison->b, (ScopeIdentity{"002", std::nullopt}));
  // The kind depends on the two roles: mutable against mutable, mutable against shared, and either
  // of those against readOnly. "s" is shared on both sides and gives no conflict, and "srcx" is
  // not under "src/". Lines are sorted by kind and then by path, and the count closes the list.
  EXPECT_EQ(render_scope_conflicts(*comparison),
            (std::vector<std::string>{
                "both-mutable  src/ (mutable)  src/a (mutable)",
                "changed-under-read  m (mutable)  m/z (readOnly)",
                "changed-under-read  r (readOnly)  r/deep (mutable)",
                "changed-under-read  src/ (mutable)  src/lib.rs (readOnly)",
                "changed-under-read  y (shared)  y/ (readOnly)",
                "mutable-shared  x (mutable)  x (shared)",
                "conflicts: 6",
            }));

  // The other order swaps the sides and keeps the kinds.
  auto swapped = compare_scopes(second, first);
  ASSERT_TRUE(swapped.has_value());
  ASSERT_EQ(swapped->conflicts.size(), 6u);
  // Sorting now goes by the other request's paths: after the one both-mutable conflict come m/z,
  // r/deep and src/lib.rs, which puts this one at index 3.
  EXPECT_EQ(swapped->conflicts[3], (ScopeConflict{"changed-under-read",
                                                  {"src/lib.rs", ScopeRole::ReadOnly},
                                                  {"src/", ScopeRole::Mutable}}));
  EXPECT_EQ(serialize_scope_comparison(*swapped)["conflicts"][3].dump(),
            R"({"a":{"path":"src/lib.rs","role":"readOnly"},"b":{"path":"src/","role":"mutable"},)"
            R"("kind":"changed-under-read"})");
  EXPECT_EQ(serialize_scope_comparison(*swapped)["b"].dump(),
            R"({"id":"one","ownSpec":"nowhere"})");

  // Two requests with the same own spec do not conflict for that reason alone. Without conflicts
  // the count line and the empty JSON array are still written.
  auto none = compare_scopes(scope_request_of(R"({"ownSpec": "1", "mutable": ["srcx"]})"),
                             scope_request_of(R"({"ownSpec": "1", "mutable": ["src"]})"));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(render_scope_conflicts(*none), (std::vector<std::string>{"conflicts: 0"}));
  EXPECT_EQ(serialize_scope_comparison(*none).dump(),
            R"({"a":{"ownSpec":"1"},"b":{"ownSpec":"1"},"conflicts":[]})");

  // The first document is validated first.
  auto invalid = compare_scopes(scope_request_of(R"({"ownSpec": "1", "mutable": ["/a"]})"),
                                scope_request_of(R"({"ownSpec": "1"})"));
  // The second request names no path and would be refused too, so this message shows which one is
  // checked first.
  EXPECT_EQ(scope_error_text(invalid),
            "usage error: scope path '/a' is absolute: paths are repo-relative");
}

}  // namespace
}  // namespace brackwell
