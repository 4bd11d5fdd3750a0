/*
 * Fixes the text and JSON in which errors and results are reported. An error's kind decides its
 * message prefix and exit code, the exit code decides a verdict's outcome word, and the verdict
 * carries either a report or an error. Read documents are a separate wrapping that stamps an
 * answer with a schema version. Rendering returns a Result in both cases, since a value may not be
 * expressible as JSON text.
 */
#include <gtest/gtest.h>

#include "core/support/command_error.h"
#include "core/support/read_document.h"
#include "core/support/verdict.h"

namespace brackwell {
namespace {

// Severity and message are fixed; a path left out stays absent from the JSON instead of appearing
// as null.
Violation violation(std::string code, std::optional<std::string> path = {}) {
  return Violation{std::move(code), Severity::Error, "bad", std::move(path), {}};
}

TEST(CommandError, TextsAndExitCodes) {
  struct Case {
    CommandError error;
    std::string text;
    int code;
  };
  // Kinds that sound alike differ in exit code: parse gives 1 but schema gives 4. A validation
  // error with no violations still exits with 1, so an empty list does not turn it into success.
  const Case cases[] = {
      {CommandError::config("x"), "config error: x", 2},
      {CommandError::refused("x"), "refused: x", 2},
      {CommandError::validation({violation("V-001"), violation("V-002")}),
       "validation failed: 2 violation(s)", 1},
      {CommandError::validation({}), "validation failed: 0 violation(s)", 1},
      {CommandError::not_found("x"), "not found: x", 1},
      {CommandError::stale("A", "B"), "index is stale: expected content-hash A, got B", 1},
      {CommandError::io("x"), "io error: x", 4},
      {CommandError::parse("x"), "parse error: x", 1},
      {CommandError::schema("x"), "schema error: x", 4},
      {CommandError::usage("x"), "usage error: x", 3},
      {CommandError::internal("x"), "internal error: x", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_command_error(c.error), c.text);
    EXPECT_EQ(exit_code(c.error), c.code) << c.text;
  }
}

TEST(Verdict, ReportVerdictMembersAndOrder) {
  // The report is given with b before a and comes out sorted, as do the outer members, so the
  // bytes do not depend on insertion order. The summary is made from the verb and the outcome
  // word.
  auto text = render_verdict_json(make_verdict("lint", 0, Json::object({{"b", 1}, {"a", 2}})));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"exitCode\": 0,\n"
            "  \"outcome\": \"ok\",\n"
            "  \"report\": {\n"
            "    \"a\": 2,\n"
            "    \"b\": 1\n"
            "  },\n"
            "  \"schemaVersion\": \"1.1.0\",\n"
            "  \"summary\": \"lint: ok\",\n"
            "  \"tool\": \"brackwell\",\n"
            "  \"verb\": \"lint\"\n"
            "}\n");
}

TEST(Verdict, OutcomeWords) {
  EXPECT_EQ(make_verdict("x", 3, nullptr).outcome, "usage");
  for (int code : {4, 5, 255}) EXPECT_EQ(make_verdict("x", code, nullptr).outcome, "failed");
  // Only the summary is replaced; the outcome and exit code still come from the 1 passed in.
  auto amended = with_text_field(make_verdict("context.packet", 1, Json::object()), "incomplete");
  EXPECT_EQ(amended.summary, "incomplete");
  EXPECT_EQ(amended.outcome, "finding");
  EXPECT_EQ(amended.exit_code, 1);
}

TEST(Verdict, ErrorVerdicts) {
  Violation with_path = violation("V-003", "specs/a/spec.md");
  with_path.owners = {"049-x"};
  Json v = verdict_to_json(make_error_verdict(
      "compile.check", CommandError::validation({violation("V-001"), with_path})));
  // An error verdict has an error member in place of the report, and its summary repeats the
  // error's message.
  EXPECT_FALSE(v.contains("report"));
  EXPECT_EQ(v["summary"], v["error"]["message"]);
  EXPECT_EQ(v["summary"], "validation failed: 2 violation(s)");
  EXPECT_EQ(v["error"]["violations"][0],
            Json::parse(R"({"code":"V-001","message":"bad","severity":"error"})"));
  EXPECT_EQ(v["error"]["violations"][1]["owners"], Json::array({"049-x"}));

  // An empty violation list is left out altogether, not written as [].
  Json empty = verdict_to_json(make_error_verdict("lint", CommandError::validation({})));
  EXPECT_FALSE(empty["error"].contains("violations"));

  Json stale = verdict_to_json(make_error_verdict("index.check", CommandError::stale("a", "b")));
  EXPECT_EQ(stale["error"]["kind"], "stale");
  EXPECT_EQ(stale["outcome"], "finding");
  EXPECT_EQ(stale["exitCode"], 1);

  // A parse error shares the kind "validation" but has no violations to show, so a reader must not
  // assume from the kind that the list is there.
  Json parse = verdict_to_json(make_error_verdict("lint", CommandError::parse("x")));
  EXPECT_EQ(parse["error"]["kind"], "validation");
  EXPECT_FALSE(parse["error"].contains("violations"));

  Json usage = verdict_to_json(make_error_verdict("lint", CommandError::usage("x")));
  EXPECT_EQ(usage["outcome"], "usage");
  EXPECT_EQ(usage["exitCode"], 3);
  Json io = verdict_to_json(make_error_verdict("lint", CommandError::io("x")));
  EXPECT_EQ(io["outcome"], "failed");
  EXPECT_EQ(io["exitCode"], 4);
}

TEST(Verdict, UnrenderableReportIsInternal) {
  // The byte 0xff cannot occur in UTF-8, so the report has no valid JSON text. The failure comes
  // back as an error value, not as an exception.
  auto text = render_verdict_json(make_verdict("lint", 0, Json("\xff")));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), ErrorKind::Internal);
}

TEST(ReadDocument, WrapsAndStamps) {
  // A bare array is placed under "items" so that there is an object to stamp.
  EXPECT_EQ(*read_document_envelope(Json::array()),
            "{\n  \"items\": [],\n  \"schemaVersion\": \"0.11.0\"\n}\n");
  // Only the top level matters for stamping: the nested schemaVersion of 9 neither blocks the
  // stamp nor is changed by it.
  EXPECT_EQ(*read_document_envelope(Json::object({{"z", 1}, {"a", {{"schemaVersion", 9}}}})),
            "{\n  \"a\": {\n    \"schemaVersion\": 9\n  },\n  \"schemaVersion\": \"0.11.0\",\n"
            "  \"z\": 1\n}\n");
  // Naming a version member turns stamping off. The member only has to be present; null is enough.
  EXPECT_EQ(*read_document_envelope(Json::object({{"config_version", nullptr}}), "config_version"),
            "{\n  \"config_version\": null\n}\n");
  // The exemption is checked after wrapping: the array has gained "items" by then, which satisfies
  // it.
  EXPECT_TRUE(read_document_envelope(Json::array(), "items"));
}

TEST(ReadDocument, ItemByItemGivesTheBytesOfTheWholeArray) {
  const Json items[] = {
      {{"id", "001-a"}, {"nested", {{"list", {1, "two\nlines", Json::object()}}}}, {"e", {}}},
      "text",
      Json::array(),
  };
  // Counts 0, 1 and 3 cover the empty array, an array with no separator and one with several. The
  // nested values and the escaped line break show that indentation matches at depth too.
  for (size_t count : {0, 1, 3}) {
    Json whole = Json::array();
    for (size_t i = 0; i < count; ++i) whole.push_back(items[i]);
    auto one_by_one = read_document_of_items(count, [&](size_t i) { return items[i]; });
    ASSERT_TRUE(one_by_one);
    EXPECT_EQ(*one_by_one, *read_document_envelope(whole)) << count;
  }
  auto bad = read_document_of_items(1, [](size_t) { return Json("\xff"); });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Internal);
}

TEST(ReadDocument, Refusals) {
  struct Case {
    Json answer;
    std::optional<std::string_view> exempt;
    std::string message;
  };
  // An exemption is not met by a nested schemaVersion, nor by an array, whose wrapper holds only
  // "items". Without an exemption, an existing top-level schemaVersion is refused so that it is
  // not overwritten.
  const Case cases[] = {
      {nullptr,
       {},
       "internal: a read document cannot be a bare null; the caller names the member an absent "
       "answer sits under (spec 074 §3.3)"},
      {true, {}, "internal: a read document must be an object, got a bare boolean (spec 074 §3.3)"},
      {1.5, {}, "internal: a read document must be an object, got a bare number (spec 074 §3.3)"},
      {"s", {}, "internal: a read document must be an object, got a bare string (spec 074 §3.3)"},
      {Json::object({{"schemaVersion", 1}}),
       {},
       "internal: a read document to be stamped already carries `schemaVersion`; stamping would "
       "overwrite it (spec 074 §3.2)"},
      {Json::object({{"a", {{"schemaVersion", 1}}}}), "schemaVersion",
       "internal: a read document exempted from stamping must carry its own version member "
       "`schemaVersion` (spec 074 §3.2)"},
      {Json::array(), "schemaVersion",
       "internal: a read document exempted from stamping must carry its own version member "
       "`schemaVersion` (spec 074 §3.2)"},
  };
  for (const Case& c : cases) {
    auto result = read_document_envelope(c.answer, c.exempt);
    ASSERT_FALSE(result) << c.message;
    // The kind is Schema even though the messages begin with "internal:", so callers must go by
    // the kind.
    EXPECT_EQ(result.error().kind(), ErrorKind::Schema);
    EXPECT_EQ(result.error().message(), c.message);
  }
}

}  // namespace
}  // namespace brackwell
