// Documents from outside (requests, path lists, key files, plans) above
// their bounds are refused as usage errors naming the bound, before any of
// them is looked at, whether they come from a file, standard input or a
// pipe; `scope compare` streams a large answer with the bytes and the count
// it always had.

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

namespace fs = std::filesystem;

// Every test starts from a clean commit with one spec and a.txt. Documents are put in docs,
// outside the repository, so that writing one does not make the tree dirty.
class RequestBoundsE2e : public RepoTest {
 protected:
  void SetUp() override {
    write({{"specs/001-a/spec.md", index_spec("001-a", "")}, {"a.txt", "a\n"}});
    ASSERT_EQ(run({"compile"}).status, 0);
    repo.commit_all("init");
  }
  // Gives the path as text because callers use it twice, as an argument and inside the message
  // they expect. A name used again overwrites the earlier document.
  std::string document(const std::string& name, const std::string& text) const {
    docs.write(name, text);
    return (docs.path() / name).string();
  }
  // Puts --repo in front of the verb and hands input to the tool as its standard input; a verb
  // reads it where its document is named "-".
  CliOutput run_with_stdin(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), {"--repo", repo.path().string()});
    return run_brackwell(args, {.cwd = std::nullopt, .env = {}, .stdin_data = input});
  }
  // For runs with --json, whose errors are an object on standard output. The message there lacks
  // the "brackwell: " that standard error puts in front. Output that is not JSON makes parse
  // throw, which fails the test.
  static std::string error_message(const CliOutput& out) {
    return nlohmann::json::parse(out.out)["error"]["message"].get<std::string>();
  }
  TempDir docs;
};

// `count` paths `d/`, `d/d/`, ...: every one lies below the ones before.
std::string nested_scope(int count, const std::string& role = "mutable") {
  // path is never reset, so a count of 2 gives "d/" and "d/d/". The text grows with the square of
  // count: 120 paths take 2 * (1 + ... + 120) = 14520 characters, still far below the scope's byte
  // bound.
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
  // The document is 36 bytes and the padding 262109, together one byte more than the bound. The
  // assertion guards this sum should the literal be edited.
  ASSERT_EQ(padded.size(), 262145u);
  const std::string large = document("large.json", padded);
  // Cutting the last space leaves exactly 262144 bytes of valid JSON, so the accepted and the
  // refused document differ by a single byte.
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

  // The loop runs to 4096 inclusive and so writes 4097 paths. At no more than 8 bytes each they
  // stay under 33 KB, which leaves the count as the only bound exceeded.
  std::string many = R"({"ownSpec": "001", "readOnly": [)";
  for (int i = 0; i <= 4096; ++i) many += fmt::format("{}\"p{}\"", i ? "," : "", i);
  many += "]}";
  CliOutput counted = run({"scope", "compare", small, document("many.json", many), "--json"});
  EXPECT_EQ(error_message(counted),
            "usage error: a scope document may hold at most 4096 paths; this one holds 4097");
  EXPECT_EQ(counted.status, 3);
}

// Of any two paths in these scopes one contains the other, so each of the 120 in a conflicts with
// each of the 120 in b: 120 * 120 = 14400.
TEST_F(RequestBoundsE2e, ScopeCompareStreamsEveryConflict) {
  const std::string a = document("a.json", nested_scope(120));
  const std::string b = document("b.json", nested_scope(120, "readOnly"));
  CliOutput text = run({"scope", "compare", a, b});
  ASSERT_EQ(text.status, 0) << text.err;
  // The first two lines fix the order: the path from the first document stays while those of the
  // second advance.
  EXPECT_TRUE(
      text.out.starts_with("changed-under-read  d/ (mutable)  d/ (readOnly)\n"
                           "changed-under-read  d/ (mutable)  d/d/ (readOnly)\n"));
  EXPECT_TRUE(text.out.ends_with("\nconflicts: 14400\n"));
  // One line for each of the 14400 conflicts and one for the closing count.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 14401);

  // The documents are swapped, so "a" is now the readOnly side; the kind of conflict stays the
  // same.
  CliOutput json = run({"scope", "compare", b, a, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // nlohmann::json keeps object keys sorted, so printing the parsed answer again with an indent of
  // two matches the stream only if the tool wrote sorted keys and the same spacing.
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
  // The JSON itself is valid and 17 bytes long; the spaces alone fill the bound, so the file is 17
  // bytes over it.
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

  // All 4097 selectors are the same, so repeats count towards the bound. Together they take about
  // 139 KB, well within the limit in bytes.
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

// Writes bytes into a FIFO once a reader opens it, as the far end of a
// process substitution does; a reader that stops early is no failure.
class FifoWriter {
 public:
  // The FIFO is made here and not in the thread, so its path exists before the tool is started.
  // EXPECT is used because ASSERT returns from its function, which a constructor does not allow.
  FifoWriter(const fs::path& path, std::string bytes) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The thread keeps its own path and bytes, as the constructor's arguments are gone once it
    // returns.
    thread_ = std::thread([path, bytes = std::move(bytes)] {
      // Writing to a pipe whose reader has left raises SIGPIPE, which would end the whole test
      // program. With the signal blocked in this thread, write returns -1 and the loop below
      // stops.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      int fd = -1;
      // Opening for writing with O_NONBLOCK fails while there is no reader, so it is tried every
      // 10 ms, about ten seconds in all. A blocking open could wait for ever if the tool never
      // opened the path, and the join in the destructor with it.
      for (int tick = 0; tick < 1000 && fd < 0; ++tick) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Past this point a reader is there, and clearing the flags takes O_NONBLOCK off again.
      // Otherwise a full pipe would make write fail at once and cut the document short.
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      // write may take only part of the bytes, so at moves on by what was taken until all are
      // written or the reader is gone.
      for (size_t at = 0; at < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) break;
        at += static_cast<size_t>(put);
      }
      ::close(fd);
    });
  }
  // A thread that is still joinable when destroyed ends the program, so it is joined. Destroy the
  // writer after the tool has run; before that, the join waits for a reader until the tries run
  // out.
  ~FifoWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

// Each line takes two bytes, so 1048577 lines are about 2 MB, far below the byte bound of a path
// list; only the number of paths is over.
std::string many_lines(size_t count) {
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) text += "a\n";
  return text;
}

// The same id is repeated, so the bound is on entries as written, not on distinct ones. 4097 of
// them are only about 25 KB.
std::string closure_with_members(int count) {
  std::string specs;
  for (int i = 0; i < count; ++i) specs += fmt::format("{}\"001\"", i ? "," : "");
  return R"({"specs": [)" + specs + "]}";
}

// Every reader of an outside document, each over its bound in bytes or in
// entries, from a file, standard input and a FIFO; each at its bound too.
TEST_F(RequestBoundsE2e, EveryOutsideDocumentIsHeldToItsBound) {
  ASSERT_EQ(run({"attest"}).status, 0);
  struct Case {
    std::string label;
    // The verb's words around the document's path; "{}" stands for it.
    std::vector<std::string> args;
    // Points at the strings declared below, which have to outlive cases. The 64 MiB list is shared
    // by three cases this way.
    const std::string* bytes;  // held once, as some are large
    enum Source { File, Stdin, Fifo } source;
    std::string message;  // "" when the document is within its bounds
  };
  const std::string mb(1048576, ' ');
  const std::string closure_over = R"({"specs": ["001"]})" + mb;
  // Only trailing spaces are cut off, so the document is still valid and exactly as long as
  // allowed.
  const std::string closure_at = closure_over.substr(0, 1048576);
  const std::string key_over(4097, '0');
  // The padding is one long YAML comment, so the plan stays well formed and is 11 bytes over its
  // bound, the length of its first line.
  const std::string plan_over = "remove: []\n" + std::string(4194304, '#');
  const std::string list_over(67108865, '\n');
  const std::string members_over = closure_with_members(4097);
  const std::string members_at = closure_with_members(4096);
  const std::string paths_over = many_lines(1048577);
  const std::vector<std::string> closure = {"registry", "closure", "--request", "{}"};
  const std::vector<std::string> couple = {"couple", "--paths-from", "{}"};
  const std::vector<std::string> coverage = {"index", "coverage", "--paths-from", "{}"};
  const std::vector<std::string> sign = {"attest", "--sign", "--key", "{}"};
  const std::vector<std::string> check_seal = {"verify-attestation", "--signature", "--public-key",
                                               "{}"};
  const std::vector<std::string> compact = {"compact", "--plan-file", "{}", "--plan"};
  // The "{}" inside source is an argument here and not part of the format, so it comes through as
  // it is. The loop below puts the path of the document in its place.
  auto too_large = [](const std::string& source, const std::string& bound,
                      const std::string& document) {
    return fmt::format("brackwell: usage error: {} is larger than {} bytes, the most {} may hold\n",
                       source, bound, document);
  };
  const std::vector<Case> cases = {
      {"closure file", closure, &closure_over, Case::File,
       too_large("closure request {}", "1048576", "a closure request")},
      {"closure stdin",
       {"registry", "closure", "--request", "-"},
       &closure_over,
       Case::Stdin,
       too_large("closure request on stdin", "1048576", "a closure request")},
      {"closure fifo", closure, &closure_over, Case::Fifo,
       too_large("closure request {}", "1048576", "a closure request")},
      {"closure at bound", closure, &closure_at, Case::Fifo, ""},
      {"closure members", closure, &members_over, Case::File,
       "brackwell: usage error: a closure request may hold at most 4096 members; this one "
       "holds 4097\n"},
      {"closure members at bound", closure, &members_at, Case::Stdin, ""},
      {"couple list", couple, &list_over, Case::File,
       too_large("--paths-from {}", "67108864", "a --paths-from list")},
      {"couple list fifo", couple, &list_over, Case::Fifo,
       too_large("--paths-from {}", "67108864", "a --paths-from list")},
      {"coverage list", coverage, &list_over, Case::File,
       too_large("--paths-from {}", "67108864", "a --paths-from list")},
      {"coverage paths", coverage, &paths_over, Case::Fifo,
       "brackwell: usage error: a --paths-from list may hold at most 1048576 paths; this one "
       "holds 1048577\n"},
      {"signing key", sign, &key_over, Case::File,
       too_large("signing key {}", "4096", "a key file")},
      {"signing key fifo", sign, &key_over, Case::Fifo,
       too_large("signing key {}", "4096", "a key file")},
      {"public key", check_seal, &key_over, Case::Fifo,
       too_large("public key {}", "4096", "a key file")},
      {"plan", compact, &plan_over, Case::File,
       too_large("compaction plan {}", "4194304", "a compaction plan")},
      {"plan fifo", compact, &plan_over, Case::Fifo,
       too_large("compaction plan {}", "4194304", "a compaction plan")},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case gets a path of its own, because mkfifo fails on a name that exists and earlier
    // documents stay in docs.
    const fs::path path = docs.path() / fmt::format("doc-{}", ++n);
    std::optional<FifoWriter> writer;
    if (c.source == Case::File) docs.write(path.filename().string(), *c.bytes);
    if (c.source == Case::Fifo) writer.emplace(path, *c.bytes);
    std::vector<std::string> args;
    for (const std::string& word : c.args) args.push_back(word == "{}" ? path.string() : word);
    CliOutput out = c.source == Case::Stdin ? run_with_stdin(args, *c.bytes) : run(args);
    // Joined once the tool has ended. Its end of the FIFO is closed by then, so a write still
    // waiting for room fails and the thread finishes.
    writer.reset();
    // A document within its bounds may still fail for another reason, so only status 3 and the
    // words "usage error" are ruled out.
    if (c.message.empty()) {
      EXPECT_NE(out.status, 3) << out.err;
      EXPECT_EQ(out.err.find("usage error"), std::string::npos) << out.err;
    } else {
      EXPECT_EQ(out.status, 3);
      std::string message = c.message;
      // Messages about standard input or a count hold no "{}" and are compared as they are.
      if (size_t at = message.find("{}"); at != std::string::npos)
        message.replace(at, 2, path.string());
      EXPECT_EQ(out.err, message);
    }
  }
}

// The counts of a request are its own: on a dirty tree, too many selectors
// or members are refused naming the bound, before the tree is looked at.
TEST_F(RequestBoundsE2e, RequestCountsComeBeforeTheSnapshot) {
  // a.txt was committed by SetUp, so this makes the tree dirty. The message about the count, and
  // not one about the tree, shows which check comes first.
  write({{"a.txt", "changed\n"}});
  std::string selectors = R"({"selectors": [)";
  for (int i = 0; i <= 4096; ++i)
    selectors += fmt::format(R"({}{{"kind": "file", "path": "a.txt"}})", i ? "," : "");
  std::string members;
  // At 75 bytes or less each, the 4097 members take about 307 KB, so the byte bound of a packet
  // request is not what refuses them.
  for (int i = 0; i <= 4096; ++i)
    members += fmt::format(
        R"({}{{"selector": {{"kind": "file", "path": "a.txt"}}, "requirement": "required"}})",
        i ? "," : "");
  const std::string packet =
      R"({"closure": {"root": "001"}, "consumerSchemaVersion": "1.0.0", "members": [)" + members +
      "]}";
  CliOutput content =
      run({"content", "select", "--request", document("selectors.json", selectors + "]}"),
           "--repository", "r", "--json"});
  EXPECT_EQ(error_message(content),
            "usage error: a content request may hold at most 4096 selectors; this one holds 4097");
  EXPECT_EQ(content.status, 3);
  CliOutput context = run({"context", "packet", "--request", document("members.json", packet),
                           "--repository", "r", "--json"});
  EXPECT_EQ(error_message(context),
            "usage error: a context-packet request may hold at most 4096 members; this one holds "
            "4097")
      << context.out;
  EXPECT_EQ(context.status, 3);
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
