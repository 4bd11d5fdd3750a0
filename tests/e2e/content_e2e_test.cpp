// `content select` on a small git repository: pages and continuations,
// the refusals before and after the snapshot is bound, and the export
// directory, which no run leaves behind. Every run has a temporary directory
// of its own, so the test sees exactly what the binary left there.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

class ContentSelectE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write("a.txt", std::string(600, 'a'));
    repo.write("b.txt", std::string(300, 'b'));
    repo.write("c.txt", std::string(200, 'c'));
    repo.write("docs/guide.md", "# Guide\r\n\r\nText.\r\n");
    fs::create_symlink("docs/guide.md", repo.path() / "link.md");
    repo.commit_all("init");
  }

  CliOutput select(const json& request, std::vector<std::string> extra = {}) {
    requests.write("request.json", request.dump());
    return select_file(requests.path() / "request.json", std::move(extra));
  }
  CliOutput select_file(const fs::path& request, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--repo",       repo.path().string(), "content",
                                     "select",       "--request",          request.string(),
                                     "--repository", "example/repo",       "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    CliOptions options;
    options.env = {{"TMPDIR", scratch.path().string()}};
    CliOutput out = run_brackwell(args, options);
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "the run left its export behind";
    return out;
  }
  // The error verdict a failed run prints: "exit N: message".
  static std::string failure(const CliOutput& out) {
    json verdict = json::parse(out.out);
    EXPECT_EQ(verdict["verb"], "content.select");
    return "exit " + std::to_string(out.status) + ": " +
           verdict["error"]["message"].get<std::string>();
  }
  static json file(const std::string& path) { return {{"kind", "file"}, {"path", path}}; }

  GitRepo repo;
  TempDir requests;
  TempDir scratch;
};

TEST_F(ContentSelectE2e, PagesResumeAndRefuseAChangedRequest) {
  json request = {{"selectors", {file("a.txt"), file("b.txt"), file("c.txt")}}, {"maxBytes", 1000}};
  CliOutput first = select(request);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ASSERT_TRUE(first.out.ends_with("}\n"));
  json page = json::parse(first.out);
  EXPECT_EQ(page["schemaVersion"], "0.11.0");
  EXPECT_EQ(page["repository"], "example/repo");
  EXPECT_EQ(page["dirtyState"], "clean-working-tree");
  EXPECT_EQ(page["revision"], repo.git({"rev-parse", "HEAD"}).substr(0, 40));
  EXPECT_EQ(page["tree"], repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40));
  EXPECT_EQ(page["items"].size(), 2u);
  EXPECT_EQ(page["completeness"], "partial");
  EXPECT_EQ(page["continuation"]["nextOrdinal"], 2);
  EXPECT_EQ(page["continuation"]["nextIdentity"], "file:c.txt");

  request["continuation"] = page["continuation"];
  CliOutput second = select(request);
  ASSERT_EQ(second.status, 0) << second.out;
  page = json::parse(second.out);
  ASSERT_EQ(page["items"].size(), 1u);
  EXPECT_EQ(page["items"][0]["identity"], "file:c.txt");
  EXPECT_EQ(page["completeness"], "complete");
  EXPECT_FALSE(page.contains("continuation"));

  request["maxBytes"] = 999;
  EXPECT_EQ(failure(select(request)),
            "exit 2: refused: stale-continuation: request, snapshot, or ordered content changed");
}

TEST_F(ContentSelectE2e, OmissionsCoalescingAndTheExportedTree) {
  json request = {{"selectors",
                   {{{"kind", "test"}, {"id", "t"}},
                    file("link.md"),
                    {{"kind", "directory-member"}, {"directory", "docs"}, {"member", "guide.md"}},
                    file("./docs//guide.md"),
                    file("docs/guide.md")}}};
  CliOutput out = select(request);
  ASSERT_EQ(out.status, 0) << out.out << out.err;
  json page = json::parse(out.out);
  EXPECT_EQ(page["completeness"], "incomplete");
  ASSERT_EQ(page["omissions"].size(), 1u);
  EXPECT_EQ(page["omissions"][0]["reason"], "unsupported-selector");
  ASSERT_EQ(page["coalescedSelectors"].size(), 1u);
  EXPECT_EQ(page["coalescedSelectors"][0]["positions"], json({3, 4}));
  std::vector<std::string> identities;
  for (const json& item : page["items"]) identities.push_back(item["identity"]);
  EXPECT_EQ(identities, (std::vector<std::string>{"directory-member:docs#guide.md",
                                                  "file:docs/guide.md", "file:link.md"}));
  // Normalised text; a link is exported as a file holding its target.
  EXPECT_EQ(page["items"][1]["content"], "# Guide\n\nText.\n");
  EXPECT_EQ(page["items"][2]["content"], "docs/guide.md");
}

TEST_F(ContentSelectE2e, ADirtyTreeIsRefusedUnlessARevisionIsNamed) {
  const json request = {{"selectors", {file("a.txt")}}};
  repo.write("untracked.txt", "x");
  EXPECT_EQ(failure(select(request)),
            "exit 2: refused: dirty-tree: working tree or index is not clean");
  CliOutput named = select(request, {"--revision", "HEAD"});
  ASSERT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(json::parse(named.out)["dirtyState"], "clean-export");
  EXPECT_EQ(failure(select(request, {"--revision", "nosuchrev"})),
            "exit 4: io error: git: 'nosuchrev' does not name a commit");
  EXPECT_EQ(failure(select(request, {"--revision=--output=x"})),
            "exit 4: io error: git: '--output=x' does not name a commit");
  EXPECT_FALSE(repo.exists("x"));

  // A tree that cannot be exported safely fails after the export directory
  // exists; it goes all the same (select_file checks).
  repo.write("aux.txt", "x");
  repo.commit_all("a name Windows reserves");
  EXPECT_EQ(failure(select(request)),
            "exit 4: io error: unsafe path in exported revision: 'aux.txt' has a segment that is a "
            "reserved Windows device name");
}

TEST_F(ContentSelectE2e, RequestsThatAreRefused) {
  const fs::path missing = requests.path() / "missing.json";
  EXPECT_TRUE(
      failure(select_file(missing))
          .starts_with("exit 4: io error: read content request " + missing.string() + ": "));
  struct Case {
    json request;
    std::string starts;
  };
  const Case cases[] = {
      {{{"selectors", {file("a.txt")}}, {"maxbytes", 10}},
       "exit 3: usage error: invalid content request: unknown field `maxbytes`, expected "},
      {{{"selectors", {file("../x")}}},
       "exit 3: usage error: invalid content request: '../x' has a '..' segment at line 1"},
      {{{"selectors", json::array()}}, "exit 3: usage error: content selectors must not be empty"},
      {{{"selectors", {file("a.txt")}}, {"maxItems", 257}},
       "exit 3: usage error: maxItems must be from 1 through 256"},
  };
  for (const Case& c : cases) {
    std::string got = failure(select(c.request));
    EXPECT_TRUE(got.starts_with(c.starts)) << got;
  }
}

// The export goes with the run, so a failure read in it names the path in
// the repository.
TEST_F(ContentSelectE2e, FailuresNameRepositoryPathsNotTheExport) {
  const json spec_request = {{"selectors", {{{"kind", "spec"}, {"spec", "001"}}}}};
  const std::string no_corpus =
      "exit 4: io error: cannot read specs dir specs: No such file or directory";
  EXPECT_EQ(failure(select(spec_request)), no_corpus);
  requests.write("packet.json",
                 R"({"closure": {"root": "001"}, "consumerSchemaVersion": "1.0.0"})");
  CliOptions options;
  options.env = {{"TMPDIR", scratch.path().string()}};
  CliOutput packet = run_brackwell(
      {"--repo", repo.path().string(), "context", "packet", "--request",
       (requests.path() / "packet.json").string(), "--repository", "example/repo", "--json"},
      options);
  EXPECT_TRUE(fs::is_empty(scratch.path()));
  const json verdict = json::parse(packet.out);
  EXPECT_EQ("exit " + std::to_string(packet.status) + ": " +
                verdict["error"]["message"].get<std::string>(),
            no_corpus);

  repo.write("specs/001-a/spec.md",
             "---\nid: 001-a\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n---\n");
  repo.write(".derived/spec-registry", "a file where the registry's directory belongs\n");
  repo.commit_all("a corpus whose registry cannot be read");
  EXPECT_EQ(failure(select(spec_request)),
            "exit 4: io error: read .derived/spec-registry/by-spec: Not a directory");
}

}  // namespace
}  // namespace brackwell::testing
