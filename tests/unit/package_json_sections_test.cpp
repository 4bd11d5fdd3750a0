/*
 * Checks how the text of a package.json is divided into sections, one for each finished key of the
 * top-level object and of the objects directly inside it. An anchor joins the two levels with a
 * dot, and a section runs from the line of its key to the line where its value ends, counted from
 * 1. The tests pass text without any files and compare whole lists, so the order of the sections
 * counts too.
 */
#include <gtest/gtest.h>

#include "core/spec/manifest_sections.h"
#include "tests/support/print_sections.h"

namespace brackwell {
namespace {

using Sections = std::vector<MarkdownSection>;

TEST(PackageJsonSections, FirstTwoLevels) {
  EXPECT_EQ(package_json_sections("{\n"
                                  "  \"name\": \"x\",\n"
                                  "  \"scripts\": {\n"
                                  "    \"build\": \"tsc\",\n"
                                  "    \"test\": \"jest\"\n"
                                  "  },\n"
                                  "  \"files\": [\n"
                                  "    \"dist\"\n"
                                  "  ]\n"
                                  "}\n"),
            (Sections{{"name", 2, 2},
                      {"scripts", 3, 6},
                      {"scripts.build", 4, 4},
                      {"scripts.test", 5, 5},
                      {"files", 7, 9}}));
}

TEST(PackageJsonSections, EdgeCases) {
  struct Case {
    std::string name;
    std::string text;
    Sections sections;
  };
  // A section appears only once its value has ended. In the cut-off text the comma ends "inner",
  // but "cut" could still go on and "nested" is never closed, so only nested.inner remains of the
  // three.
  const Case cases[] = {
      {"third-level keys have none", "{\"a\": {\"b\": {\"c\": 1}}}", {{"a", 1, 1}, {"a.b", 1, 1}}},
      {"keys inside arrays have none",
       "{\"list\": [\n{\"k\": 1},\n{\"j\": {\"x\": 2}}\n]}",
       {{"list", 1, 4}}},
      {"an empty object runs to its closing brace", "{\n\"deps\": {\n}\n}", {{"deps", 2, 3}}},
      {"a scalar on the next line",
       "{\"version\":\n  \"1.0.0\",\n\"x\": true}",
       {{"version", 1, 2}, {"x", 3, 3}}},
      {"cut off inside an object",
       "{\"done\": 1, \"nested\": {\"inner\": 2, \"cut\": 3",
       {{"done", 1, 1}, {"nested.inner", 1, 1}}},
      {"an unterminated string runs to the end", "{\"a\": 1, \"b\": \"open\n\n", {{"a", 1, 1}}},
      {"escapes stay as written",
       "{\"a\\\"b\": 1, \"c\\\\\": 2}",
       {{"a\\\"b", 1, 1}, {"c\\\\", 1, 1}}},
      {"a key that is not ASCII keeps its UTF-8 text",
       "{\"\u00e9t\u00e9\": {\"\u65e5\": 1}}",
       {{"\u00e9t\u00e9", 1, 1}, {"\u00e9t\u00e9.\u65e5", 1, 1}}},
      {"sorted by start, end and anchor",
       "{\"b\": 1, \"a\": 2,\n\"c\": [\n]}",
       {{"a", 1, 1}, {"b", 1, 1}, {"c", 2, 3}}},
      {"a line break inside a string counts",
       "{\"k\": \"x\ny\", \"after\": 1}",
       {{"k", 1, 2}, {"after", 2, 2}}},
      {"not an object at the top", "[{\"a\": 1}]", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(package_json_sections(c.text), c.sections) << c.name;
}

}  // namespace
}  // namespace brackwell
