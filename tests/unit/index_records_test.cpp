// The committed files of the codebase index other than the spec shards: the
// package shard, inputs.json and the version probe, read and written back.

#include <gtest/gtest.h>

#include <string>

#include "core/records/index_records.h"
#include "core/records/index_render.h"
#include "core/support/command_error.h"

namespace brackwell {
namespace {

// One table row. Success and failure share the outcome column, so a row that should fail cannot
// pass by reading successfully.
struct Case {
  std::string text;
  std::string outcome;  // compact JSON of the record written back, or the error
};

// T appears in no parameter and must be named by the caller, while Read and Write are deduced.
// EXPECT lets the remaining rows run after a mismatch, and the input text is printed to identify
// the row.
template <class T, class Read, class Write>
void expect_outcomes(const std::vector<Case>& cases, Read read, Write write) {
  for (const Case& c : cases) {
    ReadResult<T> r = read(c.text);
    EXPECT_EQ(r ? render_compact_json(write(*r)).value() : r.error(), c.outcome) << c.text;
  }
}

TEST(IndexRecords, PackageRecordAndShard) {
  // The keys are already sorted and compact, so the same 54 characters serve as input and as
  // expected output, and they enter into the error columns below.
  const std::string pkg = R"({"kind":"rust-lib","name":"core","path":"crates/core"})";
  // A record may also arrive as an array in field order: in the third row the two nulls are
  // version and edition, and 9 is specRef. Columns count from 1 and point at the last character
  // read. In the missing shardHash row, 35 characters precede the package and 54 belong to it, so
  // the closing brace is column 90.
  expect_outcomes<IndexPackageShard>(
      {
          {R"({"schemaVersion":"1.2.0","shardHash":"h","package":)" + pkg + "}",
           R"({"package":)" + pkg + R"(,"schemaVersion":"1.2.0","shardHash":"h"})"},
          // Unknown keys skipped at both levels, whatever they hold; null optionals are none.
          {R"({"extra":{"a":[[{}]]},"schemaVersion":"1","shardHash":"h","package":)"
           R"({"name":"core","path":"crates/core","kind":{"rust-lib":null},"version":null,)"
           R"("edition":"2021","specRef":"001","x":1}})",
           R"({"package":{"edition":"2021","kind":"rust-lib","name":"core","path":"crates/core",)"
           R"("specRef":"001"},"schemaVersion":"1","shardHash":"h"})"},
          {R"(["1.2.0","h",["core","crates/core","npm-workspace",null,null,"9"]])",
           R"({"package":{"kind":"npm-workspace","name":"core","path":"crates/core",)"
           R"("specRef":"9"},"schemaVersion":"1.2.0","shardHash":"h"})"},
          {R"(["1.2.0","h"])",
           "invalid length 2, expected struct IndexPackageShard with 3 elements at line 1 "
           "column 13"},
          {R"({"schemaVersion":"1.2.0","package":)" + pkg + "}",
           "missing field `shardHash` at line 1 column 90"},
          {R"({"schemaVersion":"1.2.0","shardHash":"h","package":null})",
           "invalid type: null, expected struct PackageRecord at line 1 column 55"},
          {R"({"schemaVersion":"1.2.0","shardHash":"h","package":{"name":"n","path":"p",)"
           R"("kind":"rust-library"}})",
           "unknown variant `rust-library`, expected one of `rust-lib`, `rust-bin`, "
           "`rust-lib-bin`, `npm-package`, `npm-workspace` at line 1 column 95"},
          {R"({"schemaVersion":"1.2.0","schemaVersion":"1.2.0"})",
           "duplicate field `schemaVersion` at line 1 column 40"},
          {R"({"schemaVersion":"1.2.0","shardHash":"h","package":)" + pkg + "} {}",
           "trailing characters at line 1 column 108"},
      },
      read_index_package_shard, serialize_index_package_shard);
}

TEST(IndexRecords, InputsRefuseUnknownKeys) {
  // Unlike the package shard, unknown keys fail here at both levels, and the column is the end of
  // the key, so its value is not looked at. An entry may be an array, as ["3"] shows. Where inputs
  // is a list, column 34 is the colon, just before the opening bracket.
  expect_outcomes<IndexInputs>(
      {
          {R"({"schemaVersion":"1.2.0","inputs":{}})", R"({"inputs":{},"schemaVersion":"1.2.0"})"},
          // Paths print bytewise; a repeated path keeps the later digest.
          {R"({"inputs":{"b.rs":{"contentHash":"1"},"a.rs":{"contentHash":"2"},)"
           R"("b.rs":["3"]},"schemaVersion":"1.2.0"})",
           R"({"inputs":{"a.rs":{"contentHash":"2"},"b.rs":{"contentHash":"3"}},)"
           R"("schemaVersion":"1.2.0"})"},
          {R"({"schemaVersion":"1.2.0","inputs":{},"extra":1})",
           "unknown field `extra`, expected `schemaVersion` or `inputs` at line 1 column 44"},
          {R"({"schemaVersion":"1.2.0","inputs":{"a":{"contentHash":"1","size":3}}})",
           "unknown field `size`, expected `contentHash` at line 1 column 64"},
          {R"({"schemaVersion":"1.2.0"})", "missing field `inputs` at line 1 column 25"},
          {R"({"schemaVersion":"1.2.0","inputs":[]})",
           "invalid type: sequence, expected a map at line 1 column 34"},
          {R"(["1.2.0"])",
           "invalid length 1, expected struct IndexInputs with 2 elements at line 1 column 9"},
      },
      read_index_inputs, serialize_index_inputs);
}

TEST(IndexRecords, RenderedFilesReadBackToTheSameBytes) {
  // The optional fields are left unset and must be missing from the rendered text, not written as
  // null.
  IndexPackageShard shard{"1.2.0", "ab", {"web", "packages/web", PackageKind::NpmPackage}};
  std::string bytes = render_index_package_shard(shard).value();
  // Committed files use two-space indentation, sorted keys and a final newline; a change to any of
  // these would alter the bytes of files already committed.
  EXPECT_EQ(bytes,
            "{\n  \"package\": {\n    \"kind\": \"npm-package\",\n    \"name\": \"web\",\n"
            "    \"path\": \"packages/web\"\n  },\n  \"schemaVersion\": \"1.2.0\",\n"
            "  \"shardHash\": \"ab\"\n}\n");
  auto again = read_index_package_shard(bytes);
  // ASSERT stops the test here, because the next line dereferences the result and that needs a
  // value.
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, shard);

  IndexInputs inputs{"1.2.0", {}};
  // An empty map stays on one line as {} even in the indented form.
  EXPECT_EQ(render_index_inputs(inputs).value(),
            "{\n  \"inputs\": {},\n  \"schemaVersion\": \"1.2.0\"\n}\n");
  auto read = read_index_inputs(render_index_inputs(inputs).value());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, inputs);
}

TEST(IndexRecords, ProbeReadsTheVersionAlone) {
  struct ProbeCase {
    std::string text;
    std::string outcome;
  };
  // Other keys are skipped without checking their types, so a numeric specId does no harm and a
  // version this build does not support is still returned. The whole text must be valid JSON all
  // the same: an unclosed list after the version fails at column 31, and a stray x after the
  // object at column 26.
  const ProbeCase cases[] = {
      {R"({"mapping":{"specId":1},"schemaVersion":"2.0.0"})", "2.0.0"},
      {R"(["1.2.0"])", "1.2.0"},
      {R"({"schemaVersion":"1.2.0","x":[})", "expected value at line 1 column 31"},
      {R"({"shardHash":"h"})", "missing field `schemaVersion` at line 1 column 17"},
      {R"({"schemaVersion":1})",
       "invalid type: integer `1`, expected a string at line 1 column 18"},
      {R"({"schemaVersion":"1","schemaVersion":"1"})",
       "duplicate field `schemaVersion` at line 1 column 36"},
      {R"({"schemaVersion":"1.2.0"}x)", "trailing characters at line 1 column 26"},
      {R"("1.2.0")",
       "invalid type: string \"1.2.0\", expected struct SchemaProbe at line 1 column 7"},
  };
  for (const ProbeCase& c : cases) {
    auto probe = read_schema_probe(c.text);
    EXPECT_EQ(probe ? probe->schema_version : probe.error(), c.outcome) << c.text;
  }
}

TEST(IndexRecords, DifferingFileIsGatedOnlyWhenItProbes) {
  // The probe succeeds with 2.0.0, and the major number alone leads to refusal; the mapping is not
  // examined.
  auto refused = gate_differing_index_file(R"({"schemaVersion":"2.0.0","mapping":{}})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_command_error(refused.error()),
            "schema error: index schema MAJOR 2 is unsupported (this build understands 1.x)");
  // Both texts probe well, since the version is a string, but it does not parse as a semantic
  // version and so is refused. In the list further down, 2.0.0 followed by a stray x passes,
  // because the failed probe comes before any look at the major number.
  for (const char* text : {R"({"schemaVersion":"1.2"})", R"({"schemaVersion":""})"})
    EXPECT_FALSE(gate_differing_index_file(text)) << text;  // not semver
  // Another minor passes; a file that does not probe counts as modified.
  for (const char* text : {R"({"schemaVersion":"1.9.0"})", R"({"schemaVersion":3})", "",
                           R"({"schemaVersion":"2.0.0"} x)", "not json"})
    EXPECT_TRUE(gate_differing_index_file(text)) << text;
}

}  // namespace
}  // namespace brackwell
