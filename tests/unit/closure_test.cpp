// Closure requests and their resolution: the strict reader, the reasons a
// reference does not resolve, and the digest that ignores order, repetition
// and spelling but follows every pinned value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/queries/closure.h"
#include "core/support/hash.h"
#include "tests/support/reading.h"
#include "tests/support/spec_records.h"

namespace brackwell {
namespace {

using testing::json_outcome;
using testing::minimal_spec_record;
using testing::without_position;

const std::string kShardA(64, 'a');
const std::string kShardB(64, 'b');
const std::string kScope(64, 'c');
const std::string kRules(64, 'd');

SpecRecord spec(std::string id) {
  SpecRecord record = minimal_spec_record();
  record.spec_path = "specs/" + id + "/spec.md";
  record.id = std::move(id);
  return record;
}

// 001-alpha (sections scope, rules; obligations req-1, req-2 withdrawn,
// orphan whose anchor has no digest), 002-beta (scope), 003-x and 003-y
// sharing an ordinal, 004-lost without a committed shard.
struct Ledger {
  Ledger() {
    SpecRecord alpha = spec("001-alpha");
    alpha.section_digests = {{"scope", kScope}, {"rules", kRules}};
    // req-1 carries two inputs and req-2 none, so the serialized form is exercised with and
    // without that key.
    alpha.obligations = {
        {"req-1", ObligationKind::Requirement, "Do it.", "rules", {"a", "b"}, false},
        {"req-2", ObligationKind::Invariant, "Keep it.", "scope", {}, true},
        {"orphan", ObligationKind::Verification, "Check it.", "gone", {}, false},
    };
    SpecRecord beta = spec("002-beta");
    beta.section_digests = {{"scope", kScope}};
    registry.specs = {alpha, beta, spec("003-x"), spec("003-y"), spec("004-lost")};
    // The map is keyed by full id. 004-lost is in the registry but not here, which is how a spec
    // that is found by id can still be refused for want of a shard.
    hashes = {
        {"001-alpha", kShardA}, {"002-beta", kShardB}, {"003-x", kShardA}, {"003-y", kShardA}};
  }

  Result<ResolvedClosure> resolve(const std::string& request_json) const {
    auto request = parse_closure_request(request_json);
    if (!request) return fail(request.error());
    return resolve_closure_members(registry, hashes, *request);
  }

  // The error text is formatted only when the expectation fails, so error() is not touched on a
  // success. A failed resolution yields an empty string after the failure has been recorded;
  // without that record two failed digests would compare equal.
  std::string digest(const std::string& request_json) const {
    auto closure = resolve(request_json);
    EXPECT_TRUE(closure) << format_command_error(closure.error());
    return closure ? closure->digest : "";
  }

  // Success gives the plain text "ok", so error() is not called on a result that has none.
  std::string error(const std::string& request_json) const {
    auto closure = resolve(request_json);
    return closure ? "ok" : format_command_error(closure.error());
  }

  RegistryDocument registry;
  ShardHashes hashes;
};

// Outcomes are compared with line and column removed, so the table pins the wording alone. The
// array form assigns by place: specs, sections, obligations, rationale. It may stop early, as []
// does, but a fifth element is refused as trailing characters.
TEST(ClosureRequest, ReaderIsStrictAndTakesTheArrayForms) {
  struct Case {
    std::string text;
    std::string outcome;
  } cases[] = {
      {R"({})", "ok"},
      {R"([])", "ok"},
      {R"({"specs":["001"],"sections":[{"spec":"001","anchor":"scope"}],"rationale":null})", "ok"},
      {R"([["001"],[["001","scope"]],["001#req-1"],"why"])", "ok"},
      {R"([[],[],[],null,"fifth"])", "trailing characters"},
      {R"({"spec":["001"]})",
       "unknown field `spec`, expected one of `specs`, `sections`, `obligations`, `rationale`"},
      {R"({"specs":[],"specs":[]})", "duplicate field `specs`"},
      {R"({"sections":[{"spec":"001"}]})", "missing field `anchor`"},
      {R"({"sections":[{"spec":"001","anchor":"a","anchor":"b"}]})", "duplicate field `anchor`"},
      {R"({"sections":[{"spec":"001","anchor":"a","heading":"b"}]})",
       "unknown field `heading`, expected `spec` or `anchor`"},
      {R"({"specs":"001"})", "invalid type: string \"001\", expected a sequence"},
      {R"({"specs":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({} {})", "trailing characters"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(without_position(json_outcome<ClosureRequest>(c.text)), c.outcome) << c.text;

  auto request = read_closure_request_text(R"([["001"],[["001","scope"]],["001#req-1"],"why"])");
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, (ClosureRequest{{"001"}, {{"001", "scope"}}, {"001#req-1"}, "why"}));
  auto parsed = parse_closure_request("{\"specs\":");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind(), ErrorKind::Usage);
  // The input is nine characters long, from brace to colon, and ends where a value should begin,
  // hence column 9.
  EXPECT_EQ(parsed.error().message(),
            "invalid closure request: EOF while parsing a value at line 1 column 9");
}

TEST(ClosureResolution, DigestIgnoresOrderRepetitionSpellingAndRationale) {
  Ledger l;
  const std::string base = l.digest(
      R"({"specs":["001-alpha","002-beta"],"sections":[{"spec":"002-beta","anchor":"scope"}],
          "obligations":["001-alpha#req-1","001-alpha#req-2"]})");
  for (const char* same : {
           R"({"specs":["002","001","001-alpha"],"sections":[["002","scope"],["002-beta","scope"]],
               "obligations":["001#req-2","001-alpha#req-1","001#req-1"],"rationale":"why"})",
           R"([["002-beta","001"],[["002","scope"]],["001#req-2","001#req-1"],"other"])",
       })
    EXPECT_EQ(l.digest(same), base) << same;

  // Each pinned value counts: another member, another shard hash, another
  // field of an obligation.
  EXPECT_NE(l.digest(R"({"specs":["001","002"]})"), base);
  Ledger changed;
  changed.hashes["002-beta"] = kShardA;
  EXPECT_NE(changed.digest(R"({"specs":["001-alpha","002-beta"],"sections":[["002","scope"]],
                               "obligations":["001#req-1","001#req-2"]})"),
            base);
  Ledger edited;
  // Dropping "b" from the inputs of req-1 leaves its id, text and anchor alone, and the request
  // names the same five members as the base, so the inputs must be part of what an obligation
  // pins.
  edited.registry.specs[0].obligations[0].inputs.pop_back();
  EXPECT_NE(edited.digest(R"({"specs":["001-alpha","002-beta"],"sections":[["002","scope"]],
                              "obligations":["001#req-1","001#req-2"]})"),
            base);
}

TEST(ClosureResolution, MembersComeOutByIdentityAndTheDigestHashesExactlyTheirPins) {
  Ledger l;
  auto closure = l.resolve(R"({"specs":["001"],"sections":[["002","scope"]],
                               "obligations":["001#req-2"],"rationale":"r"})");
  ASSERT_TRUE(closure);
  std::vector<std::string> identities;
  // The identities sort as plain strings: "obligation" before "section", and "section" before
  // "spec" because e comes before p. The request lists them the other way round.
  for (const ClosureMember& m : closure->members) identities.push_back(closure_member_identity(m));
  EXPECT_EQ(identities, (std::vector<std::string>{"obligation:001-alpha#req-2",
                                                  "section:002-beta#scope", "spec:001-alpha"}));

  // An obligation is pinned by this exact text, with sorted keys, two-space indent and a final
  // newline, so a change of layout changes the digest. The section digest is that of "scope", the
  // anchor of req-2, and its empty inputs leave no key.
  const std::string obligation_json =
      "{\n  \"anchor\": \"scope\",\n  \"id\": \"req-2\",\n  \"kind\": \"obligation\",\n"
      "  \"obligationKind\": \"invariant\",\n  \"sectionDigest\": \"" +
      kScope +
      "\",\n  \"spec\": \"001-alpha\",\n  \"text\": \"Keep it.\",\n"
      "  \"withdrawn\": true\n}\n";
  EXPECT_EQ(dump_pretty_json(serialize_closure_member(closure->members[0])), obligation_json);
  // The pins go in here with the spec first and the digest still matches, so the result does not
  // hang on the order in which they are given.
  EXPECT_EQ(closure->digest,
            digest_corpus_files({{"spec:001-alpha", kShardA},
                                 {"section:002-beta#scope", kScope},
                                 {"obligation:001-alpha#req-2", obligation_json}}));
  // Spells out the hashed bytes: identity, a NUL, then the pin, member after member in identity
  // order with nothing after the pin. The NUL needs its length of 1 given, because a view built
  // from the literal alone would stop at it and be empty.
  Sha256 direct;
  for (std::string_view part :
       {std::string_view("obligation:001-alpha#req-2"), std::string_view("\0", 1),
        std::string_view(obligation_json), std::string_view("section:002-beta#scope"),
        std::string_view("\0", 1), std::string_view(kScope), std::string_view("spec:001-alpha"),
        std::string_view("\0", 1), std::string_view(kShardA)})
    direct.update(part);
  EXPECT_EQ(closure->digest, direct.finish_hex());

  // The kind is padded to twelve columns, so "obligation" gets two spaces and "spec" eight. A
  // withdrawn obligation still resolves and is marked at the end of its line.
  EXPECT_EQ(render_closure_lines(*closure),
            (std::vector<std::string>{
                "obligation  001-alpha#req-2  " + kScope + "  (withdrawn)",
                "section     002-beta#scope  " + kScope,
                "spec        001-alpha  " + kShardA,
                "digest: " + closure->digest,
            }));
  Json document = serialize_closure_document(*closure);
  EXPECT_EQ(document["rationale"], "r");
  EXPECT_EQ(document["members"][2],
            (Json{{"kind", "spec"}, {"spec", "001-alpha"}, {"contentHash", kShardA}}));
  EXPECT_EQ(document["members"][1]["anchor"], "scope");
  // Without a rationale the key is left out instead of written as null.
  closure->rationale.reset();
  EXPECT_FALSE(serialize_closure_document(*closure).contains("rationale"));
  auto with_inputs = l.resolve(R"({"obligations":["001#req-1"]})");
  ASSERT_TRUE(with_inputs);
  Json item = serialize_closure_member(with_inputs->members[0]);
  EXPECT_EQ(item["inputs"], (Json{"a", "b"}));
  EXPECT_FALSE(item.contains("withdrawn"));
}

TEST(ClosureResolution, RefusalsComeInTheOrderOfTheSteps) {
  Ledger l;
  const std::string nothing =
      "usage error: a closure names at least one spec, section or obligation";
  for (const char* empty : {"{}", "[]", R"({"specs":[],"sections":[],"obligations":[]})"})
    EXPECT_EQ(l.error(empty), nothing) << empty;

  // An unqualified reference stops everything, even after one that would
  // not resolve.
  EXPECT_EQ(l.error(R"({"specs":["999"],"obligations":["001-alpha#nope","req-2"]})"),
            "usage error: closure obligation 'req-2' is not qualified: a qualified form "
            "<spec-id>#<obligation-id> is required (spec 106)");
  // The four shapes are an empty obligation id, an empty spec id, a space before the hash sign and
  // a second hash sign. rfind with position 0 can match only at the start, so a result of 0 means
  // the message begins with that prefix.
  for (const char* unqualified : {"001#", "#req-1", "001 #req-1", "001#a#b"})
    EXPECT_EQ(l.error(std::string(R"({"obligations":[")") + unqualified + "\"]}")
                  .rfind("usage error: closure obligation '", 0),
              0u)
        << unqualified;

  // Failures are gathered into one message: specs, then sections, then obligations, in request
  // order. A shared ordinal is refused instead of picking 003-x or 003-y, and the repeated 999#req
  // is listed twice. Once its spec is found, a section is named by full id, while an obligation
  // keeps the spelling of the request.
  EXPECT_EQ(
      l.error(R"({"specs":["999-none","003","004-lost"],
                  "sections":[["001","nope"],["998","x"]],
                  "obligations":["001#missing","001#orphan","003#req","999#req","999#req"]})"),
      "not found: closure references that do not resolve: "
      "spec '999-none': not found: spec '999-none'; "
      "spec '003': not found: spec '003' is ambiguous: 2 specs share that ordinal (003-x, 003-y); "
      "spec '004-lost' has no committed shard; "
      "section '001-alpha#nope': no such heading; "
      "section spec '998': not found: spec '998'; "
      "obligation '001#missing': '001-alpha' declares no 'missing'; "
      "obligation '001#orphan': its anchor 'gone' has no section digest in the ledger; "
      "obligation '003#req': not found: spec '003' is ambiguous: 2 specs share that ordinal "
      "(003-x, 003-y); "
      "obligation '999#req': not found: spec '999'; "
      "obligation '999#req': not found: spec '999'");
}

}  // namespace
}  // namespace brackwell
