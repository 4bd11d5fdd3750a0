// `context packet` on a small git repository with a committed registry: a
// packet paged to its end, its digests recomputed from the printed text, the
// finding verdict of an incomplete packet, and the refusals. Every run has
// a temporary directory of its own, which it must leave empty.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/support/hash.h"
#include "core/support/json_write.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

class ContextPacketE2e : public RepoTest {
 protected:
  void SetUp() override {
    write({{"specs/001-a/spec.md", index_spec("001-a", "")},
           {"a.txt", std::string(200, 'a')},
           {"b.txt", std::string(300, 'b')}});
    CliOutput compiled = run({"compile"});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    repo.commit_all("init");
  }

  CliOutput packet(const std::string& request_text, std::vector<std::string> extra = {}) {
    requests.write("request.json", request_text);
    std::vector<std::string> args = {
        "--repo",       repo.path().string(), "context",
        "packet",       "--request",          (requests.path() / "request.json").string(),
        "--repository", "example/repo",       "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    CliOptions options;
    options.env = {{"TMPDIR", scratch.path().string()}};
    options.cwd = requests.path();
    CliOutput out = run_brackwell(args, options);
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "the run left its export behind";
    return out;
  }
  CliOutput packet_of(const json& request, std::vector<std::string> extra = {}) {
    return packet(request.dump(), std::move(extra));
  }
  static json file_member(const std::string& path, const std::string& requirement = "required") {
    return {{"selector", {{"kind", "file"}, {"path", path}}}, {"requirement", requirement}};
  }
  // Printed by the JSON library itself, not by the tool's writer, so that
  // the digests are recomputed independently of the code that made them.
  static std::string sha256_of_canonical(const json& value) {
    return sha256_pin(sha256_hex(value.dump(2) + "\n"));
  }
  static std::string failure(const CliOutput& out) {
    json verdict = json::parse(out.out);
    EXPECT_EQ(verdict["verb"], "context.packet");
    return "exit " + std::to_string(out.status) + ": " +
           verdict["error"]["message"].get<std::string>();
  }

  TempDir requests;
  TempDir scratch;
};

TEST_F(ContextPacketE2e, PagesToTheEndWithProvableDigests) {
  json request = {{"closure", {{"root", "001"}}},
                  {"members", {file_member("b.txt"), file_member("a.txt", "optional")}},
                  {"maxBytes", 400},
                  {"consumerSchemaVersion", "1.0.0"}};
  std::vector<std::string> served;
  for (int page = 0; page < 5; ++page) {
    CliOutput out = packet_of(request);
    ASSERT_EQ(out.status, 0) << out.out << out.err;
    ASSERT_TRUE(out.out.ends_with("}\n"));
    json printed = json::parse(out.out);
    EXPECT_EQ(printed["schemaVersion"], "1.0.0");
    EXPECT_EQ(printed["snapshot"]["repository"], "example/repo");
    EXPECT_EQ(printed["snapshot"]["revision"], repo.git({"rev-parse", "HEAD"}).substr(0, 40));
    EXPECT_EQ(render_pretty_json(printed).value(), out.out);  // canonical as printed

    std::ifstream binary(BRACKWELL_BIN, std::ios::binary);
    std::stringstream bytes;
    bytes << binary.rdbuf();
    EXPECT_EQ(printed["producer"]["build"], sha256_pin(sha256_hex(bytes.str())));
    EXPECT_EQ(printed["requestDigest"], sha256_of_canonical(printed["request"]));
    const std::string digest = printed["packetDigest"];
    printed.erase("packetDigest");
    EXPECT_EQ(sha256_of_canonical(printed), digest);

    for (const json& member : printed["members"]) served.push_back(member["identity"]);
    if (printed["continuation"].is_null()) {
      EXPECT_EQ(printed["completeness"], "complete");
      break;
    }
    EXPECT_EQ(printed["completeness"], "partial");
    request["continuation"] = printed["continuation"];
  }
  EXPECT_EQ(served, (std::vector<std::string>{"file:a.txt", "file:b.txt", "spec:001-a"}));
}

TEST_F(ContextPacketE2e, AnOmittedRequiredMemberIsAFindingVerdict) {
  CliOutput out = packet_of(json{{"closure", {{"root", "001-a"}}},
                                 {"members", {file_member("gone.txt")}},
                                 {"consumerSchemaVersion", "1.0.0"}});
  EXPECT_EQ(out.status, 1) << out.err;
  json verdict = json::parse(out.out);
  EXPECT_EQ(verdict["verb"], "context.packet");
  EXPECT_EQ(verdict["outcome"], "finding");
  EXPECT_EQ(verdict["exitCode"], 1);
  EXPECT_EQ(verdict["summary"], "context.packet: incomplete; a required member is omitted");
  EXPECT_EQ(verdict["report"]["schemaVersion"], "1.0.0");
  EXPECT_EQ(verdict["report"]["omissions"][0]["reason"], "missing");
  EXPECT_EQ(verdict["report"]["completeness"], "incomplete");
}

TEST_F(ContextPacketE2e, Refusals) {
  const std::string valid = R"({"closure": {"root": "001"}, "consumerSchemaVersion": "1.0.0"})";
  EXPECT_TRUE(failure(packet(valid + " {}"))
                  .starts_with("exit 3: usage error: invalid context-packet request: trailing "
                               "characters at line 1"))
      << packet(valid + " {}").out;
  CliOptions options;
  options.cwd = requests.path();
  CliOutput dash = run_brackwell({"--repo", repo.path().string(), "context", "packet", "--request",
                                  "-", "--repository", "r", "--json"},
                                 options);
  EXPECT_TRUE(failure(dash).starts_with("exit 4: io error: read context-packet request -: "))
      << dash.out;
  EXPECT_EQ(failure(packet(R"({"closure": {"root": "001"}, "consumerSchemaVersion": "2.0.0"})")),
            "exit 2: refused: unsupported-schema: consumer schema 2.0.0 is not served by "
            "context-packet schema 1.0.0");

  // The snapshot is read, not the working tree: a dirty tree is refused
  // unless a revision is named, and a registry the snapshot's corpus does not
  // compile to is stale.
  repo.write("specs/001-a/spec.md", index_spec("001-a", "", "draft"));
  EXPECT_EQ(failure(packet(valid)),
            "exit 2: refused: dirty-tree: working tree or index is not clean");
  CliOutput named = packet(valid, {"--revision", "HEAD"});
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(json::parse(named.out)["snapshot"]["dirtyState"], "clean-export");
  repo.commit_all("edit without compiling");
  EXPECT_TRUE(failure(packet(valid)).starts_with("exit 1: index is stale: ")) << packet(valid).out;
}

}  // namespace
}  // namespace brackwell::testing
