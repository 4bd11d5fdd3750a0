/*
 * Pins the canonical JSON text that manifests and workflows are reduced to, so that comparing two
 * texts tells whether more than versions changed. The first tests cover the conversion of TOML and
 * YAML values, with sorted keys and one spelling for dates. The others cover the projections,
 * which mask versions, strip dependency tables or pick fields. Input that cannot be parsed gives
 * an empty optional, not a partial text.
 */
#include <gtest/gtest.h>

#include "core/support/toml_parser.h"
#include "core/support/value_json.h"
#include "core/support/yaml_loader.h"
#include "core/workspace/manifest_projections.h"

namespace brackwell {
namespace {

std::string toml_json(std::string_view text) {
  TomlDocument document = parse_toml(text);
  EXPECT_TRUE(document.ok()) << text;
  return toml_to_json_value(document.root).dump();
}

std::string yaml_json(std::string_view text) {
  Value value;
  EXPECT_TRUE(load_yaml(text, value).ok()) << text;
  return yaml_to_json_value(value).dump();
}

TEST(ValueJson, TomlScalarsAndDateTimes) {
  // JSON has no infinity or NaN, so both come out as null.
  EXPECT_EQ(toml_json("a = inf\nb = -nan\nc = 1.5\nd = -3\ne = true\n"),
            R"({"a":null,"b":null,"c":1.5,"d":-3,"e":true})");
  EXPECT_EQ(toml_json("d = 1979-05-27\n"), R"({"d":"1979-05-27"})");
  // One value, however it is spelled.
  for (const char* text : {"t = 1979-05-27T07:32:00Z\n", "t = 1979-05-27 07:32:00z\n",
                           "t = 1979-05-27t07:32Z\n", "t = 1979-05-27T07:32:00.000Z\n"})
    EXPECT_EQ(toml_json(text), R"({"t":"1979-05-27T07:32:00Z"})") << text;
  // Trailing zeros of a fraction go, as .5000 becomes .5, but an offset stays as written and is
  // not converted to UTC.
  EXPECT_EQ(toml_json("t = 07:32:00.5000\nu = 1979-05-27T00:32:00.25-07:00\n"),
            R"({"t":"07:32:00.5","u":"1979-05-27T00:32:00.25-07:00"})");
  EXPECT_EQ(toml_json("[a]\nx = [1, {y = 'z'}]\n[[b]]\n[[b]]\nq = 1\n"),
            R"({"a":{"x":[1,{"y":"z"}]},"b":[{},{"q":1}]})");
}

TEST(ValueJson, YamlKeysNeverCollideAndTagsAreKept) {
  // String keys get the prefix s: and other keys get y: followed by their JSON text, which keeps
  // the number 2 apart from the string '2'.
  EXPECT_EQ(yaml_json("a: 1\n2: b\n'2': c\nnull: d\n[1, x]: e\n"),
            R"({"s:2":"c","s:a":1,"y:2":"b","y:[1,\"x\"]":"e","y:null":"d"})");
  // A tagged value is wrapped in a !tag and !val pair instead of being resolved, so the binary
  // text stays undecoded.
  EXPECT_EQ(yaml_json("x: !Ref Name\ny: !!binary aGk=\nz: .inf\nn: -4\n"),
            R"({"s:n":-4,"s:x":{"!tag":"!Ref","!val":"Name"},)"
            R"("s:y":{"!tag":"!!binary","!val":"aGk="},"s:z":null})");
  // Two keys that render alike (null, and an infinity made null): the later wins.
  EXPECT_EQ(yaml_json("~: a\n.inf: b\n"), R"({"y:null":"b"})");
  Value key = Value::string_value("k");
  key.tag = "!t";
  EXPECT_EQ(render_yaml_key(key), R"(y:{"!tag":"!t","!val":"k"})");
}

TEST(CargoProjections, VersionsMaskedDependenciesKeptOrStripped) {
  const std::string base = R"(
[package]
name = "core"
version = "0.1.0"

[dependencies]
serde = "1.0"
tokio = { version = "1.2", features = ["rt"] }
local = { path = "../local" }

[target.'cfg(unix)'.dependencies]
libc = "0.2"

[workspace.dependencies]
anyhow = "1"
)";
  // Swaps the first match, which has to exist: otherwise find returns npos and
  // std::string::replace throws.
  auto replace = [&](std::string_view from, std::string_view to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    // Whether the edited manifest gives the same text as base once versions are masked; a changed
    // feature or dependency name must still show here.
    bool same_versions_text;
    bool same_stripped_text;
  };
  const Case cases[] = {
      {"bare version bump", replace("serde = \"1.0\"", "serde = \"1.1\""), true, true},
      {"table version bump", replace("version = \"1.2\"", "version = \"1.3\""), true, true},
      {"target version bump", replace("libc = \"0.2\"", "libc = \"0.3\""), true, true},
      {"workspace version bump", replace("anyhow = \"1\"", "anyhow = \"2\""), true, true},
      {"formatting and comments", replace("[dependencies]", "# deps\n[dependencies]  "), true,
       true},
      {"features change", replace("[\"rt\"]", "[\"rt\", \"macros\"]"), false, true},
      {"dependency renamed", replace("serde = ", "serde_json = "), false, true},
      {"dependency added", replace("local =", "regex = \"1\"\nlocal ="), false, true},
      {"package version", replace("version = \"0.1.0\"", "version = \"0.2.0\""), false, false},
  };
  const auto versions = normalize_cargo_manifest_versions(base);
  const auto stripped = strip_cargo_dependency_tables(base);
  // Both must hold a value, since two empty optionals compare equal and would let the rows that
  // expect true pass.
  ASSERT_TRUE(versions && stripped);
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_cargo_manifest_versions(c.text) == versions, c.same_versions_text)
        << c.what;
    EXPECT_EQ(strip_cargo_dependency_tables(c.text) == stripped, c.same_stripped_text) << c.what;
  }
  // Tables that held dependencies stay behind empty, as cfg(unix) and workspace do, while the
  // top-level dependencies key goes entirely.
  EXPECT_EQ(*stripped,
            R"j({"package":{"name":"core","version":"0.1.0"},"target":{"cfg(unix)":{}},)j"
            R"j("workspace":{}})j");
  // In a table dependency the version string is masked and the features stay; a path dependency
  // without a version gets none added.
  EXPECT_NE(versions->find(R"("tokio":{"features":["rt"],"version":"<version>"})"),
            std::string::npos)
      << *versions;
  EXPECT_NE(versions->find(R"("local":{"path":"../local"})"), std::string::npos);
}

TEST(CargoProjections, OddShapesAreLeftAsTheyAre) {
  // A dependency table that is not a table, an array of tables, and a
  // nested table of the same name deeper down.
  EXPECT_EQ(normalize_cargo_manifest_versions(
                "dependencies = 3\n[[bin]]\nname = 'x'\n[bin.dependencies]\n"
                "a = '1'\n[x.y.dev-dependencies]\nb = { version = 2 }\n"),
            R"({"bin":[{"dependencies":{"a":"<version>"},"name":"x"}],"dependencies":3,)"
            R"("x":{"y":{"dev-dependencies":{"b":{"version":2}}}}})");
  EXPECT_EQ(normalize_cargo_manifest_versions("[package\n"), std::nullopt);
  EXPECT_EQ(strip_cargo_dependency_tables("= 1"), std::nullopt);
  EXPECT_EQ(strip_cargo_dependency_tables("target = 1\nworkspace = 'w'\n"),
            R"({"target":1,"workspace":"w"})");
}

TEST(NpmProjections, DependencyRangesMaskedAndIdentityFieldsKept) {
  // The same ^5.0.0 stands in scripts and in devDependencies, which shows that masking goes by
  // place and not by the look of the string.
  const std::string manifest = R"({
  "version": "1.0.0",
  "name": "web",
  "scripts": {"build": "^5.0.0"},
  "devDependencies": {"typescript": "^5.0.0", "local": {"odd": true}},
  "peerDependencies": "not an object",
  "brackwell": {"spec": "012-x"},
  "workspaces": ["packages/*"]
})";
  EXPECT_EQ(normalize_npm_manifest_versions(manifest),
            R"({"brackwell":{"spec":"012-x"},"devDependencies":{"local":{"odd":true},)"
            R"("typescript":"<version>"},"name":"web","peerDependencies":"not an object",)"
            R"("scripts":{"build":"^5.0.0"},"version":"1.0.0","workspaces":["packages/*"]})");
  // The name, version and workspaces are picked whatever the second argument is. That argument
  // adds one more key if the manifest has it, so an absent key or a repeat of name changes
  // nothing.
  EXPECT_EQ(read_npm_manifest_fields(manifest, "brackwell"),
            R"({"brackwell":{"spec":"012-x"},"name":"web","version":"1.0.0",)"
            R"("workspaces":["packages/*"]})");
  EXPECT_EQ(read_npm_manifest_fields(manifest, "other"),
            R"({"name":"web","version":"1.0.0","workspaces":["packages/*"]})");
  EXPECT_EQ(read_npm_manifest_fields(manifest, "name"),
            R"({"name":"web","version":"1.0.0","workspaces":["packages/*"]})");
  // An object with none of the fields is still a valid manifest, so the result is an empty object
  // and not an empty optional.
  EXPECT_EQ(read_npm_manifest_fields(R"({"private": true})", "brackwell"), "{}");
  for (const char* bad : {"[1]", "{", "\"text\"", "{\"a\": 1,}"}) {
    EXPECT_EQ(normalize_npm_manifest_versions(bad), std::nullopt) << bad;
    EXPECT_EQ(read_npm_manifest_fields(bad, "brackwell"), std::nullopt) << bad;
  }
}

TEST(WorkflowProjection, ActionRefsMaskedAtAnyDepth) {
  const std::string workflow = R"(
name: ci
on: [push]
jobs:
  build:
    steps:
      - uses: actions/checkout@v4
      - uses: ./local-action
      - uses: "@scoped"
      - with: {uses: owner/deep@abc123}
      - uses: !pin owner/tagged@v1
      - uses: 3
)";
  auto text = normalize_workflow_text(workflow);
  ASSERT_TRUE(text);
  // The mask cuts after the @, so the ref goes and the action stays: actions/checkout@v4 becomes
  // actions/checkout@. The leading @ of @scoped is not treated as that separator, and a tagged
  // string is masked inside its wrapper.
  EXPECT_EQ(*text, R"({"s:jobs":{"s:build":{"s:steps":[{"s:uses":"actions/checkout@"},)"
                   R"({"s:uses":"./local-action"},{"s:uses":"@scoped"},)"
                   R"({"s:with":{"s:uses":"owner/deep@"}},)"
                   R"({"s:uses":{"!tag":"!pin","!val":"owner/tagged@"}},{"s:uses":3}]}},)"
                   R"("s:name":"ci","s:on":["push"]})");
  std::string bumped = workflow;
  bumped.replace(bumped.find("@v4"), 3, "@v5");
  EXPECT_EQ(normalize_workflow_text(bumped), text);
  // Replaces the eight letters of checkout and leaves the @ in place, so the action itself differs
  // and the text has to change.
  bumped.replace(bumped.find("checkout@"), 8, "setup-go");
  EXPECT_NE(normalize_workflow_text(bumped), text);

  // A tagged mapping is not searched; the top level looks through its tag.
  EXPECT_EQ(normalize_workflow_text("a: !t {uses: x@y}\n"),
            R"({"s:a":{"!tag":"!t","!val":{"s:uses":"x@y"}}})");
  EXPECT_TRUE(normalize_workflow_text("!top {uses: x@y}\n"));
  // The root has to be one mapping: a sequence, a broken list, a plain scalar, two documents and
  // empty text are refused.
  for (const char* bad : {"- a\n- b\n", "a: [\n", "just text", "a: 1\n---\nb: 2\n", ""})
    EXPECT_EQ(normalize_workflow_text(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace brackwell
