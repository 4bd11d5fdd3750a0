/*
 * Checks that a violation read from JSON is written back in one fixed form, and that bad text
 * gives an exact error. A helper reduces both results to a string, so one table covers them.
 * Violations built in code go through the same writer as a list.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/records/violation_json.h"
#include "core/support/json_write.h"

namespace brackwell {
namespace {

// Returns the rewritten JSON, or the reader's error message if the text was refused.
std::string outcome(std::string_view text) {
  auto v = read_json_text<Violation>(text);
  if (!v) return v.error();
  return render_compact_json(violation_to_json(*v)).value();
}

TEST(ViolationJson, ReadsAndWritesBackTheWrittenForm) {
  struct Case {
    std::string text;
    std::string outcome;
  };
  // A violation may be an object or an array in field order, where path and owners may be left off
  // the end. Error columns mark where reading stopped: `{"severity":"error"}` has 20 characters,
  // and the missing code is noticed only at the closing brace, column 20.
  const Case cases[] = {
      {R"({"code":"V-001","severity":"error","message":"m"})",
       R"({"code":"V-001","message":"m","severity":"error"})"},
      // Unknown keys are skipped, whatever they hold; null path and empty owners are left out.
      {R"({"detail":{"a":[1,{"b":null}]},"code":"c","severity":{"warning":null},"message":"m",)"
       R"("path":null,"owners":[]})",
       R"({"code":"c","message":"m","severity":"warning"})"},
      {R"({"owners":["b","a"],"path":"x/y","message":"","severity":"info","code":""})",
       R"({"code":"","message":"","owners":["b","a"],"path":"x/y","severity":"info"})"},
      {R"(["c","error","m"])", R"({"code":"c","message":"m","severity":"error"})"},
      {R"(["c","error","m",null,["o"]])",
       R"({"code":"c","message":"m","owners":["o"],"severity":"error"})"},
      {R"({"severity":"error"})", "missing field `code` at line 1 column 20"},
      {R"({"code":"c","severity":"Error","message":"m"})",
       "unknown variant `Error`, expected one of `error`, `warning`, `info` at line 1 column 30"},
      {R"({"code":"c","path":null,"path":"p"})", "duplicate field `path` at line 1 column 30"},
      {R"({"code":"c","owners":null})",
       "invalid type: null, expected a sequence at line 1 column 25"},
      {R"(["c","error"])",
       "invalid length 2, expected struct Violation with 5 elements at line 1 column 13"},
      {R"(["c","error","m",null,[],1])", "trailing characters at line 1 column 26"},
      {R"("V-001")",
       "invalid type: string \"V-001\", expected struct Violation at line 1 column 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
}

// Unset members are left out, and an empty list is still written as an array.
TEST(ViolationJson, ANewViolationHasNoPathAndNoOwners) {
  Violation v = new_violation("R-001", Severity::Error, "failed");
  EXPECT_EQ(render_compact_json(violation_list_to_json({v})).value(),
            R"([{"code":"R-001","message":"failed","severity":"error"}])");
  EXPECT_EQ(render_compact_json(violation_list_to_json({})).value(), "[]");
}

}  // namespace
}  // namespace brackwell
