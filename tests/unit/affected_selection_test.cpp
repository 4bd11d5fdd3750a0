// Which specs a change selects, and what a command line says about the
// tests it runs.

#include <gtest/gtest.h>

#include "core/gates/affected_commands.h"
#include "core/gates/affected_selection.h"

namespace brackwell {
namespace {

using Values = std::vector<std::string>;

// Pins down where a flag counts and what its value may be. A flag at the very start of the
// command, one glued to its value as in -pcore, and a longer word such as --packages all give
// nothing. An empty value after '=' does not borrow the next word, and ./api is dropped whole, not
// cut down to a part.
TEST(CommandFlagValues, Forms) {
  struct Case {
    const char* command;
    const char* long_flag;
    std::optional<std::string_view> short_flag;
    Values values;
  };
  const Case cases[] = {
      {"cargo test -p a --package=b -p c", "--package", "-p", {"a", "b", "c"}},
      {"cargo test --test-threads 2", "--test", std::nullopt, {}},
      {"-p a", "--package", "-p", {}},
      {"cargo test --package\tcore_x-1 more", "--package", "-p", {"core_x-1"}},
      {"cargo test --package= core", "--package", "-p", {}},
      {"cargo test --package", "--package", "-p", {}},
      {"cargo test -pcore", "--package", "-p", {}},
      {"cargo test --packages a", "--package", "-p", {}},
      {"cargo test\u00a0-p a", "--package", "-p", {"a"}},
      {"cargo test --test api --test=smoke", "--test", std::nullopt, {"api", "smoke"}},
      {"cargo test --test ./api", "--test", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_command_flag_values(c.command, c.long_flag, c.short_flag), c.values)
        << c.command;
  }
}

// Only a .rs file directly below crates/NAME/tests names a target. Anything else below that
// directory gives the crate alone, and a path outside it gives nothing.
TEST(CargoTestTargets, FromChangedPaths) {
  EXPECT_EQ(test_target_of("crates/core/tests/api.rs"), (CargoTestTarget{"core", "api"}));
  EXPECT_EQ(test_target_of("crates/core/tests/deep/api.rs"), (CargoTestTarget{"core", {}}));
  EXPECT_EQ(test_target_of("crates/core/tests/data.json"), (CargoTestTarget{"core", {}}));
  // The target here is present but empty, which is not the same as the absent one in the
  // neighbouring rows.
  EXPECT_EQ(test_target_of("crates/core/tests/.rs"), (CargoTestTarget{"core", ""}));
  EXPECT_EQ(test_target_of("crates/core/tests/rs"), (CargoTestTarget{"core", {}}));
  EXPECT_EQ(test_target_of("crates/core/tests"), std::nullopt);
  EXPECT_EQ(test_target_of("crates/core/src/lib.rs"), std::nullopt);
  EXPECT_EQ(test_target_of("lib/core/tests/api.rs"), std::nullopt);
}

TEST(CargoTestTargets, WhichCommandsRunThem) {
  const CargoTestTarget api{"core", "api"};
  // Stands for a changed file that belongs to no known target, such as a fixture.
  const CargoTestTarget deep{"core", std::nullopt};
  struct Case {
    const char* command;
    bool api;
    bool deep;
  };
  // With -p core --test smoke, `api` is ruled out because another target is named, while `deep`
  // has no target to compare and so still counts as run. The last rows show that a failed match
  // does not end the search: after "xcargo test;" the later "cargo  test" is found, two spaces and
  // all.
  const Case cases[] = {
      {"cargo test", true, true},
      {"cargo +stable test --workspace", true, true},
      {"cargo test -p core", true, true},
      {"cargo test --test api", true, true},
      {"cargo test -p other", false, false},
      {"cargo test -p core --test smoke", false, true},
      {"cargo build", false, false},
      {"xcargo test", false, false},
      {"cargo-x test", false, false},
      {"cargo testing", false, false},
      {"cargo test-x", false, false},
      {"cargo", false, false},
      {"cargo +stable", false, false},
      {"cargo +stable build", false, false},
      {"cd x && cargo test -p core", true, true},
      {"xcargo test; cargo  test", true, true},
      {"./cargo test", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_runs_test_target(c.command, api), c.api) << c.command;
    EXPECT_EQ(command_runs_test_target(c.command, deep), c.deep) << c.command;
  }
}

// Builds a spec text whose verify:cli block holds one command per line. With no commands the block
// is empty, and so is the spec's plan.
std::string spec(const std::string& id, const std::vector<std::string>& commands) {
  std::string text = "---\nid: " + id +
                     "\ntitle: T\nstatus: approved\ncreated: 2024-01-01\nsummary: S\n---\n"
                     "## Verification\n```verify:cli\n";
  for (const std::string& command : commands) text += command + "\n";
  return text + "```\n";
}

// "id rule" per selected spec.
std::vector<std::string> selection(const AffectedSpecs& specs) {
  std::vector<std::string> out;
  for (const AffectedSelection& s : specs.selected)
    out.push_back(s.id + " " + std::string(affected_rule_name(s.rule)));
  return out;
}

TEST(AffectedSelection, Rules) {
  // The ids and commands are chosen as near misses. Ordinal 012 is found in run-012.sh and in
  // "012.", but not inside 0123 or x012, so 022-longer is expected in no row. 042-other and
  // 043-smoke differ from 040-core by package and by test target.
  const std::vector<HeadSpecEntry> corpus = {
      {"012-x", spec("012-x", {})},
      {"020-token", spec("020-token", {"./run-012.sh"})},
      {"021-dot", spec("021-dot", {"echo 012."})},
      {"022-longer", spec("022-longer", {"echo 0123 x012"})},
      {"023-id", spec("023-id", {"check 012-x"})},
      {"030-script", spec("030-script", {"sh scripts/check.sh"})},
      {"040-core", spec("040-core", {"cargo test -p core"})},
      {"041-api", spec("041-api", {"cargo test --test api"})},
      {"042-other", spec("042-other", {"cargo test -p other"})},
      {"043-smoke", spec("043-smoke", {"cargo test -p core --test smoke"})},
      {"050-none", spec("050-none", {"true"})},
  };
  struct Case {
    std::string name;
    Values changed;
    std::vector<std::string> selected;
    std::set<std::string> owners = {};
  };
  // For api.rs, 043-smoke stays out because it names another target; for the fixture no target is
  // known, so it comes in. In the last row 012-x is both changed and an owner, yet it is listed
  // once, under changed-spec.
  const std::vector<Case> cases = {
      {"changed spec and its ordinal",
       {"specs/012-x/spec.md"},
       {"012-x changed-spec", "020-token names-spec", "021-dot names-spec", "023-id names-spec"}},
      {"changed path named by a plan", {"scripts/check.sh"}, {"030-script names-path"}},
      {"test file directly in tests",
       {"crates/core/tests/api.rs"},
       {"040-core names-test", "041-api names-test"}},
      {"file deeper below tests",
       {"crates/core/tests/fixtures/a.txt"},
       {"040-core names-test", "041-api names-test", "043-smoke names-test"}},
      {"a file beside the spec is no spec change", {"specs/012-x/notes.md"}, {}},
      {"nothing relevant", {"README.md"}, {}},
      {"an owner of a changed line comes after the other rules",
       {"specs/012-x/spec.md"},
       {"012-x changed-spec", "020-token names-spec", "021-dot names-spec", "023-id names-spec",
        "050-none owns-changed-line"},
       {"012-x", "050-none"}},
  };
  Config config;
  for (const Case& c : cases) {
    auto specs = select_affected_specs(config, corpus, c.changed, c.owners);
    // A refusal has to stop the test here, since the lines below read the result.
    ASSERT_TRUE(specs) << format_command_error(specs.error());
    EXPECT_EQ(selection(*specs), c.selected) << c.name;
    EXPECT_EQ(specs->corpus_size, corpus.size());
    EXPECT_FALSE(specs->select_all);
  }
}

TEST(AffectedSelection, SelectAllAndChangedPaths) {
  const std::vector<HeadSpecEntry> corpus = {{"001-a", spec("001-a", {})},
                                             {"002-b", spec("002-b", {"make"})}};
  Config config;
  // A single * does not cross a slash, so *.toml leaves sub/c.toml unmatched, while ** lets the
  // second entry reach ci/a/b.yml.
  config.acceptance.select_all_on = {"Cargo.lock", "ci/**/*.yml", "*.toml"};
  auto specs = select_affected_specs(
      config, corpus, {"src/x.rs", "", "ci/a/b.yml", "Cargo.lock", "src/x.rs", "sub/c.toml"});
  ASSERT_TRUE(specs);
  // Six paths went in and four come out: the empty one and the second src/x.rs are dropped, and
  // the rest are sorted by byte, capital C first.
  EXPECT_EQ(specs->changed_paths, (Values{"Cargo.lock", "ci/a/b.yml", "src/x.rs", "sub/c.toml"}));
  EXPECT_EQ(specs->select_all_paths, (Values{"Cargo.lock", "ci/a/b.yml"}));
  EXPECT_TRUE(specs->select_all);
  // One matching path is enough to select the whole corpus, even 001-a, which has no commands.
  EXPECT_EQ(selection(*specs), (Values{"001-a select-all", "002-b select-all"}));
  EXPECT_EQ(specs->selected[1].plan, Values{"make"});

  // The specs directory is matched as configured, slashes around it dropped.
  config.acceptance.select_all_on.clear();
  config.layout.specs_dir = "/docs/specs/";
  specs = select_affected_specs(config, corpus, {"docs/specs/002-b/spec.md"});
  ASSERT_TRUE(specs);
  // With the select-all list empty the ordinary rules decide again, so 001-a stays out.
  EXPECT_EQ(selection(*specs), Values{"002-b changed-spec"});
}

TEST(AffectedSelection, Refusals) {
  Config config;
  // An absent text marks a spec that could not be read. Two are given and the message names the
  // first, 002-b. The refusal comes even though no path has changed.
  auto unreadable = select_affected_specs(
      config, {{"001-a", spec("001-a", {})}, {"002-b", std::nullopt}, {"003-c", std::nullopt}}, {});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(format_command_error(unreadable.error()),
            "not found: cannot read the plan of 002-b: its spec.md was not readable at the head, "
            "so the selector cannot rule it out (spec 158 §3.2)");

  // The valid first entry shows that the message quotes the entry at fault and not simply the
  // first one. The corpus is empty, so the patterns are checked even when there is nothing to
  // select.
  config.acceptance.select_all_on = {"ok/*", "bad["};
  auto glob = select_affected_specs(config, {}, {"x"});
  ASSERT_FALSE(glob);
  EXPECT_EQ(glob.error().kind(), ErrorKind::Config);
  EXPECT_TRUE(format_command_error(glob.error())
                  .starts_with("config error: [acceptance] select_all_on entry 'bad[' is not a "
                               "glob: "))
      << format_command_error(glob.error());
}

// The plan is filled in by hand, so this checks the rendering alone. A corpus size of 2 beside one
// selected spec shows that the number is taken from its field and not counted from the list.
TEST(AffectedSelection, PlanDocument) {
  AffectedPlan plan;
  plan.base = "b";
  plan.head = "h";
  plan.merge_base = "m";
  plan.specs.changed_paths = {"p"};
  plan.specs.corpus_size = 2;
  plan.specs.selected = {{"001-a", {"make"}, AffectedRule::NamesPath}};
  auto text = render_affected_plan(plan);
  ASSERT_TRUE(text);
  // The text is compared byte for byte: sorted keys, two-space indents, an empty list written as
  // [] and a line feed at the end. schemaVersion is not set on the plan above; the renderer adds
  // it.
  EXPECT_EQ(*text, R"({
  "base": "b",
  "changedPaths": [
    "p"
  ],
  "corpusSize": 2,
  "head": "h",
  "mergeBase": "m",
  "schemaVersion": "0.11.0",
  "selectAll": false,
  "selectAllPaths": [],
  "selected": [
    {
      "id": "001-a",
      "plan": [
        "make"
      ],
      "rule": "names-path"
    }
  ]
}
)");
}

}  // namespace
}  // namespace brackwell
