/*
 * Pins the line ranges that two section finders report for YAML text; a section is a name with its
 * first and last line, counted from 1, both included. Whole vectors are compared, so the order of
 * sections matters too. The workflow finder names keys by dotted path, while the jobs finder gives
 * bare job names.
 */
#include <gtest/gtest.h>

#include "core/spec/yaml_sections.h"
#include "tests/support/print_sections.h"

namespace brackwell {
namespace {

using Sections = std::vector<MarkdownSection>;

TEST(WorkflowSections, KeyPathsAndJobs) {
  EXPECT_EQ(workflow_sections("name: ci\n"
                              "on:\n"
                              "  push:\n"
                              "  pull_request:\n"
                              "jobs:\n"
                              "  build:\n"
                              "    runs-on: linux\n"
                              "    steps:\n"
                              "      - run: make\n"),
            (Sections{{"name", 1, 1},
                      {"on", 2, 4},
                      {"on.push", 3, 3},
                      {"on.pull_request", 4, 4},
                      {"jobs", 5, 9},
                      {"jobs.build", 6, 9},
                      {"build", 6, 9},
                      {"jobs.build.runs-on", 7, 7},
                      {"jobs.build.steps", 8, 9}}));
}

TEST(WorkflowSections, EdgeCases) {
  struct Case {
    std::string name;
    std::string text;
    Sections sections;
  };
  const Case cases[] = {
      {"block scalar lines are no keys",
       "script: |\n  fake: key\n  other: key\nnext: x\n",
       {{"script", 1, 3}, {"next", 4, 4}}},
      {"folded scalar on a list item",
       "steps:\n  - run: >\n      looks: like-a-key\n  - name: n\n",
       {{"steps", 1, 4}}},
      {"a comment can open a block scalar",
       "top:\n  # note: |\n    hidden: x\n  shown: y\n",
       {{"top", 1, 4}, {"top.shown", 4, 4}}},
      {"third level outside jobs has no section",
       "on:\n  push:\n    branches: [main]\n",
       {{"on", 1, 3}, {"on.push", 2, 3}}},
      {"quotes are dropped from keys", "'on':\n  \"push\":\n", {{"on", 1, 2}, {"on.push", 2, 2}}},
      {"a list item ends a key's section",
       "a:\n  b: 1\n  c:\n  - item\n  d: 2\n",
       {{"a", 1, 5}, {"a.b", 2, 2}, {"a.c", 3, 3}, {"a.d", 5, 5}}},
      {"a tab-indented line sits at indentation 0",
       "a:\n  b: 1\n\tc: 2\n",
       {{"a", 1, 2}, {"a.b", 2, 2}, {"c", 3, 3}}},
      {"blank lines stay inside the section before them",
       "a:\n  b: 1\n\n\nc: 2\n",
       {{"a", 1, 4}, {"a.b", 2, 4}, {"c", 5, 5}}},
      {"flow collections and lines without a colon are skipped",
       "[a, b]\n{c: d}\nplain\n: empty\n",
       {}},
      {"jobs four levels deep",
       "jobs:\n  build:\n    steps:\n      env:\n        X: 1\n",
       {{"jobs", 1, 5}, {"jobs.build", 2, 5}, {"build", 2, 5}, {"jobs.build.steps", 3, 5}}},
  };
  // Streaming the row's name tells which case failed, since the rows share one assertion.
  for (const Case& c : cases) EXPECT_EQ(workflow_sections(c.text), c.sections) << c.name;
}

TEST(YamlJobsSections, JobsBlock) {
  struct Case {
    std::string name;
    std::string text;
    Sections sections;
  };
  // A job ends on the line before the next one, so build covers 2 to 4, blank line included. The
  // last job has no such bound: test runs to 8, past the unindented keys other and more.
  const Case cases[] = {
      {"the last job runs to the end of the text",
       "jobs:\n  build:\n    x: 1\n\n  test:\n    y: 2\nother: z\nmore: q\n",
       {{"build", 2, 4}, {"test", 5, 8}}},
      {"deeper lines and comments are passed over",
       "version: 2\njobs:   \n\n    one:\n      a: b\n    # two: no\n    three: x\n",
       {{"one", 4, 6}, {"three", 7, 7}}},
      {"the first line after jobs: is not indented", "jobs:\nbuild:\n  x: 1\n", {}},
      {"only an unindented jobs: line counts", "  jobs:\n    a: 1\n# jobs:\n", {}},
      {"nothing after jobs:", "jobs:\n\n", {}},
      {"no colon or an empty name", "jobs:\n  plain\n  : x\n  ok:\n", {{"ok", 4, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(yaml_jobs_sections(c.text), c.sections) << c.name;
}

}  // namespace
}  // namespace brackwell
