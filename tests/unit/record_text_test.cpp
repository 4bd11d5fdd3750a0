// The registry's records written straight as text against their value trees
// rendered by the library (the oracle): every member and every variant of
// the items inside, at the depths a shard and the document put a record.

#include <gtest/gtest.h>

#include <string>

#include "core/records/record_text.h"
#include "core/records/shard.h"
#include "core/records/violation_json.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

// Each variant of the record's items that the full record leaves out.
constexpr const char* kVariantsJson =
    R"({"id":"002-b","title":"T \"q\" \u00e9\t","status":"superseded","created":"c",)"
    R"("summary":"s\n","specPath":"specs/002-b/spec.md",)"
    R"("establishes":[{"kind":"section","file":"a.md","anchor":"x"},{"kind":"crate","id":"c"},)"
    R"({"kind":"module","id":"m","planned":true},{"kind":"directory","path":"d"}],)"
    R"("extends":[{"spec":"001-a","unit":{"kind":"file","path":"f"}},{"spec":"003-c"}],)"
    R"("refines":[{"aspect":"a","unit":{"kind":"crate","id":"k"},"paths":["p"]}],)"
    R"("supersedes":[{"spec":"001-a","scope":"partial","rationale":"r"}],)"
    R"("constrains":[{"unit":{"kind":"file","path":"u"},"kind":"k","note":"n"},{}],)"
    R"("references":[{"unit":{"kind":"file","path":"r"},)"
    R"("provenance":{"kind":"k","ref":"r","derived_at":"t"}},{}],)"
    R"("origin":{"retroactive":false},)"
    R"("obligations":[{"id":"O-1","kind":"requirement","text":"","anchor":"a"}],)"
    R"("impacts":[{"obligation":"001-a#O-1","nature":"supersedes","successor":"003-c"}],)"
    R"("conflicts":[{"obligation":"001-a#O-1","reason":"r","resolution":"deliberate"}],)"
    R"("interfaceReferences":[{"corpus":"c","spec":"s","digest":"d","obtained":"o",)"
    R"("rationale":"why"}],)"
    R"("intent":{"goal":"g"},)"
    R"("moves":[{"from":[],"kind":"merged","to":"x"}],)"
    R"("relocates":[{"spec":"001-a","from":"old"}],)"
    R"("traceability":[)"
    R"({"id":"T-1","obligation":"o","relation":"implemented-by","withdrawn":true,)"
    R"("target":{"kind":"unit","spec":"001-a","unit":{"kind":"file","path":"f"}}},)"
    R"({"id":"T-2","obligation":"o","relation":"tested-by",)"
    R"("target":{"kind":"invariant","obligation":"001-a#O-1"}},)"
    R"({"id":"T-3","obligation":"o","relation":"tested-by","target":{"kind":"interface",)"
    R"("role":"consumer","spec":"s","unit":{"kind":"file","path":"i"}}},)"
    R"({"id":"T-4","obligation":"o","relation":"tested-by","target":{"kind":"interface",)"
    R"("role":"producer","spec":"s","corpus":"other"}},)"
    R"({"id":"T-5","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"spec","spec":"001-a"}}},)"
    R"({"id":"T-6","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"spec-section","spec":"001-a","anchor":"a","projection":"body",)"
    R"("required":false}}},)"
    R"({"id":"T-7","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"obligation","obligation":"001-a#O-1"}}},)"
    R"({"id":"T-8","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"owned-unit","spec":"001-a","unit":{"kind":"file","path":"f"}}}},)"
    R"({"id":"T-9","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"file","path":"f"}}},)"
    R"({"id":"T-10","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"directory-member","directory":"d","member":"m"}}},)"
    R"({"id":"T-11","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"symbol","id":"a::b"}}},)"
    R"({"id":"T-12","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"module","id":"m"}}},)"
    R"({"id":"T-13","obligation":"o","relation":"tested-by","target":{"kind":"documentation",)"
    R"("selector":{"kind":"test","id":"t"}}}],)"
    R"("extraFrontmatter":{"big":18446744073709551615,"e":[],"f":1e100,"n":-3,)"
    R"("o":{"":{"\u0001":[null,false,0.5]}},"s":"caf\u00e9 \ud83d\ude00 \u007f"}})";

// Starts with the minimal record and adds the full and the variant record, each parsed from its
// JSON text. A text that fails to parse fails the test through a non-fatal expectation and is left
// out of the list, so the tests still compare the records that did parse.
std::vector<SpecRecord> records() {
  std::vector<SpecRecord> out = {testing::minimal_spec_record()};
  for (const char* text : {testing::kFullSpecRecordJson, kVariantsJson}) {
    auto record = read_spec_record(text);
    EXPECT_TRUE(record) << record.error();
    if (record) out.push_back(std::move(*record));
  }
  return out;
}

TEST(RecordText, RecordsAreTheirTreesRendered) {
  for (const SpecRecord& record : records()) {
    std::string text;
    // The writer puts its output into text, so text must outlive it, and the content is compared
    // only once the writer has reported no error.
    JsonTextWriter writer(text);
    write_spec_record(writer, record);
    ASSERT_FALSE(writer.error());
    // The tree's rendering ends with a newline and the record writer's does not, since a record is
    // also written inside a larger text; the newline is added here to make the two comparable.
    EXPECT_EQ(text + "\n", render_pretty_json(serialize_spec_record(record)).value()) << record.id;
  }
}

// Repeats the comparison with the record nested, first as the one record of a shard and then as an
// element of the document's list, where the indentation is deeper.
TEST(RecordText, ShardsAndTheDocumentAreTheirTreesRendered) {
  RegistryDocument document;
  document.spec_version = std::string(kRegistrySpecVersion);
  document.build = {"brackwell", "0.30.0", ".", std::string(64, 'a')};
  // Between them the two violations show the optional path present and absent, and the last list
  // empty and filled; the quotes in the first message have to be escaped.
  const Violation local = {"V-021", Severity::Error, "m \"x\"", "specs/002-b/spec.md", {}};
  const Violation wide = {"V-003", Severity::Warning, "w", std::nullopt, {"team", "ops"}};
  for (const SpecRecord& record : records()) {
    RegistrySpecShard shard{std::string(kRegistrySpecVersion), std::string(64, 'b'), record, {}};
    // A shard with any other id keeps its empty violation list, so the loop covers both the empty
    // and the filled form.
    if (record.id == "002-b") shard.local_violations = {local};
    EXPECT_EQ(render_registry_spec_shard(shard).value(),
              render_pretty_json(serialize_registry_spec_shard(shard)).value())
        << record.id;
    // The loop also fills the document, so the comparison after it sees several records in one
    // list, with the separators between them.
    document.specs.push_back(record);
  }
  document.validation = {false, {local, wide}};
  EXPECT_EQ(render_registry_document(document).value(),
            render_pretty_json(serialize_registry_document(document)).value());
  // Emptying both lists while the build data stays checks how empty lists are written at the
  // document's own depth.
  document.specs.clear();
  document.validation = {true, {}};
  EXPECT_EQ(render_registry_document(document).value(),
            render_pretty_json(serialize_registry_document(document)).value());
}

// The direct writer must fail where the library's rendering fails, and with the same message, so a
// caller cannot tell which of the two ways was taken.
TEST(RecordText, InvalidUtf8InARecordIsTheTreesInternalError) {
  RegistrySpecShard shard;
  shard.record = testing::minimal_spec_record();
  // The byte FF never occurs in valid UTF-8. The hex escape ends at the slash; a hex digit in that
  // place would be read as part of the escape.
  shard.record.spec_path = "specs/\xFF/spec.md";
  auto direct = render_registry_spec_shard(shard);
  auto tree = render_pretty_json(serialize_registry_spec_shard(shard));
  // Both results must be known to have failed before their errors are read below.
  ASSERT_FALSE(direct);
  ASSERT_FALSE(tree);
  EXPECT_EQ(direct.error().kind(), ErrorKind::Internal);
  EXPECT_EQ(direct.error().message(), tree.error().message());
}

}  // namespace
}  // namespace brackwell
