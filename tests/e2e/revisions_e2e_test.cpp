// The revisions and the root the git-reading verbs judge: named revisions
// that are empty, a head that is not checked out, a root below the top of
// its work tree, a linked brackwell.toml in a revision, replace refs and
// grafts, and path lists as git writes them.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

// 001-parse owns core::parse, lines 5 to 7 of src/lib.rs; 002-whole owns
// src/whole.rs and src/é.rs as files.
Files revisions_crate() {
  // The é is spelled as its two UTF-8 bytes, C3 A9, so the name on disk does not depend on how
  // this source is encoded. Path lists further down spell the same bytes in octal.
  return {
      {"Cargo.toml", "[package]\nname = \"core\"\nversion = \"0.1.0\"\n"},
      {"src/lib.rs",
       "// The parser.\n\npub struct Token;\n\npub fn parse() -> Token {\n    Token\n}\n\n"
       "pub fn other() {}\n"},
      {"src/whole.rs", "pub fn w() {}\n"},
      {"src/\xC3\xA9.rs", "pub fn e() {}\n"},
      {"specs/001-parse/spec.md",
       index_spec("001-parse",
                  "implementation: complete\nestablishes:\n  - {kind: symbol, id: core::parse}\n")},
      {"specs/002-whole/spec.md",
       index_spec("002-whole",
                  "implementation: complete\nestablishes: [src/whole.rs, \"src/\xC3\xA9.rs\"]\n")},
  };
}

// The helpers keep to one order: write files, rebuild registry and index, then commit, so each
// commit carries an index that fits its sources. Tests that need a stale or broken commit go round
// them and call repo directly.
class RevisionsE2e : public RepoTest {
 protected:
  // main with its registry and index; `pr` branches from it.
  void commit_main(const Files& extra = {}) {
    write(revisions_crate());
    // Written after the crate, so extra can replace one of its files as well as add new ones.
    write(extra);
    reindex();
    repo.commit_all("base");
  }
  // An ASSERT here leaves only this helper; the calling test is marked as failed but goes on.
  void reindex() {
    ASSERT_EQ(run({"compile"}).status, 0);
    ASSERT_EQ(run({"index"}).status, 0);
  }
  void commit(const Files& files) {
    write(files);
    reindex();
    repo.commit_all("change");
  }
  // For a root other than the top of repo, which run would use.
  CliOutput in(const fs::path& root, std::vector<std::string> args) const {
    args.insert(args.begin(), {"--repo", root.string()});
    return run_brackwell(args);
  }
};

TEST_F(RevisionsE2e, AnEmptyRevisionIsAUsageError) {
  commit_main();
  TempDir requests;
  // An empty object is enough, since the expected complaint is about the revision and not about
  // the request.
  requests.write("r.json", "{}");
  const std::string request = (requests.path() / "r.json").string();
  // The empty value is given both as a word of its own and after "=", and for the head with and
  // without a base. Cases with --json must also complain on standard error and leave standard
  // output empty.
  const std::vector<std::vector<std::string>> cases = {
      {"couple", "--base", ""},
      {"couple", "--base="},
      {"couple", "--base", "main", "--head", ""},
      {"couple", "--head=", "--json"},
      {"delta", "--base", ""},
      {"delta", "--base", "main", "--head", ""},
      {"verify", "--affected-by", "", "--plan"},
      {"verify", "--affected-by", "main", "--head", "", "--plan"},
      {"content", "select", "--request", request, "--repository", "r", "--json", "--revision", ""},
      {"context", "packet", "--request", request, "--repository", "r", "--json", "--revision", ""},
  };
  for (const std::vector<std::string>& args : cases) {
    CliOutput out = run(args);
    EXPECT_EQ(out.status, 3) << args[0] << " " << args[1] << out.out << out.err;
    EXPECT_NE(out.err.find("is empty; name a revision"), std::string::npos) << out.err;
    EXPECT_EQ(out.out, "");
  }
}

TEST_F(RevisionsE2e, AHeadThatIsNotCheckedOutIsJudgedInItsOwnTree) {
  commit_main();
  repo.git({"checkout", "-q", "-b", "pr"});
  // One line above the symbol moves it to lines 6 to 8; its last line changes.
  std::string text = repo.read("src/lib.rs");
  text.insert(0, "// A new first line.\n");
  // The first "}\n" in the text is the one that closes parse; the braces of other come later. The
  // edit therefore falls inside the symbol that 001-parse owns.
  text.replace(text.find("}\n"), 2, "} // ends parse\n");
  commit({{"src/lib.rs", text}});

  const std::vector<std::string> from_pr = {"couple", "--base", "main", "--head", "pr", "--json"};
  // With pr checked out, its tree and its index are those on disk. The violations found this way
  // are the yardstick for the run from main.
  CliOutput checked_out = run(from_pr);
  ASSERT_EQ(checked_out.status, 1) << checked_out.out << checked_out.err;
  const json expected = json::parse(checked_out.out)["report"]["violations"];
  EXPECT_EQ(expected[0]["owners"], json::array({"001-parse"}));

  repo.git({"checkout", "-q", "main"});
  CliOutput from_main = run(from_pr);
  ASSERT_EQ(from_main.status, 1) << from_main.out << from_main.err;
  EXPECT_EQ(json::parse(from_main.out)["report"]["violations"], expected);
  // Judging pr must leave no trace in the work tree: nothing changed and no file left over.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");

  // A head whose own committed index is stale is not judged by the working tree's.
  repo.git({"checkout", "-q", "-b", "stale", "pr"});
  // The two blank lines move parse down by two while the committed index keeps the old lines. repo
  // is called directly because commit would rebuild the index.
  repo.write("src/lib.rs", "\n\n" + repo.read("src/lib.rs"));  // moves the span, not indexed
  repo.commit_all("unindexed");
  repo.git({"checkout", "-q", "main"});
  CliOutput stale = run({"couple", "--base", "main", "--head", "stale"});
  EXPECT_EQ(stale.status, 1) << stale.err;
  EXPECT_NE(stale.err.find("index is stale"), std::string::npos) << stale.err;

  // A head whose tree cannot be written out is refused with why.
  repo.git({"checkout", "-q", "-b", "broken", "pr"});
  // A section the tool does not know makes the policy unreadable. The status is 2 here, not the 1
  // of a violation or the 3 of a usage error.
  repo.write("brackwell.toml", "[unknown_section]\n");
  repo.commit_all("broken policy");
  repo.git({"checkout", "-q", "main"});
  CliOutput broken = run({"couple", "--base", "main", "--head", "broken"});
  EXPECT_EQ(broken.status, 2) << broken.err;
  EXPECT_NE(broken.err.find("--head 'broken' is not checked out"), std::string::npos) << broken.err;
}

TEST_F(RevisionsE2e, ARootBelowTheTopOfItsWorkTreeIsRefusedByEveryVerbThatReadsGit) {
  const fs::path demo = repo.path() / "demo";
  // The crate is put one level down, so demo is a full root for the tool while the git work tree
  // begins at its parent.
  for (const auto& [path, content] : revisions_crate()) repo.write("demo/" + path, content);
  repo.write("demo/brackwell.toml", "[coverage]\ngoverned_scope = [\"src/**\"]\n");
  // compile and index succeed in this place, so the refusal further down belongs to the verbs that
  // read git.
  ASSERT_EQ(in(demo, {"compile"}).status, 0);
  ASSERT_EQ(in(demo, {"index"}).status, 0);
  repo.commit_all("outer");
  repo.git({"checkout", "-q", "-b", "pr"});
  repo.write("demo/src/whole.rs", "pub fn w() -> u8 { 1 }\n");
  repo.commit_all("change");

  TempDir requests;
  requests.write("select.json",
                 json{{"selectors", {{{"kind", "file"}, {"path", "Cargo.toml"}}}}}.dump());
  // A braced list whose items are all pairs starting with a string becomes a JSON object. Further
  // braces around such an object, as for selectors and members, make an array of one.
  const json member = {{"selector", {{"kind", "file"}, {"path", "Cargo.toml"}}},
                       {"requirement", "required"}};
  requests.write("packet.json", json{{"closure", {{"root", "001"}}},
                                     {"members", {member}},
                                     {"maxBytes", 400},
                                     {"consumerSchemaVersion", "1.0.0"}}
                                    .dump());
  requests.write("empty.yaml", "");
  const std::vector<std::vector<std::string>> cases = {
      {"couple", "--base", "main"},
      {"delta", "--base", "main"},
      {"verify", "--affected-by", "main", "--plan"},
      {"content", "select", "--request", (requests.path() / "select.json").string(), "--repository",
       "r", "--json", "--revision", "HEAD"},
      {"context", "packet", "--request", (requests.path() / "packet.json").string(), "--repository",
       "r", "--json", "--revision", "HEAD"},
      {"index", "coverage"},
      {"compact", "--plan-file", (requests.path() / "empty.yaml").string()},
  };
  // The message quotes the root as it was given but the top with links resolved, so only the
  // latter is made canonical. They would differ where the temporary directory is reached through a
  // link.
  const std::string top = fs::canonical(repo.path()).string();
  for (const std::vector<std::string>& args : cases) {
    CliOutput out = in(demo, args);
    EXPECT_EQ(out.status, 2) << args[0] << out.out << out.err;
    // Some of the cases ask for JSON and some do not, so both streams are searched for the
    // message.
    const std::string said = out.err + out.out;
    EXPECT_NE(said.find("the repository root '" + demo.string() +
                        "' is not the top of its git work tree '" + top + "'"),
              std::string::npos)
        << args[0] << said;
  }

  // Made a repository of its own, the same directory is judged as one.
  repo.git({"init", "-q", "-b", "main", demo.string()});
  // After git init the nearest work tree begins at demo itself, so root and top are the same and
  // the verb runs, with nothing committed there yet.
  CliOutput own = in(demo, {"index", "coverage"});
  EXPECT_EQ(own.status, 0) << own.err;
}

TEST_F(RevisionsE2e, ALinkedConfigurationInARevisionIsRefused) {
  commit_main({{"policy/brackwell.toml", "[coupling]\nbypass_prefixes = [\"src/whole.rs\"]\n"}});
  // The target is relative and is resolved from the directory of the link, the top of the
  // repository. On disk the link works; in a commit git stores only its target as text.
  fs::create_symlink("policy/brackwell.toml", repo.path() / "brackwell.toml");
  reindex();
  repo.commit_all("linked policy");
  repo.git({"checkout", "-q", "-b", "pr"});
  // Removing the bypass through the link is a change of policy.
  commit({{"policy/brackwell.toml", "[coupling]\nbypass_prefixes = []\n"},
          {"src/whole.rs", "pub fn w() -> u8 { 1 }\n"}});

  // The third case compares main with itself, so the link is refused even where there is no
  // difference to judge.
  const std::vector<std::vector<std::string>> cases = {
      {"delta", "--base", "main"},
      {"couple", "--base", "main"},
      {"couple", "--base", "main", "--head", "main"},
      {"verify", "--affected-by", "main", "--plan"},
  };
  for (const std::vector<std::string>& args : cases) {
    CliOutput out = run(args);
    EXPECT_EQ(out.status, 2) << args[0] << out.out << out.err;
    EXPECT_NE(out.err.find("brackwell.toml at the "), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("is a symbolic link to 'policy/brackwell.toml'"), std::string::npos)
        << out.err;
  }
  // The working tree's own reading of it is unchanged.
  EXPECT_EQ(run({"check"}).status, 0);
}

TEST_F(RevisionsE2e, ReplaceRefsAndGraftsChangeNoAnswer) {
  commit_main();
  // side is committed on a branch of its own and is no ancestor of pr. Its id is kept for the
  // waiver and for both grafts.
  const std::string side = [&] {
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("side.txt", "s\n");
    return repo.commit_all("side");
  }();
  repo.git({"checkout", "-q", "-b", "pr", "main"});
  // Cuts git's output at the end of its first line, so the ids can be joined into arguments and
  // into the grafts file.
  auto trim = [](std::string id) { return id.substr(0, id.find('\n')); };
  const std::string parent = trim(repo.git({"rev-parse", "HEAD"}));
  commit({{"src/whole.rs", "pub fn w() -> u8 { 1 }\n"}});
  const std::string head = trim(repo.git({"rev-parse", "HEAD"}));
  // The waiver counts from side, which is not in the history of head, so its check fails. Either
  // graft below would make side a second parent of head and, if heeded, change that outcome.
  const std::string body = "Spec-Drift-Waiver: after side\nSpec-Drift-Waiver-Since: " + side;
  auto couple = [&] {
    return run_brackwell({"--repo", repo.path().string(), "couple", "--base", "main", "--json"},
                         {.env = {{"BRACKWELL_PR_BODY", body}}});
  };
  auto since_check = [](const CliOutput& out) {
    return json::parse(out.out)["report"]["waivers"][0]["checks"][0]["outcome"];
  };
  CliOutput plain = couple();
  ASSERT_EQ(plain.status, 1) << plain.out << plain.err;
  ASSERT_EQ(since_check(plain), "failed");

  repo.git({"replace", "--graft", head, parent, side});
  CliOutput replaced = couple();
  EXPECT_EQ(replaced.status, 1) << replaced.out;
  EXPECT_EQ(since_check(replaced), "failed");
  // Removed before the grafts file is written, so each of the two mechanisms is tried alone.
  repo.git({"replace", "-d", head});

  // A line of this file names a commit and then the parents it is to have, separated by spaces.
  repo.write(".git/info/grafts", head + " " + parent + " " + side + "\n");
  CliOutput grafted = couple();
  EXPECT_EQ(grafted.status, 1) << grafted.out << grafted.err;
  EXPECT_EQ(since_check(grafted), "failed");
  // git prints a hint that grafts are deprecated when it reads such a file; an empty standard
  // error means none reached the user.
  EXPECT_EQ(grafted.err, "");
}

TEST_F(RevisionsE2e, PathListsAreReadAsGitWritesThem) {
  commit_main();
  TempDir lists;
  struct Case {
    std::string list;
    int status;
    std::string said;
  };
  // EF BB BF is a byte order mark, to be dropped also before a quote. git quotes bytes in octal:
  // \303\251 is C3 A9, the é, while \303 alone is half a character. Status 1 with C-001 shows that
  // the name was read and matched a file a spec owns.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBFsrc/whole.rs\n", 1, "C-001 'src/whole.rs'"},
      {"\"src/\\303\\251.rs\"\n", 1, "C-001 'src/\xC3\xA9.rs'"},
      {"  \"src/\\303\\251.rs\"  \r\n", 1, "C-001 'src/\xC3\xA9.rs'"},
      {"\xEF\xBB\xBF\"src/whole.rs\"\n", 1, "C-001 'src/whole.rs'"},
      {"\"src/\\303.rs\"\n", 3, "line 1: '\"src/\\303.rs\"' is not a UTF-8 name once unquoted"},
      {"src/whole.rs\n\"src/\\q.rs\"\n", 3,
       "line 2: '\"src/\\q.rs\"' is quoted but not as git quotes a name"},
      {"\"/etc/passwd\"\n", 3, "'/etc/passwd' is an absolute path"},
  };
  for (const Case& c : cases) {
    lists.write("paths.txt", c.list);
    CliOutput out = run({"couple", "--paths-from", (lists.path() / "paths.txt").string()});
    EXPECT_EQ(out.status, c.status) << c.list << out.out << out.err;
    EXPECT_NE(out.err.find(c.said), std::string::npos) << c.list << out.err;
  }

  // index coverage checks a list it is given, whether or not a scope is set.
  for (const std::string& config :
       {std::string(), std::string("[coverage]\ngoverned_scope = [\"src/**\"]\n")}) {
    repo.write("brackwell.toml", config);
    reindex();
    lists.write("paths.txt", "/etc/passwd\n");
    CliOutput out =
        run({"index", "coverage", "--paths-from", (lists.path() / "paths.txt").string()});
    EXPECT_EQ(out.status, 3) << config << out.out << out.err;
    EXPECT_NE(out.err.find("'/etc/passwd' is an absolute path"), std::string::npos) << out.err;
    // A mark, quotes and octal bytes at once: the list counts as good in both configurations, so
    // the refusal above was about the absolute path alone.
    lists.write("paths.txt", "\xEF\xBB\xBF\"src/\\303\\251.rs\"\n");
    EXPECT_EQ(
        run({"index", "coverage", "--paths-from", (lists.path() / "paths.txt").string()}).status,
        0);
  }
}

}  // namespace
}  // namespace brackwell::testing
