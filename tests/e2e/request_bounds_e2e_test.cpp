// Request documents above their bounds are refused as usage errors naming
// the bound, before any of them is looked at; `scope compare` streams a large
// answer with the bytes and the count it always had.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

class RequestBoundsE2e : public RepoTest {
 protected:
  void SetUp() override {
    write({{"specs/001-a/spec.md", index_spec("001-a", "")}, {"a.txt", "a\n"}});
    ASSERT_EQ(run({"compile"}).status, 0);
    repo.commit_all("init");
  }
  std::string document(const std::string& name, const std::string& text) const {
    docs.write(name, text);
    return (docs.path() / name).string();
  }
  CliOutput run_with_stdin(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), {"--repo", repo.path().string()});
    return run_brackwell(args, {.cwd = std::nullopt, .env = {}, .stdin_data = input});
  }
  static std::string error_message(const CliOutput& out) {
    return nlohmann::json::parse(out.out)["error"]["message"].get<std::string>();
  }
  TempDir docs;
};

// `count` paths `d/`, `d/d/`, ...: every one lies below the ones before.
std::string nested_scope(int count, const std::string& role = "mutable") {
  std::string list, path;
  for (int i = 0; i < count; ++i) {
    path += "d/";
    list += (i ? ",\"" : "\"") + path + "\"";
  }
  return fmt::format(R"({{"ownSpec": "001", "{}": [{}]}})", role, list);
}

TEST_F(RequestBoundsE2e, ScopeDocumentsAboveTheirBoundsAreRefused) {
  const std::string small = document("small.json", R"({"ownSpec": "001", "mutable": ["a"]})");
  // Just above 256 KiB of white space around a valid document.
  const std::string padded =
      R"({"ownSpec": "001", "mutable": ["a"]})" + std::string(262144 - 35, ' ');
  ASSERT_EQ(padded.size(), 262145u);
  const std::string large = document("large.json", padded);
  const std::string at_bound = document("bound.json", padded.substr(0, 262144));
  EXPECT_EQ(run({"scope", "compare", at_bound, small}).status, 0);

  CliOutput file = run({"scope", "compare", small, large});
  EXPECT_EQ(file.err, fmt::format("brackwell: usage error: scope {} is larger than 262144 bytes, "
                                  "the most a scope document may hold\n",
                                  large));
  EXPECT_EQ(file.status, 3);
  EXPECT_EQ(file.out, "");
  CliOutput piped = run_with_stdin({"scope", "evaluate", "--scope", "-"}, padded);
  EXPECT_EQ(piped.err,
            "brackwell: usage error: scope on stdin is larger than 262144 bytes, the most a scope "
            "document may hold\n");
  EXPECT_EQ(piped.status, 3);

  std::string many = R"({"ownSpec": "001", "readOnly": [)";
  for (int i = 0; i <= 4096; ++i) many += fmt::format("{}\"p{}\"", i ? "," : "", i);
  many += "]}";
  CliOutput counted = run({"scope", "compare", small, document("many.json", many), "--json"});
  EXPECT_EQ(error_message(counted),
            "usage error: a scope document may hold at most 4096 paths; this one holds 4097");
  EXPECT_EQ(counted.status, 3);
}

TEST_F(RequestBoundsE2e, ScopeCompareStreamsEveryConflict) {
  const std::string a = document("a.json", nested_scope(120));
  const std::string b = document("b.json", nested_scope(120, "readOnly"));
  CliOutput text = run({"scope", "compare", a, b});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_TRUE(
      text.out.starts_with("changed-under-read  d/ (mutable)  d/ (readOnly)\n"
                           "changed-under-read  d/ (mutable)  d/d/ (readOnly)\n"));
  EXPECT_TRUE(text.out.ends_with("\nconflicts: 14400\n"));
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 14401);

  CliOutput json = run({"scope", "compare", b, a, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto answer = nlohmann::json::parse(json.out);
  ASSERT_EQ(answer["conflicts"].size(), 14400u);
  EXPECT_EQ(answer["conflicts"][1].dump(),
            R"({"a":{"path":"d/","role":"readOnly"},"b":{"path":"d/d/","role":"mutable"},)"
            R"("kind":"changed-under-read"})");
  EXPECT_EQ(answer["schemaVersion"], "0.11.0");
  // The library prints it as the tool does: the stream is the canonical text.
  EXPECT_EQ(answer.dump(2) + "\n", json.out);
}

TEST_F(RequestBoundsE2e, ContentAndPacketRequestsAboveTheirBoundsAreRefused) {
  const std::string content_request =
      document("content.json", R"({"selectors": []})" + std::string(1048576, ' '));
  CliOutput content =
      run({"content", "select", "--request", content_request, "--repository", "r", "--json"});
  EXPECT_EQ(error_message(content),
            fmt::format("usage error: content request {} is larger than 1048576 bytes, the most a "
                        "content "
                        "request may hold",
                        content_request));
  EXPECT_EQ(content.status, 3);

  std::string selectors = R"({"selectors": [)";
  for (int i = 0; i <= 4096; ++i)
    selectors += fmt::format(R"({}{{"kind": "file", "path": "a.txt"}})", i ? "," : "");
  CliOutput counted =
      run({"content", "select", "--request", document("selectors.json", selectors + "]}"),
           "--repository", "r", "--json"});
  EXPECT_EQ(error_message(counted),
            "usage error: a content request may hold at most 4096 selectors; this one holds 4097");
  EXPECT_EQ(counted.status, 3);

  const std::string packet_request =
      document("packet.json", R"({"closure": {"root": "001"}, "consumerSchemaVersion": "1.0.0"})" +
                                  std::string(4194304, ' '));
  CliOutput packet =
      run({"context", "packet", "--request", packet_request, "--repository", "r", "--json"});
  EXPECT_EQ(error_message(packet),
            fmt::format("usage error: context-packet request {} is larger than 4194304 bytes, the "
                        "most a "
                        "context-packet request may hold",
                        packet_request));
  EXPECT_EQ(packet.status, 3);
}

TEST_F(RequestBoundsE2e, AClosureDocumentThatRepeatsAKeyIsRefused) {
  const std::string request =
      R"({"closure": {"digest": "sha256:00", "document": {"contentHash": "000",
          "contentHash": "111", "members": []}}, "consumerSchemaVersion": "1.0.0"})";
  CliOutput out = run({"context", "packet", "--request", document("dup.json", request),
                       "--repository", "r", "--json"});
  const std::string message = error_message(out);
  EXPECT_TRUE(message.starts_with(
      "usage error: invalid context-packet request: duplicate field `contentHash` at line 2 "
      "column "))
      << message;
  EXPECT_EQ(out.status, 3);
}

}  // namespace
}  // namespace brackwell::testing
