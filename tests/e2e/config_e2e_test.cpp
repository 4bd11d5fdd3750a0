#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

CliOutput in_repo(const TempDir& repo, std::vector<std::string> args) {
  args.insert(args.begin(), {"--repo", repo.path().string()});
  return run_brackwell(args);
}

const char* const kDefaultShow = R"(config_version = "0.1.0"

[manifest]
  metadata_namespace = "brackwell"

[domains]
  allowed = []

[kind]
  allowed = []

[layout]
  specs_dir = "specs"
  derived_dir = ".derived"
  standards_dir = "standards/spec"
  schemas_dir = "standards/schemas"
  state_dir = ""
  cargo_workspace = "Cargo.toml"
  npm_workspaces = ["package.json", "pnpm-workspace.yaml"]
  standalone_rust_workspaces = []
  standalone_npm_packages = []

[index]
  extra_hashed_inputs = ["standards/**/*", ".github/workflows/**/*"]
  resolver_exclusions = ["target", "node_modules", ".derived", "dist", "build", ".next"]

[branding]
  compiler_id = "brackwell"
  indexer_id = "brackwell"

[coupling]
  waiver_keyword = "Spec-Drift-Waiver:"
  require_ownership = false
  auto_waive_dependency_only = false
  bypass_prefixes:
    .github/                        (built-in)
    docs/                           (built-in)
    README.md                       (built-in)
    CHANGELOG.md                    (built-in)
    LICENSE                         (built-in)
    CODEOWNERS                      (built-in)
    .gitignore                      (built-in)
    .gitattributes                  (built-in)
    standards/spec/constitution.md  (built-in)
    .derived/                       (built-in)
    **/Cargo.lock                   (built-in)
    **/package-lock.json            (built-in)
    **/pnpm-lock.yaml               (built-in)

[coverage]
  governed_scope = []
  governed_scope_exclusions = []

[acceptance]
  select_all_on = []

[provenance.uri_schemes]
  code-fingerprint = "fingerprint://"
  knowledge = "knowledge://"

[frontmatter]
  extra_known_keys = []

[meta]
  required_version = (unpinned)

[lint]
  require_ordinal_monotonic_depends_on = false
)";

TEST(ConfigShow, DefaultsAsText) {
  TempDir repo;
  CliOutput r = in_repo(repo, {"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDefaultShow);
  EXPECT_EQ(r.err, "");
}

TEST(ConfigShow, DefaultsAsJson) {
  TempDir repo;
  CliOutput r = in_repo(repo, {"config", "show", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.out.ends_with("}\n") && !r.out.ends_with("\n\n"));
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["config_version"], "0.1.0");
  EXPECT_FALSE(doc.contains("schemaVersion"));
  EXPECT_EQ(doc["meta"], nlohmann::json::object());
  EXPECT_EQ(doc["index"]["slices"], nlohmann::json::object());
  EXPECT_EQ(doc["layout"]["state_dir"], "");
  EXPECT_EQ(doc["coupling"]["bypass_prefixes"].size(), 13u);
  EXPECT_EQ(doc["coupling"]["bypass_prefixes"][0],
            (nlohmann::json{{"prefix", ".github/"}, {"sources", {"built-in"}}}));
  EXPECT_EQ(doc.dump(2) + "\n", r.out);  // canonical: members in bytewise order
}

TEST(ConfigShow, ConfiguredValuesAndTheBypassWidth) {
  TempDir repo;
  repo.write("brackwell.toml",
             "[layout]\nderived_dir = 'out///'\nstate_dir = 'var'\n"
             "[coupling]\nwaiver_keyword = 'Wa\"iver\\x'\nbypass_prefixes = ['docs/', 'docs', "
             "'\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
             "\xA9\xC3\xA9"
             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
             "\xA9\xC3\xA9"
             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9']\n"
             "[index.slices]\napi = ['api/**']\n"
             "[lint]\nunwitnessed_allowed = ['x']\n"
             "[provenance.uri_schemes]\nzz = 'z://'\naa = 'a://'\n"
             "[meta]\nrequired_version = '>=0.30'\n");
  CliOutput r = in_repo(repo, {"config", "show"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 31 two-byte characters make the widest prefix: the width counts characters.
  EXPECT_NE(r.out.find("\n    .github/" + std::string(23, ' ') + "  (built-in)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n    docs/" + std::string(26, ' ') + "  (built-in, brackwell.toml)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n    **/pnpm-lock.yaml" + std::string(14, ' ') + "  (built-in)\n    out/"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n    docs" + std::string(27, ' ') + "  (brackwell.toml)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  waiver_keyword = \"Wa\"iver\\x\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("  state_dir = \"var\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("[provenance.uri_schemes]\n  aa = \"a://\"\n  zz = \"z://\"\n\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("[meta]\n  required_version = \">=0.30\"\n"), std::string::npos);
  EXPECT_EQ(r.out.find("slices"), std::string::npos);
  EXPECT_EQ(r.out.find("unwitnessed"), std::string::npos);

  CliOutput j = in_repo(repo, {"config", "show", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  nlohmann::json doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["coupling"]["bypass_prefixes"][1]["sources"],
            (nlohmann::json{"built-in", "brackwell.toml"}));
  EXPECT_EQ(doc["coupling"]["waiver_keyword"], "Wa\"iver\\x");
  EXPECT_EQ(doc["index"]["slices"], (nlohmann::json{{"api", {"api/**"}}}));
  EXPECT_EQ(doc["lint"]["unwitnessed_allowed"], nlohmann::json{"x"});
  EXPECT_EQ(doc["meta"], (nlohmann::json{{"required_version", ">=0.30"}}));
}

TEST(ConfigPin, UnmetPinStopsEveryVerbButCapabilities) {
  TempDir repo;
  repo.write("brackwell.toml", "[meta]\nrequired_version = \"=9.9.9\"\n");
  const std::string line =
      "brackwell: refused: this repository requires brackwell =9.9.9 (brackwell.toml [meta] "
      "required_version); "
      "running 0.30.0. Install the required version, or change the pin deliberately\n";
  for (std::vector<std::string> verb : {std::vector<std::string>{"lint"}, {"config", "show"}}) {
    CliOutput r = in_repo(repo, verb);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);
  }
  CliOutput j = in_repo(repo, {"lint", "--json"});
  EXPECT_EQ(j.status, 2);
  EXPECT_EQ(j.err, "");
  nlohmann::json verdict = nlohmann::json::parse(j.out);
  EXPECT_EQ(verdict["verb"], "lint");
  EXPECT_EQ(verdict["outcome"], "refused");
  EXPECT_EQ(verdict["error"]["kind"], "refused");

  CliOutput caps = in_repo(repo, {"capabilities"});
  EXPECT_NE(caps.status, 2);
  EXPECT_EQ(caps.err.find("requires brackwell"), std::string::npos);
  EXPECT_EQ(caps.out.find("requires brackwell"), std::string::npos);
}

TEST(ConfigPin, MalformedPinIsAConfigError) {
  TempDir repo;
  repo.write("brackwell.toml", "[meta]\nrequired_version = \"x\"\n");
  CliOutput r = in_repo(repo, {"lint"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "brackwell: config error: [meta] required_version 'x' is not a semver requirement: 'x' "
            "has no major\n");
  CliOutput j = in_repo(repo, {"config", "show", "--json"});
  EXPECT_EQ(j.status, 2);
  EXPECT_EQ(nlohmann::json::parse(j.out)["error"]["kind"], "config");
}

TEST(ConfigErrors, DiagnosticsAndChecksReachTheUser) {
  struct Case {
    std::string file;
    std::string err;
  };
  const Case cases[] = {
      {"[foo]\n",
       "brackwell: config error: TOML parse error at line 1, column 2\n  |\n1 | [foo]\n  |  "
       "^^^\nunknown field `foo`, "
       "expected one of `manifest`, `domains`, `kind`, `layout`, `index`, `branding`, `coupling`, "
       "`provenance`, "
       "`frontmatter`, `lint`, `coverage`, `acceptance`, `meta`\n\n"},
      {"[layout]\nspecs_dir = 5\n",
       "brackwell: config error: TOML parse error at line 2, column 13\n  |\n2 | specs_dir = 5\n  "
       "|             ^\n"
       "invalid type: integer `5`, expected a string\n\n"},
      {"[layout]\nderived_dir = '/tmp/out'\n",
       "brackwell: config error: layout.derived_dir '/tmp/out' must name a directory inside the "
       "repository, and it "
       "is an absolute path: compile, index and attest would write and prune outside it (specs "
       "128, 144). Use a "
       "relative path of plain segments, such as '.derived'\n"},
      {"[layout]\nstate_dir = 'specs/state'\n",
       "brackwell: config error: layout.state_dir 'specs/state' overlaps layout.specs_dir 'specs': "
       "a state root is "
       "ungoverned, so it may not equal, contain, or sit inside a governed root\n"},
      {"[index.slices]\nApi = ['x']\n",
       "brackwell: config error: [index.slices] name 'Api' must match [a-z0-9][a-z0-9-]*\n"},
  };
  for (const Case& c : cases) {
    TempDir repo;
    repo.write("brackwell.toml", c.file);
    CliOutput r = in_repo(repo, {"config", "show"});
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ConfigErrors, FileThatIsNotUtf8IsAnIoError) {
  TempDir repo;
  repo.write("brackwell.toml", "[meta]\nrequired_version = \"\xff\"\n");
  CliOutput r = in_repo(repo, {"config", "show"});
  EXPECT_EQ(r.status, 4);
  std::string path = (repo.path() / "brackwell.toml").string();
  EXPECT_EQ(r.err, "brackwell: io error: read " + path + ": the file is not valid UTF-8\n");
}

TEST(ConfigErrors, OnlyARegularFileInsideTheRepositoryIsRead) {
  TempDir outside;
  outside.write("secret.toml", "SECRET-BYTES = [\n");
  std::string shown;
  {
    TempDir repo;
    fs::create_symlink(outside.path() / "secret.toml", repo.path() / "brackwell.toml");
    shown = (repo.path() / "brackwell.toml").string();
    CliOutput r = in_repo(repo, {"config", "show"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err,
        "brackwell: config error: '" + shown +
            "' is a symbolic link that leads out of the repository; the configuration must lie "
            "inside it\n");
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos);
  }
  {
    TempDir repo;
    repo.write("conf/real.toml", "[layout]\nspecs_dir = 'docs/specs'\n");
    fs::create_symlink("conf/real.toml", repo.path() / "brackwell.toml");
    CliOutput r = in_repo(repo, {"config", "show"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("specs_dir = \"docs/specs\""), std::string::npos);
  }
  {
    // A FIFO with no writer would block a plain open for reading.
    TempDir repo;
    ASSERT_EQ(::mkfifo((repo.path() / "brackwell.toml").c_str(), 0600), 0);
    CliOutput r = in_repo(repo, {"config", "show"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
  }
}

// A directory cannot block a read, so it fails like any unreadable file
// rather than being refused as a configuration.
TEST(ConfigErrors, DirectoryInPlaceOfTheFileIsAReadFailure) {
  const std::string message = "io error: read ./brackwell.toml: Is a directory";
  const std::string line = "brackwell: " + message + "\n";
  {
    TempDir repo;
    fs::create_directory(repo.path() / "brackwell.toml");
    CliOptions from_top{.cwd = repo.path()};
    for (std::vector<std::string> verb :
         {std::vector<std::string>{"--repo", ".", "lint"}, {"--repo", ".", "config", "show"}}) {
      CliOutput r = run_brackwell(verb, from_top);
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, line);
    }
    CliOutput j = run_brackwell({"--repo", ".", "lint", "--json"}, from_top);
    EXPECT_EQ(j.status, 4);
    EXPECT_EQ(j.err, "");
    nlohmann::json verdict = nlohmann::json::parse(j.out);
    EXPECT_EQ(verdict["verb"], "lint");
    EXPECT_EQ(verdict["outcome"], "failed");
    EXPECT_EQ(verdict["error"]["kind"], "io");
    EXPECT_EQ(verdict["error"]["message"], message);
  }
  {
    // A link to a directory inside the repository fails the same way.
    TempDir repo;
    fs::create_directory(repo.path() / "conf");
    fs::create_directory_symlink("conf", repo.path() / "brackwell.toml");
    CliOptions from_top{.cwd = repo.path()};
    CliOutput r = run_brackwell({"--repo", ".", "config", "show"}, from_top);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, line);
  }
}

}  // namespace
}  // namespace brackwell::testing
