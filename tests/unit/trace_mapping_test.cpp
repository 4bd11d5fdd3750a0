// The records of the codebase index kept for each spec: trace mappings with their
// paths, units and locations, diagnostics, and the spec shard around them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/index_records.h"
#include "core/records/index_render.h"
#include "core/records/trace_mapping.h"

namespace brackwell {
namespace {

struct Case {
  std::string text;
  std::string outcome;  // compact JSON of the record written back, or the error
};

// Runs a table of inputs through one reader and compares each outcome as text. T must be named by
// the caller, because it appears in no argument; Write is deduced. Since accepted and refused
// input share one expected string, a case that wrongly passes shows the record it produced, and
// one that wrongly fails shows its error.
template <class T, class Write>
void expect_outcomes(const std::vector<Case>& cases, Write write) {
  for (const Case& c : cases) {
    ReadResult<T> r = read_json_text<T>(c.text);
    // The expectation does not stop the loop, so one run reports each case that differs.
    EXPECT_EQ(r ? render_compact_json(write(*r)).value() : r.error(), c.outcome) << c.text;
  }
}

// Covers the accepted spellings and what is written back. Output keys are in alphabetical order
// whatever the input order. A null specStatus is dropped, but an empty amendmentRecord is a value
// and is kept. A null list is refused, because dependsOn may be absent but not null. The array
// form may stop before resolvedUnits, so six elements are enough for the seven members.
TEST(TraceMapping, ReadsDefaultsAndWritesBackTheWrittenForm) {
  // Neighbouring raw strings join into one text, so columns count across the breaks. An error
  // position is the last character read: a missing member is reported at the closing brace, as at
  // column 18 of the 18-character input, and a duplicate at the end of the second key, before its
  // value is looked at. A bare string for a unit is shorthand for a file unit. Enum words can also
  // be written as an object with a null value. A span whose end is below its start, 9 to 0, is
  // read and written unchanged.
  expect_outcomes<TraceMapping>(
      {
          {R"({"specId":"001-a","implementingPaths":[]})",
           R"({"implementingPaths":[],"specId":"001-a"})"},
          // Null and empty members are left out; unknown keys are skipped at every level.
          {R"({"specId":"001-a","specStatus":null,"dependsOn":[],"amendmentRecord":null,)"
           R"("implementingPaths":[{"path":"src","source":{"multiple":null},"why":[1]}],)"
           R"("resolvedUnits":[],"Notes":{"deep":[[[{}]]]}})",
           R"({"implementingPaths":[{"path":"src","source":"multiple"}],"specId":"001-a"})"},
          {R"({"specId":"002-b","specStatus":"draft","dependsOn":["001-a"],"amends":["003-c"],)"
           R"("amendmentRecord":"","implementingPaths":[["a.rs","comment-header"]],)"
           R"("resolvedUnits":[{"unit":"src/lib.rs","sourceField":"co_authority",)"
           R"("ownership":false,"locations":[{"file":"src/lib.rs","span":null},)"
           R"(["src/a.rs",{"startLine":9,"endLine":0,"x":1}]]},)"
           R"({"unit":{"unit":{"kind":"crate","id":"core"}},"sourceField":{"references":null},)"
           R"("ownership":true,"locations":[]}]})",
           R"({"amendmentRecord":"","amends":["003-c"],"dependsOn":["001-a"],)"
           R"("implementingPaths":[{"path":"a.rs","source":"comment-header"}],)"
           R"("resolvedUnits":[{"locations":[{"file":"src/lib.rs"},{"file":"src/a.rs",)"
           R"("span":{"endLine":0,"startLine":9}}],"ownership":false,"sourceField":"co_authority",)"
           R"("unit":{"kind":"file","path":"src/lib.rs"}},{"locations":[],"ownership":true,)"
           R"("sourceField":"references","unit":{"id":"core","kind":"crate"}}],)"
           R"("specId":"002-b","specStatus":"draft"})"},
          {R"(["001-a",null,[],[],null,[]])", R"({"implementingPaths":[],"specId":"001-a"})"},
          {R"({"specId":"001-a"})", "missing field `implementingPaths` at line 1 column 18"},
          // A key differing only in case is unknown.
          {R"({"SpecId":"001-a","implementingPaths":[]})",
           "missing field `specId` at line 1 column 41"},
          {R"({"specId":1})", "invalid type: integer `1`, expected a string at line 1 column 11"},
          {R"({"specId":"a","dependsOn":null})",
           "invalid type: null, expected a sequence at line 1 column 30"},
          {R"({"specId":"a","specStatus":"x","specStatus":null})",
           "duplicate field `specStatus` at line 1 column 43"},
          {R"(null)", "invalid type: null, expected struct TraceMapping at line 1 column 4"},
          {R"({"specId":"a","implementingPaths":[{"path":"p"}]})",
           "missing field `source` at line 1 column 47"},
      },
      serialize_trace_mapping);
}

// Here ownership and locations have no default, so leaving either out is an error, in the object
// form as well as in the array form. The relation word is spelled with an underscore; the
// hyphenated spelling is refused with the full list of accepted words.
TEST(TraceMapping, ResolvedUnitsAndLocations) {
  // The shared start is 29 characters long, so the value after it begins at column 30. A change to
  // this text moves the column in each error below that uses it: the 14 characters of
  // "co-authority" end at 43.
  const std::string head = R"({"unit":"a.rs","sourceField":)";
  // Line numbers must be written as unsigned integers. A negative one is the right type with a bad
  // value, while 1.5 and 1e0 are the wrong type; 1e0 is a whole number, but its exponent makes it
  // floating point, and the message shows it as 1.0. An empty unit path is refused as soon as it
  // is read, at column 10.
  expect_outcomes<ResolvedUnit>(
      {
          {head + R"("co-authority","ownership":true,"locations":[]})",
           "unknown variant `co-authority`, expected one of `establishes`, `extends`, "
           "`refines`, `supersedes`, `amends`, `co_authority`, `constrains`, `references` at "
           "line 1 column 43"},
          {head + R"(null,"ownership":true,"locations":[]})", "expected value at line 1 column 30"},
          {head + R"("extends","ownership":"true","locations":[]})",
           "invalid type: string \"true\", expected a boolean at line 1 column 57"},
          {head + R"("extends","locations":[]})", "missing field `ownership` at line 1 column 54"},
          {head + R"("extends","ownership":true})",
           "missing field `locations` at line 1 column 56"},
          {R"({"unit":"","sourceField":"extends","ownership":true,"locations":[]})",
           "unit path must not be empty at line 1 column 10"},
          {head + R"("extends","ownership":true,"locations":[{"file":"f","span":)"
                  R"({"startLine":-1,"endLine":2}}]})",
           "invalid value: integer `-1`, expected u64 at line 1 column 103"},
          {head + R"("extends","ownership":true,"locations":[{"file":"f","span":)"
                  R"({"startLine":1.5,"endLine":2}}]})",
           "invalid type: floating point `1.5`, expected u64 at line 1 column 104"},
          {head + R"("extends","ownership":true,"locations":[{"file":"f","span":)"
                  R"({"startLine":1e0,"endLine":2}}]})",
           "invalid type: floating point `1.0`, expected u64 at line 1 column 104"},
          {head + R"("extends","ownership":true,"locations":[{"span":null}]})",
           "missing field `file` at line 1 column 82"},
          {R"(["a.rs","amends",false,[]])",
           R"({"locations":[],"ownership":false,"sourceField":"amends",)"
           R"("unit":{"kind":"file","path":"a.rs"}})"},
          {R"(["a.rs","amends",false])",
           "invalid length 3, expected struct ResolvedUnit with 4 elements at line 1 column 23"},
      },
      serialize_resolved_unit);
}

// Both lists are required, even when empty. A diagnostic's path may be absent or null in the
// object form, yet the array form needs all three elements. A repeated path is a duplicate even if
// the first was null. An inner error comes before an outer one: the diagnostic without a code is
// reported although errors is missing as well.
TEST(TraceMapping, Diagnostics) {
  // In the last case the outer array is itself read by position, so "x" is taken for the list of
  // warnings.
  expect_outcomes<Diagnostics>(
      {
          {R"({"warnings":[{"code":"W-001","message":"m","path":null}],"errors":[]})",
           R"({"errors":[],"warnings":[{"code":"W-001","message":"m"}]})"},
          {R"({"warnings":[],"errors":[["x","m","p"]],"other":1})",
           R"({"errors":[{"code":"x","message":"m","path":"p"}],"warnings":[]})"},
          {R"({"warnings":[]})", "missing field `errors` at line 1 column 15"},
          {R"({"warnings":[{"path":null,"path":"p"}]})",
           "duplicate field `path` at line 1 column 32"},
          {R"({"warnings":[{"path":"p"}]})", "missing field `code` at line 1 column 25"},
          {R"({"warnings":[["W-001"]]})",
           "invalid length 1, expected struct Diagnostic with 3 elements at line 1 column 22"},
          {R"(["x"])", "invalid type: string \"x\", expected a sequence at line 1 column 4"},
      },
      serialize_diagnostics);
}

// Absent diagnostics and diagnostics with two empty lists both write back to the same short form.
// Once one list has an entry, both are written, the empty one included. Null is not accepted in
// place of absence. The array form may leave out the fourth element, but not the mapping.
TEST(IndexSpecShard, DiagnosticsWrittenOnlyWhenThereAreSome) {
  // The same mapping in input order and in written order; the two strings differ only in where
  // specId stands. The 41 characters of this one count towards the columns below, which is how the
  // null for diagnostics comes to end at column 111.
  const std::string mapping = R"({"specId":"001-a","implementingPaths":[]})";
  const std::string written = R"({"implementingPaths":[],"specId":"001-a"})";
  // What a shard without diagnostics is written as, shared by the cases that should all end in
  // this form.
  const std::string bare =
      R"({"mapping":)" + written + R"(,"schemaVersion":"1.2.0","shardHash":"h"})";
  expect_outcomes<IndexSpecShard>(
      {
          {R"({"schemaVersion":"1.2.0","shardHash":"h","mapping":)" + mapping + "}", bare},
          {R"({"schemaVersion":"1.2.0","shardHash":"h","mapping":)" + mapping +
               R"(,"diagnostics":{"warnings":[],"errors":[]},"extra":{"a":[1,{}]}})",
           bare},
          {R"({"schemaVersion":"1.2.0","shardHash":"h","mapping":)" + mapping +
               R"(,"diagnostics":{"warnings":[{"code":"W-002","message":"m"}],"errors":[]}})",
           R"({"diagnostics":{"errors":[],"warnings":[{"code":"W-002","message":"m"}]},)"
           R"("mapping":)" +
               written + R"(,"schemaVersion":"1.2.0","shardHash":"h"})"},
          {R"(["1.2.0","h",)" + mapping + "]", bare},
          {R"(["1.2.0","h"])",
           "invalid length 2, expected struct IndexSpecShard with 4 elements at line 1 column 13"},
          {R"({"schemaVersion":"1.2.0","shardHash":"h","mapping":)" + mapping +
               R"(,"diagnostics":null})",
           "invalid type: null, expected struct Diagnostics at line 1 column 111"},
          {"{}", "missing field `schemaVersion` at line 1 column 2"},
      },
      serialize_index_spec_shard);
  auto trailing = read_index_spec_shard(bare + "\n{}");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error(), "trailing characters at line 2 column 1");
}

// Goes from struct to bytes and back, then to bytes again. Comparing the structs shows that
// nothing is lost in reading, and comparing the bytes shows that writing is stable.
TEST(IndexSpecShard, RenderReadRenderGivesTheSameBytes) {
  IndexSpecShard shard;
  shard.schema_version = "1.2.0";
  shard.shard_hash = std::string(64, 'a');
  shard.mapping.spec_id = "001-a";
  shard.mapping.implementing_paths = {{"src/a.rs", PathSource::SpecEdge}};
  // The unit, the relation, the ownership flag and the locations are given in member order. This
  // unit is a symbol, and its location carries a span, so the optional part is exercised too.
  shard.mapping.resolved_units = {{UnitRef::of_symbol("a::f"),
                                   RelationKind::Establishes,
                                   true,
                                   {{"src/a.rs", LineSpan{3, 9}}}}};
  // The tab and the quotes force escaping in the output.
  shard.diagnostics.errors = {{"I-001", "tab\there \"quoted\"", "src/a.rs"}};
  std::string bytes = render_index_spec_shard(shard).value();
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  // A raw tab would mean that the message was not escaped or that the layout is indented with
  // tabs.
  EXPECT_EQ(bytes.find('\t'), std::string::npos);
  ASSERT_EQ(bytes.back(), '\n');
  // Together with the check above, this allows exactly one newline at the end.
  EXPECT_NE(bytes[bytes.size() - 2], '\n');
  auto again = read_index_spec_shard(bytes);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, shard);
  EXPECT_EQ(render_index_spec_shard(*again).value(), bytes);
}

// The whole index writes its empty lists and empty diagnostics, unlike a single shard, which
// leaves empty diagnostics out.
TEST(CodebaseIndex, WholeDocumentMembers) {
  CodebaseIndex index;
  index.schema_version = "1.2.0";
  // The last pair of braces is the empty set of slice hashes, which the expected text shows is
  // left out of the build object.
  index.build = {"brackwell-index", "0.30.0", ".", "c", {}};
  // Taken before the slice hashes are filled in below, so it shows the form without them.
  Json empty = serialize_codebase_index(index);
  EXPECT_EQ(render_compact_json(empty).value(),
            R"({"build":{"contentHash":"c","indexerId":"brackwell-index",)"
            R"("indexerVersion":"0.30.0","repoRoot":"."},"diagnostics":{"errors":[],)"
            R"("warnings":[]},"packages":[],"schemaVersion":"1.2.0","traceability":)"
            R"({"mappings":[],"orphanedSpecs":[],"untracedCode":[]}})");
  index.build.slice_hashes = {{"core", "d"}};
  // The double braces make a JSON object with one member, core, because the library reads a list
  // of pairs that start with a string as an object.
  EXPECT_EQ(serialize_codebase_index(index)["build"]["sliceHashes"], Json({{"core", "d"}}));
  EXPECT_EQ(render_codebase_index(index).value().back(), '\n');
}

}  // namespace
}  // namespace brackwell
