/*
 * Pins the tree of commands the command line offers, building it afresh in each test.
 * walk_verb_paths flattens the tree into the verbs that can be run, each with its space-separated
 * path and its long option names, while find_command looks up one command by such a path. A verb
 * that is added, renamed or moved has to be entered in the lists here.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "cli/grammar.h"
#include "cli/verb_paths.h"

namespace brackwell {
namespace {

std::vector<std::string> paths_of(const std::vector<VerbPath>& verbs) {
  std::vector<std::string> paths;
  for (const VerbPath& verb : verbs) paths.push_back(verb.path);
  return paths;
}

TEST(VerbPaths, TheThirtyFourRunnableVerbs) {
  // Sorting makes this check independent of the order in the tree, which the next test looks at. A
  // group that also runs by itself, such as `index`, is listed beside its sub-verbs; `registry`
  // only appears through them.
  std::vector<std::string> paths = paths_of(walk_verb_paths(build_cli_command()));
  std::sort(paths.begin(), paths.end());
  const std::vector<std::string> expected = {
      "attest",
      "capabilities",
      "capabilities verify",
      "check",
      "compact",
      "compile",
      "config show",
      "content select",
      "context packet",
      "couple",
      "delta",
      "index",
      "index check",
      "index coverage",
      "index diagnostics",
      "index orphans",
      "index owner",
      "index render",
      "interface verify",
      "lint",
      "registry closure",
      "registry impacts",
      "registry list",
      "registry moves",
      "registry obligation",
      "registry plan",
      "registry relationships",
      "registry show",
      "registry status-report",
      "registry traceability",
      "scope compare",
      "scope evaluate",
      "verify",
      "verify-attestation",
  };
  EXPECT_EQ(paths, expected);
}

TEST(VerbPaths, TreeOrderAndLongNames) {
  std::vector<VerbPath> verbs = walk_verb_paths(build_cli_command());
  // Guards the fixed positions used below; the assertion ends the test before an index could run
  // past the list.
  ASSERT_GE(verbs.size(), 3u);
  EXPECT_EQ(verbs[0].path, "capabilities");
  EXPECT_EQ(verbs[0].long_names, (std::vector<std::string>{"json", "operation"}));
  EXPECT_EQ(verbs[1].path, "capabilities verify");
  EXPECT_EQ(verbs[1].long_names, (std::vector<std::string>{"expect", "json"}));
  EXPECT_EQ(verbs.back().path, "verify-attestation");

  // Only for paths that the walk yields, because the iterator is dereferenced without a look at
  // the end.
  auto find = [&](std::string_view path) {
    return *std::find_if(verbs.begin(), verbs.end(),
                         [&](const VerbPath& v) { return v.path == path; });
  };
  // Positionals are not listed; an id that differs from its long name shows the long name.
  EXPECT_EQ(find("registry show").long_names, (std::vector<std::string>{"json"}));
  EXPECT_EQ(find("interface verify").long_names,
            (std::vector<std::string>{"export", "spec", "json"}));
  EXPECT_EQ(find("index render").long_names, std::vector<std::string>{});
  // These two options must stay out of the list of every verb, not just of those checked by name
  // above.
  for (const VerbPath& verb : verbs) {
    for (const std::string& name : verb.long_names) {
      EXPECT_NE(name, "repo") << verb.path;
      EXPECT_NE(name, "help") << verb.path;
    }
  }
}

TEST(VerbPaths, GroupsThatRequireASubVerb) {
  Command root = build_cli_command();
  for (std::string_view group :
       {"config", "content", "context", "interface", "registry", "scope"}) {
    const Command* command = find_command(root, group);
    ASSERT_NE(command, nullptr) << group;
    EXPECT_TRUE(requires_subverb(*command)) << group;
  }
  // `capabilities` and `index` have sub-verbs and still run alone, so having children is not what
  // makes a sub-verb required.
  for (std::string_view verb : {"capabilities", "index", "compile", "registry show"}) {
    const Command* command = find_command(root, verb);
    ASSERT_NE(command, nullptr) << verb;
    EXPECT_FALSE(requires_subverb(*command)) << verb;
  }
  // An unknown last word gives null and not the group that was matched before it.
  EXPECT_EQ(find_command(root, "registry nope"), nullptr);
}

}  // namespace
}  // namespace brackwell
