/*
 * Pins down which edits count as a mere version bump in package.json, Cargo.toml and workflow
 * files. Each comparison test runs a table of base and head texts through one comparison function
 * and checks its yes or no answer. The last test goes through the combined check, which picks the
 * comparison from the path and gives a waiver text if all changes pass. Several rows hold
 * identical texts that are still refused, because a shape the comparison does not accept fails
 * before equality matters.
 */
#include <gtest/gtest.h>

#include "core/gates/dep_only.h"

namespace brackwell {
namespace {

// One row of a comparison table: the two texts and whether going from base to head is accepted.
struct Pair {
  const char* base;
  const char* head;
  bool passes;
};

TEST(DependencyOnly, ManifestKindsByPath) {
  // A manifest is recognised by its whole file name at any depth. Workflow files may also sit in a
  // subdirectory of the workflows folder, or below a nested .github.
  for (const char* path : {"package.json", "web/app/package.json", "Cargo.toml",
                           "crates/a/Cargo.toml", ".github/workflows/ci.yml",
                           ".github/workflows/sub/x.yaml", "tools/.github/workflows/ci.yml"})
    EXPECT_TRUE(is_dependency_manifest(path)) << path;
  // Lock files are not manifests, and near misses must fail: a longer name, a workflow folder with
  // no file name, a wrong extension, or a directory name that merely ends in .github.
  for (const char* path :
       {"Cargo.lock", "package-lock.json", "package.json.bak", "xCargo.toml", ".github/workflows/",
        ".github/workflows/ci.txt", ".github/ci.yml", "x.github/workflows/ci.yml"})
    EXPECT_FALSE(is_dependency_manifest(path)) << path;
}

TEST(DependencyOnly, NpmManifests) {
  // Key order is ignored and a repeated key keeps its last value, so a:1, a:2 equals a:2. Versions
  // may move inside dependency tables, but entries may not be added or change type. A source such
  // as file:, github:, owner/name or a relative path may not appear, vanish or change, though it
  // passes when equal on both sides. Identical texts still fail if the root is not an object or
  // the table is null. The numbers 1 and 1.0 count as different.
  for (const Pair& c : std::initializer_list<Pair>{
           {R"({"name":"a","dependencies":{"x":"^1.0.0"}})",
            R"({"dependencies":{"x":"^2.0.0"},"name":"a"})", true},
           {R"({"devDependencies":{"x":"~1.0.0"}})", R"({"devDependencies":{"x":"~1.2.0"}})", true},
           {R"({"scripts":{"x":"^1"}})", R"({"scripts":{"x":"^2"}})", false},
           {R"({"dependencies":{"x":"1"}})", R"({"dependencies":{"x":"1","y":"1"}})", false},
           {R"({"dependencies":{"x":"1"}})", R"({"dependencies":{"x":{"version":"1"}}})", false},
           {R"([1])", R"([1])", false},
           {R"({"dependencies":null})", R"({"dependencies":null})", false},
           {R"({"version":1})", R"({"version":1.0})", false},
           {R"({"a":1})", R"({"a":1,"b":2})", false},
           {R"({"dependencies":{"x":null}})", R"({"dependencies":{"x":null}})", true},
           {R"({"dependencies":{"x":[1]}})", R"({"dependencies":{"x":[2]}})", false},
           {R"({"dependencies":{"x":"^4.0.0"}})", R"({"dependencies":{"x":"github:someone/fork"}})",
            false},
           {R"({"dependencies":{"x":"^4.0.0"}})", R"({"dependencies":{"x":"file:../x"}})", false},
           {R"({"dependencies":{"x":"^4.0.0"}})", R"({"dependencies":{"x":"someone/fork"}})",
            false},
           {R"({"dependencies":{"x":"../x"}})", R"({"dependencies":{"x":"^1"}})", false},
           {R"({"dependencies":{"x":"~/x"}})", R"({"dependencies":{"x":"~/y"}})", false},
           {R"({"dependencies":{"x":"file:../x"}})", R"({"dependencies":{"x":"file:../x"}})", true},
           {R"({"a":1,"a":2})", R"({"a":2})", true},
           {"{", "{}", false},
       })
    EXPECT_EQ(compare_dependency_tables(c.base, c.head), c.passes) << c.base << " / " << c.head;
}

TEST(DependencyOnly, CargoManifests) {
  // Put before both sides of each row. It leaves the parser inside the package table, so a row
  // with a bare key such as a = 1 adds to that table.
  const std::string package = "[package]\nname = \"a\"\nversion = \"0.1.0\"\n";
  // Comparison is on parsed values: comments, inline or expanded tables and the spelling of a date
  // do not matter. A version may move in plain, workspace and target-specific dependency tables.
  // Changed features or paths, a new entry, or a switch from a string to a table with the same
  // version are refused. A dependency given as a number fails even when both sides agree. Array
  // order counts, and so does integer against float.
  for (const Pair& c : std::initializer_list<Pair>{
           {"[dependencies]\nserde = \"1.0\"\n", "[dependencies]\nserde = \"1.1\" # bumped\n",
            true},
           {"[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\n",
            "[dependencies.serde]\nfeatures = [\"derive\"]\nversion = \"2\"\n", true},
           {"[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\n",
            "[dependencies]\nserde = { version = \"1\", features = [\"std\"] }\n", false},
           {"[dependencies]\nserde = \"1\"\n", "[dependencies]\nserde = { version = \"1\" }\n",
            false},
           {"[dependencies]\nserde = 1\n", "[dependencies]\nserde = 1\n", false},
           {"dependencies = 1\n", "dependencies = 1\n", false},
           {"[package]\nversion = \"0.1.0\"\n", "[package]\nversion = \"0.2.0\"\n", false},
           {"[workspace.dependencies]\nx = \"1\"\n", "[workspace.dependencies]\nx = \"2\"\n", true},
           {"[target.'cfg(unix)'.dev-dependencies]\nx = \"1\"\n",
            "[target.'cfg(unix)'.dev-dependencies]\nx = \"2\"\n", true},
           {"[dependencies]\nx = \"1\"\n", "[dependencies]\nx = \"1\"\ny = \"1\"\n", false},
           {"[dependencies]\nx = { path = \"../x\" }\n",
            "[dependencies]\nx = { path = \"../y\" }\n", false},
           {"a = [1, 2]\n", "a = [2, 1]\n", false},
           {"a = 1\n", "a = 1.0\n", false},
           {"d = 1979-05-27T07:32:00Z\n", "d = 1979-05-27 07:32:00z\n", true},
           {"[x\n", "", false},
       }) {
    EXPECT_EQ(compare_cargo_manifests(package + c.base, package + c.head), c.passes)
        << c.base << " / " << c.head;
  }
}

TEST(DependencyOnly, WorkflowFiles) {
  // The part after @ may move while the action name before it must stay. With no @ on one side, or
  // an empty name before it, the row is refused; a local path passes only if unchanged. Mapping
  // order is free but step order is not. Tags are compared too, so !ref and !other differ, while a
  // tagged uses value can still move its version. The key 1 and the quoted key '1' are different,
  // and a second document is refused.
  for (const Pair& c : std::initializer_list<Pair>{
           {"jobs:\n  b:\n    steps:\n      - uses: actions/checkout@v3\n",
            "jobs:\n  b:\n    steps:\n      - uses: actions/checkout@v4  # newer\n", true},
           {"steps:\n  - uses: actions/checkout@v3\n", "steps:\n  - uses: other/checkout@v3\n",
            false},
           {"steps:\n  - uses: ./local\n", "steps:\n  - uses: ./local2\n", false},
           {"steps:\n  - uses: ./local\n", "steps:\n  - uses: ./local\n", true},
           {"steps:\n  - uses: '@v1'\n", "steps:\n  - uses: '@v1'\n", false},
           {"steps:\n  - uses: a@v1\n", "steps:\n  - uses: a\n", false},
           {"on: push\nname: ci\n", "name: ci\non: push\n", true},
           {"steps:\n  - run: a\n  - run: b\n", "steps:\n  - run: b\n  - run: a\n", false},
           {"uses: !ref a@v1\n", "uses: !ref a@v2\n", true},
           {"x: !ref a\n", "x: !other a\n", false},
           {"a: 1\n", "a: 1\n---\na: 1\n", false},
           {"1: a\n", "'1': a\n", false},
       })
    EXPECT_EQ(compare_workflow_files(c.base, c.head), c.passes) << c.base << " / " << c.head;
}

TEST(DependencyOnly, EveryChangeMustPass) {
  // With no changes there is nothing to waive, so the answer is no waiver rather than a trivial
  // pass.
  EXPECT_EQ(check_dependency_only({}), std::nullopt);
  // Path first, then the base text and the head text.
  const ManifestChange cargo{"Cargo.toml", "[dependencies]\nx = \"1\"\n",
                             "[dependencies]\nx = \"2\"\n"};
  const ManifestChange npm{"web/package.json", R"({"dependencies":{"x":"1"}})",
                           R"({"dependencies":{"x":"2"}})"};
  EXPECT_EQ(check_dependency_only({cargo, npm}),
            "dependency-only diff (mechanical auto-waiver): version pins only, across 2 manifest "
            "file(s) (package.json / Cargo.toml dependency tables, workflow `uses:` action refs)");
  // Each refused change is paired with one that passes, showing that a single refusal withholds
  // the waiver. An absent side stands for an added or deleted file, and src/lib.rs is refused for
  // its path although its text is unchanged.
  for (const ManifestChange& refused :
       {ManifestChange{"Cargo.toml", std::nullopt, "x = 1"},
        ManifestChange{"Cargo.toml", "x = 1", std::nullopt}, ManifestChange{"src/lib.rs", "a", "a"},
        ManifestChange{"Cargo.toml", "[package]\nversion = \"1\"", "[package]\nversion = \"2\""}})
    EXPECT_EQ(check_dependency_only({cargo, refused}), std::nullopt) << refused.path;
}

}  // namespace
}  // namespace brackwell
