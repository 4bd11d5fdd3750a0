/*
 * Pins the JSON form of corpus and spec attestation records and the comparison of a stored record
 * with a rebuilt one. Two builders supply filled records that the tests copy and alter. Records
 * pass through the canonical writer and the strict reader, or in pairs through the diff functions,
 * whose outcome is a variant telling a match from a version mismatch or a list of content
 * differences. Expected texts are spelled out as literals, so a change in member order, spacing or
 * wording fails here.
 */
#include <gtest/gtest.h>

#include "core/attest/attestation_check.h"
#include "core/attest/attestation_records.h"

namespace brackwell {
namespace {

// The parentheses matter: with braces the initializer-list constructor would win and make a string
// of two characters instead of 64.
const std::string kH(64, 'a');

// The couple verdict stays unset, so tests that need it add it themselves. The hashes are distinct
// short strings, which makes a swapped pair of members visible in the output.
CorpusAttestation corpus_record() {
  CorpusAttestation record;
  record.schema_version = "0.1.0";
  record.tool = {"brackwell", "0.30.0"};
  record.inputs_manifest_hash = "i";
  record.registry_hash = "r";
  record.verdicts.compile.ok = true;
  record.verdicts.lint = {false, "f"};
  return record;
}

// One unit has a hash and one has none, so both forms pass through each test that uses this
// record. Only the resolution verdict is false, so mixing it up with a neighbour would show.
SpecAttestation spec_record() {
  SpecAttestation record;
  record.schema_version = "0.1.0";
  record.tool = {"brackwell", "0.30.0"};
  record.spec_id = "042-x";
  record.spec_source_hash = "s";
  record.lifecycle = {"approved", "complete"};
  record.units = {{UnitRef::of_file("src/a.rs"), "c"}, {UnitRef::of_symbol("m::f"), std::nullopt}};
  record.verdicts = {{true}, {false}, {true, kH}};
  return record;
}

TEST(AttestationRecords, CanonicalBytesOrderMembersAndLeaveOutAbsentOnes) {
  CorpusAttestation record = corpus_record();
  // Members come out sorted by name at each level, not in the order they were set:
  // inputsManifestHash precedes schemaVersion, and findingsHash precedes ok. The unset couple
  // verdict leaves no key behind, and the text ends in a newline.
  EXPECT_EQ(*canonical_corpus_attestation_bytes(record),
            "{\n"
            "  \"inputsManifestHash\": \"i\",\n"
            "  \"registryHash\": \"r\",\n"
            "  \"schemaVersion\": \"0.1.0\",\n"
            "  \"tool\": {\n"
            "    \"name\": \"brackwell\",\n"
            "    \"version\": \"0.30.0\"\n"
            "  },\n"
            "  \"verdicts\": {\n"
            "    \"compile\": {\n"
            "      \"ok\": true\n"
            "    },\n"
            "    \"lint\": {\n"
            "      \"findingsHash\": \"f\",\n"
            "      \"ok\": false\n"
            "    }\n"
            "  }\n"
            "}\n");
  // Once set, the couple verdict takes its sorted place between compile and lint.
  record.verdicts.couple = CoupleVerdict{true, "x", "j"};
  const std::string coupled = *canonical_corpus_attestation_bytes(record);
  EXPECT_NE(coupled.find("    },\n    \"couple\": {\n      \"indexHash\": \"x\",\n      "
                         "\"joinHash\": \"j\",\n      \"ok\": true\n    },\n    \"lint\""),
            std::string::npos)
      << coupled;

  SpecAttestation spec = spec_record();
  // The control character must be written as an escape, while the two-byte UTF-8 letter and the
  // slash must pass through unchanged.
  spec.spec_id = "04\x01-\xc3\xa9/x";
  spec.units.clear();
  spec.lifecycle.implementation.reset();
  const std::string text = *canonical_spec_attestation_bytes(spec);
  EXPECT_NE(text.find("\"specId\": \"04\\u0001-\xc3\xa9/x\""), std::string::npos) << text;
  // An empty list is still written, unlike an absent optional value, which loses its key, as the
  // lifecycle check below shows.
  EXPECT_NE(text.find("\"units\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"lifecycle\": {\n    \"status\": \"approved\"\n  },"), std::string::npos);
  // Sorting puts lint before resolution, although the struct holds resolution first.
  EXPECT_LT(text.find("\"lint\""), text.find("\"resolution\""));
}

TEST(AttestationRecords, ReadBackIsTheSameRecordAndTheSameBytes) {
  // The default-constructed record covers empty strings and an empty unit list, which must survive
  // the round trip too.
  for (const SpecAttestation& record : {spec_record(), SpecAttestation{}}) {
    const std::string bytes = *canonical_spec_attestation_bytes(record);
    ReadResult<SpecAttestation> read = deserialize_spec_attestation(bytes);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, record);
    // Writing the record again also catches a loss that the comparison of records might not see.
    EXPECT_EQ(*canonical_spec_attestation_bytes(*read), bytes);
  }
  CorpusAttestation coupled = corpus_record();
  coupled.verdicts.couple = CoupleVerdict{false, "x", "j"};
  ReadResult<CorpusAttestation> read =
      deserialize_corpus_attestation(*canonical_corpus_attestation_bytes(coupled));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, coupled);
}

// Readable forms that are not the canonical bytes, and the reader's refusals.
TEST(AttestationRecords, StrictReaderAndNonCanonicalForms) {
  const std::string tool = R"("tool": {"name": "n", "version": "0.30.0"})";
  const std::string verdicts =
      R"("verdicts": {"compile": {"ok": true}, "lint": {"ok": true, "findingsHash": "h"}})";
  // The extra text lands after the verdicts, so it has to bring its own leading comma. Error
  // columns count bytes of the assembled text, so editing a shared piece shifts the columns
  // expected below.
  auto corpus = [&](const std::string& extra, const std::string& verdict_text) {
    return R"({"schemaVersion": "0.1.0", )" + tool +
           R"(, "inputsManifestHash": "i", "registryHash": "r", )" + verdict_text + extra + "}";
  };
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // Structs may also be given as arrays of their fields in order, and a couple verdict that is
  // null or left off the end reads as absent; unknown and duplicate fields are refused. As an
  // example of the columns, 119 bytes precede the verdict text, and the closing bracket of the
  // one-element array is its 26th byte, which gives column 145.
  const Case cases[] = {
      {corpus("", verdicts), ""},
      {corpus("", R"("verdicts": {"compile": {"ok": true}, "lint": {"ok": true, "findingsHash": )"
                  R"("h"}, "couple": null})"),
       ""},
      {corpus("", R"("verdicts": [{"ok": true}, [true, "h"]])"), ""},
      {corpus("", R"("verdicts": [{"ok": true}])"),
       "invalid length 1, expected struct Verdicts with 3 elements at line 1 column 145"},
      {corpus(R"(, "note": 1)", verdicts),
       "unknown field `note`, expected one of `schemaVersion`, `tool`, `inputsManifestHash`, "
       "`registryHash`, `verdicts` at line 1 column 207"},
      {R"({"schemaVersion": "0.1.0", "tool": {"name": "n", "version": "v", "note": 1}})",
       "unknown field `note`, expected `name` or `version` at line 1 column 71"},
      {corpus("", R"("verdicts": {"compile": {"ok": true, "ok": true}})"),
       "duplicate field `ok` at line 1 column 160"},
      {corpus("", R"("verdicts": {"compile": {"ok": "true"}})"),
       "invalid type: string \"true\", expected a boolean at line 1 column 156"},
      {R"({"schemaVersion": 1})",
       "invalid type: integer `1`, expected a string at line 1 column 19"},
      {R"({"schemaVersion": "0.1.0"})", "missing field `tool` at line 1 column 26"},
      {"[]",
       "invalid length 0, expected struct CorpusAttestation with 5 elements at line 1 column 2"},
      {corpus("", verdicts) + " x", "trailing characters at line 1 column 202"},
  };
  for (const Case& c : cases) {
    ReadResult<CorpusAttestation> read = deserialize_corpus_attestation(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.text << "\n" << read.error();
      // EXPECT_TRUE does not stop the test, so the record may be touched only after asking again
      // whether the read succeeded.
      if (read.ok()) {
        EXPECT_FALSE(read->verdicts.couple.has_value());
      }
    } else {
      // A case that reads although it should fail compares as an empty string and so misses its
      // expected error, without error() being called on a success.
      EXPECT_EQ(read.ok() ? "" : read.error(), c.error) << c.text;
    }
  }

  // A unit given as a path or wrapped reads as the tagged unit, and so does
  // `planned: false`; none of them is written back that way.
  for (const std::string unit : {R"("src/a.rs")", R"({"unit": "src/a.rs"})",
                                 R"({"kind": "file", "path": "src/a.rs", "planned": false})"}) {
    // Tool and verdicts are given as arrays and the implementation as null, so these forms are
    // tried together with each spelling of the unit.
    const std::string text =
        R"({"schemaVersion": "0", "tool": ["n", "v"], "specId": "s", "specSourceHash": "h",)"
        R"( "lifecycle": {"status": "draft", "implementation": null}, "units": [{"unit": )" +
        unit + R"(, "contentHash": null}], "verdicts": [[true], [true], [true, "h"]]})";
    ReadResult<SpecAttestation> read = deserialize_spec_attestation(text);
    ASSERT_TRUE(read.ok()) << unit << ": " << read.error();
    EXPECT_EQ(read->units,
              (std::vector<AttestedUnit>{{UnitRef::of_file("src/a.rs"), std::nullopt}}));
    EXPECT_FALSE(read->lifecycle.implementation.has_value());
    EXPECT_NE(*canonical_spec_attestation_bytes(*read), text);
  }
}

TEST(AttestationRecords, DebugTextsAndUnitListEquality) {
  // These texts also end up inside the reported differences for lifecycle and verdicts, so a
  // change here changes those messages as well.
  EXPECT_EQ(debug_text(AttestedLifecycle{"approved", "complete"}),
            "AttestedLifecycle { status: \"approved\", implementation: Some(\"complete\") }");
  EXPECT_EQ(debug_text(AttestedLifecycle{"draft", std::nullopt}),
            "AttestedLifecycle { status: \"draft\", implementation: None }");
  // Here the members follow the struct's order, with resolution before lint, not the sorted order
  // of the JSON.
  EXPECT_EQ(debug_text(SpecVerdicts{{true}, {false}, {true, "H"}}),
            "SpecVerdicts { compile: CompileVerdict { ok: true }, resolution: ResolutionVerdict "
            "{ ok: false }, lint: LintVerdict { ok: true, findings_hash: \"H\" } }");

  const AttestedUnit a{UnitRef::of_file("a"), "h"};
  const AttestedUnit b{UnitRef::of_file("b"), std::nullopt};
  // Lists are equal only if they have the same length and equal units at each position. The same
  // two units swapped are unequal, and so are units that differ just in the second argument of
  // of_file or in having a hash.
  EXPECT_TRUE(compare_attested_unit_lists({}, {}));
  EXPECT_TRUE(compare_attested_unit_lists({a, b}, {a, b}));
  EXPECT_FALSE(compare_attested_unit_lists({a, b}, {b, a}));
  EXPECT_FALSE(compare_attested_unit_lists({a}, {a, b}));
  EXPECT_FALSE(compare_attested_unit_lists({a}, {{UnitRef::of_file("a", true), "h"}}));
  EXPECT_FALSE(compare_attested_unit_lists({a}, {{UnitRef::of_file("a"), std::nullopt}}));
}

// Both a match and a version mismatch give an empty list, so tests for a match look at the variant
// itself. The list is copied out, which lets callers pass a temporary outcome.
std::vector<std::string> differences(const RecomputeOutcome& outcome) {
  if (const auto* content = std::get_if<ContentMismatch>(&outcome)) return content->differences;
  return {};
}

TEST(AttestationCheck, CorpusDifferencesInReportOrder) {
  const CorpusAttestation stored = corpus_record();
  EXPECT_TRUE(std::holds_alternative<RecomputeMatch>(diff_corpus_attestations(stored, stored)));
  // The report has an order of its own: schemaVersion comes first and ok precedes findingsHash,
  // unlike the sorted JSON. Versions and flags are shown as old and new value, whereas a changed
  // hash gives only a reason.
  CorpusAttestation rebuilt = stored;
  rebuilt.schema_version = "0.1.1";
  rebuilt.registry_hash = "r2";
  rebuilt.inputs_manifest_hash = "i2";
  rebuilt.verdicts.lint = {true, "f2"};
  EXPECT_EQ(differences(diff_corpus_attestations(stored, rebuilt)),
            (std::vector<std::string>{
                "schemaVersion (0.1.0 -> 0.1.1)", "inputsManifestHash (corpus inputs changed)",
                "registryHash (compiled registry changed)", "verdicts.lint.ok (false -> true)",
                "verdicts.lint.findingsHash (lint findings changed)"}));
  // Both sides need a couple verdict here, so that its members are compared one by one.
  CorpusAttestation was = stored;
  was.verdicts.couple = CoupleVerdict{true, "x", "j"};
  CorpusAttestation now = was;
  now.verdicts.couple = CoupleVerdict{false, "x2", "j2"};
  EXPECT_EQ(differences(diff_corpus_attestations(was, now)),
            (std::vector<std::string>{"verdicts.couple.ok (true -> false)",
                                      "verdicts.couple.indexHash (code index changed)",
                                      "verdicts.couple.joinHash"}));
}

TEST(AttestationCheck, SpecDifferencesNameUnitsAndRecords) {
  const SpecAttestation stored = spec_record();
  EXPECT_TRUE(std::holds_alternative<RecomputeMatch>(diff_spec_attestations(stored, stored)));

  SpecAttestation reordered = stored;
  // No unit is gone, new or changed, yet the records are unequal. The diff must then fall back to
  // its catch-all entry, since an empty list of differences or a match would hide the change.
  std::swap(reordered.units[0], reordered.units[1]);
  EXPECT_EQ(differences(diff_spec_attestations(stored, reordered)),
            std::vector<std::string>{"an unnamed member"});

  SpecAttestation rebuilt = stored;
  rebuilt.spec_source_hash = "s2";
  rebuilt.lifecycle = {"approved", std::nullopt};
  // Covers the three ways a unit can differ: src/a.rs has another hash, m::f is gone and d is new.
  // Units are paired by their reference, not by position.
  rebuilt.units = {{UnitRef::of_file("src/a.rs"), "c2"}, {UnitRef::of_directory("d"), "h"}};
  // One flipped flag is reported as the whole verdicts value before and after, not as a single
  // member.
  rebuilt.verdicts.resolution.ok = true;
  EXPECT_EQ(
      differences(diff_spec_attestations(stored, rebuilt)),
      (std::vector<std::string>{
          "specSourceHash (the spec's own text changed)",
          "lifecycle (AttestedLifecycle { status: \"approved\", implementation: "
          "Some(\"complete\") } -> AttestedLifecycle { status: \"approved\", implementation: "
          "None })",
          "units[File { path: \"src/a.rs\", planned: false }].contentHash",
          "units[Symbol { id: \"m::f\", planned: false }] is gone",
          "units[Directory { path: \"d\", planned: false }] is new",
          "verdicts (SpecVerdicts { compile: CompileVerdict { ok: true }, resolution: "
          "ResolutionVerdict { ok: false }, lint: LintVerdict { ok: true, findings_hash: \"" +
              kH +
              "\" } } -> SpecVerdicts { compile: CompileVerdict { ok: true }, resolution: "
              "ResolutionVerdict { ok: true }, lint: LintVerdict { ok: true, findings_hash: \"" +
              kH + "\" } })"}));
}

TEST(AttestationCheck, SchemaLineGateAndCanonicalBytes) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // Valid JSON without a string schemaVersion and text that is no JSON at all get different
  // messages, though both are schema errors.
  const Case cases[] = {
      {"[1]",
       "schema error: attestation has no string schemaVersion, so its schema line cannot "
       "be checked"},
      {R"({"schemaVersion": 1})",
       "schema error: attestation has no string schemaVersion, so its "
       "schema line cannot be checked"},
      {"{", "schema error: invalid attestation: EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto version = check_record_has_schema_version(c.bytes, "attestation");
    ASSERT_FALSE(version.has_value()) << c.bytes;
    EXPECT_EQ(format_command_error(version.error()), c.error);
  }
  // The gate looks at this one member only, so an otherwise empty record passes and its version
  // text is handed back for the next check.
  EXPECT_EQ(*check_record_has_schema_version(R"({"schemaVersion": "0.7.1"})", "attestation"),
            "0.7.1");
  // Only the major number decides: 0.9.3 passes although the records here carry 0.1.0, while 1.0.0
  // is refused. A version lacking its third number, such as 0.1, is not accepted as semver.
  EXPECT_TRUE(check_corpus_attestation_schema("0.9.3").has_value());
  EXPECT_EQ(check_spec_attestation_schema("1.0.0").error().message(),
            "spec attestation schema MAJOR 1 is unsupported (this build understands 0.x)");
  EXPECT_EQ(check_corpus_attestation_schema("0.1").error().message(),
            "attestation schemaVersion '0.1' is not semver");

  const CorpusAttestation record = corpus_record();
  const std::string bytes = *canonical_corpus_attestation_bytes(record);
  // Takes the outcome of an earlier comparison and the stored bytes, and returns that outcome as
  // the canonical-form check leaves it.
  auto canonical = [&](RecomputeOutcome outcome, std::string_view stored) {
    return *check_corpus_attestation_canonical(std::move(outcome), record, stored);
  };
  EXPECT_TRUE(std::holds_alternative<RecomputeMatch>(canonical(RecomputeMatch{}, bytes)));
  // Dropping the final newline leaves the same JSON value, but the match still turns into a
  // content mismatch.
  EXPECT_EQ(differences(canonical(RecomputeMatch{}, bytes.substr(0, bytes.size() - 1))),
            std::vector<std::string>{"bytes are not the canonical serialization"});
  // A version mismatch passes through unchanged, even with stored bytes that are plainly not
  // canonical, so the earlier reason is not overwritten.
  const RecomputeOutcome version = VersionMismatch{"0.29.0", "0.30.0"};
  EXPECT_EQ(canonical(version, "x"), version);
  EXPECT_EQ(digest_record_bytes(bytes), digest_record_bytes(bytes));
  // One added space gives another digest, so it covers the bytes as stored and not the record they
  // parse to.
  EXPECT_NE(digest_record_bytes(bytes), digest_record_bytes(bytes + " "));
}

}  // namespace
}  // namespace brackwell
