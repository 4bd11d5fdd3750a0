// Compiling and linting on one thread and on eight give the same bytes: the
// document text, every shard file, every finding in its order, the
// freshness answer and the failure that ends a run.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/compile/compiler.h"
#include "core/compile/freshness.h"
#include "core/compile/loader.h"
#include "core/compile/shard_files.h"
#include "core/config/config.h"
#include "core/lint/lint.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
namespace fs = std::filesystem;

// Forty-odd specs with many kinds of finding: shared ordinals and ids, bare
// ordinal references, a frontmatter that does not parse, a directory that is
// not its id, CRLF and BOM texts, anchors that name nothing or are shared,
// impacts on obligations that do not exist, units planned twice and owned,
// and extra keys.
void write_busy_corpus(CorpusFixture& corpus) {
  corpus.config.frontmatter.extra_known_keys = {"team"};
  for (int n = 1; n <= 40; ++n) {
    const std::string id = fmt::format("{:03}-spec-{}", n, n % 7);
    std::string extra =
        "obligations:\n  - id: REQ-1\n    kind: requirement\n    text: t\n"
        "    anchor: " +
        std::string(n % 5 == 0 ? "nowhere" : "rule") + "\n";
    if (n > 1) extra += fmt::format("depends_on: ['{:03}', '{:03}-spec-x']\n", n - 1, n);
    if (n % 3 == 0)
      extra += fmt::format("impacts:\n  - obligation: {:03}#REQ-9\n    nature: informs\n", n - 1);
    if (n % 4 == 0) extra += "team: [a, b]\nfree: 1.5\n";
    if (n % 6 == 0) extra += "establishes: [{kind: file, path: src/shared.rs, planned: true}]\n";
    if (n == 9) extra += "establishes: [src/shared.rs]\n";
    std::string body = "# Title\n\n## Rule\ntext\n\n## Rule\nagain\n";
    std::string text = "---\nid: " + id +
                       "\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n" + extra +
                       "---\n" + body;
    if (n % 8 == 0) {
      std::string crlf;
      for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      text = "\xEF\xBB\xBF" + crlf;
    }
    const std::string dir = n % 11 == 0 ? id + "-moved" : id;
    corpus.repo.write("specs/" + dir + "/spec.md", text);
  }
  corpus.spec("041-broken", "id: [unclosed\n");
  corpus.spec("007-twin", "id: 007-spec-0\ntitle: T\nstatus: draft\ncreated: c\nsummary: S\n");
  corpus.minimal("008-other");
}

std::vector<std::string> shard_texts(const CompiledCorpus& compiled, size_t workers) {
  auto files = render_shard_files(compiled.shards, workers);
  EXPECT_TRUE(files);
  std::vector<std::string> out;
  for (const DerivedFile& file : files.value()) out.push_back(file.name + "\n" + file.bytes);
  return out;
}

TEST(CompileThreads, OneThreadAndEightGiveTheSameBytes) {
  CorpusFixture busy;
  write_busy_corpus(busy);
  const fs::path demo = testing::source_dir() / "examples/demo";
  auto demo_config = load_repo_config(demo);
  ASSERT_TRUE(demo_config.has_value());
  struct Repo {
    fs::path root;
    Config config;
  };
  for (const Repo& repo : {Repo{busy.repo.path(), busy.config}, Repo{demo, *demo_config}}) {
    auto one = compile_corpus(repo.root, repo.config, {.workers = 1});
    auto eight = compile_corpus(repo.root, repo.config, {.workers = 8});
    ASSERT_TRUE(one && eight) << repo.root;
    EXPECT_FALSE(one->document_text.empty());
    EXPECT_EQ(one->document_text, eight->document_text) << repo.root;
    EXPECT_EQ(one->document.validation.violations, eight->document.validation.violations);
    EXPECT_EQ(one->shards, eight->shards);
    EXPECT_EQ(one->passed, eight->passed);
    EXPECT_EQ(shard_texts(*one, 1), shard_texts(*eight, 8));
    EXPECT_EQ(check_registry_freshness(repo.config, repo.root, one->shards, 1).value(),
              check_registry_freshness(repo.config, repo.root, eight->shards, 8).value());

    // What the verbs ask for: the records only in the shards, no document text.
    auto lean = compile_corpus(repo.root, repo.config,
                               {.workers = 8, .document_text = false, .document_specs = false});
    ASSERT_TRUE(lean);
    EXPECT_EQ(lean->shards, one->shards);
    EXPECT_TRUE(lean->document.specs.empty());
    EXPECT_TRUE(lean->document_text.empty());
    EXPECT_EQ(lean->document.validation.violations, one->document.validation.violations);
    EXPECT_EQ(lean->document.build.content_hash, one->document.build.content_hash);
    // What lint asks for: the records only, and no shards.
    auto records_only = compile_corpus(
        repo.root, repo.config,
        {.workers = 8, .document_text = false, .document_specs = false, .shards = false});
    ASSERT_TRUE(records_only);
    EXPECT_TRUE(records_only->shards.empty());
    EXPECT_EQ(records_only->document.specs, one->document.specs);
    EXPECT_EQ(records_only->document.validation.violations, one->document.validation.violations);
    EXPECT_EQ(records_only->document.build.content_hash, one->document.build.content_hash);
    EXPECT_EQ(records_only->passed, one->passed);

    auto lint_one = run_lint_rules(repo.root, repo.config, 1);
    auto lint_eight = run_lint_rules(repo.root, repo.config, 8);
    ASSERT_TRUE(lint_one && lint_eight);
    EXPECT_EQ(*lint_one, *lint_eight) << repo.root;
  }
  // The busy corpus does show what it was built to show.
  auto compiled = compile_corpus(busy.repo.path(), busy.config, {.workers = 8});
  std::set<std::string> codes;
  for (const Violation& v : compiled->document.validation.violations) codes.insert(v.code);
  for (const char* code :
       {"V-001", "V-002", "V-003", "V-004", "V-010", "V-015", "V-016", "V-022", "V-028"})
    EXPECT_TRUE(codes.contains(code)) << code;
}

// The committed registry read back and compared on one thread and on eight:
// the same loaded document, the same stale report.
TEST(CompileThreads, LoadingAndFreshnessOfACommittedRegistryAgree) {
  CorpusFixture busy;
  write_busy_corpus(busy);
  auto compiled = compile_corpus(busy.repo.path(), busy.config, {.workers = 8});
  ASSERT_TRUE(compiled);
  const fs::path by_spec = busy.repo.path() / ".derived/spec-registry/by-spec";
  auto files = render_shard_files(compiled->shards, 8);
  ASSERT_TRUE(files);
  for (const DerivedFile& file : *files)
    busy.repo.write(".derived/spec-registry/by-spec/" + file.name, file.bytes);
  busy.repo.write(".derived/spec-registry/by-spec/003-spec-3.json", "{}\n");
  busy.repo.write(".derived/spec-registry/by-spec/900-gone.json", "{}\n");
  fs::remove(by_spec / "010-spec-3.json");

  auto one = check_registry_freshness(busy.config, busy.repo.path(), compiled->shards, 1);
  auto eight = check_registry_freshness(busy.config, busy.repo.path(), compiled->shards, 8);
  ASSERT_TRUE(one && eight);
  EXPECT_FALSE(one->fresh);
  EXPECT_EQ(*one, *eight);
  EXPECT_EQ(one->actual,
            "3 stale shard(s):\nmissing 010-spec-3.json\nmodified 003-spec-3.json\n"
            "orphaned 900-gone.json");

  // 003-spec-3.json no longer reads as a shard; a directory named like one
  // cannot be read at all, which is reported first whatever its place.
  for (size_t workers : {1, 8}) {
    auto loaded = load_registry(busy.config, busy.repo.path(), workers);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().message().starts_with("invalid registry shard 003-spec-3.json: "))
        << loaded.error().message();
  }
  fs::create_directories(by_spec / "999-dir.json");
  for (size_t workers : {1, 8}) {
    auto loaded = load_registry(busy.config, busy.repo.path(), workers);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ErrorKind::Io) << loaded.error().message();
  }
  fs::remove(by_spec / "999-dir.json");
  fs::remove(by_spec / "900-gone.json");
  busy.repo.write(".derived/spec-registry/by-spec/003-spec-3.json",
                  render_registry_spec_shard(compiled->shards[2]).value());
  auto loaded_one = load_registry(busy.config, busy.repo.path(), 1);
  auto loaded_eight = load_registry(busy.config, busy.repo.path(), 8);
  ASSERT_TRUE(loaded_one && loaded_eight);
  EXPECT_EQ(loaded_one->specs, loaded_eight->specs);
  EXPECT_EQ(loaded_one->validation.violations, loaded_eight->validation.violations);
  EXPECT_EQ(loaded_one->build.content_hash, loaded_eight->build.content_hash);
}

// With several unreadable files, the first in listing order is reported.
TEST(CompileThreads, TheFirstFailureInListingOrderEndsTheRun) {
  CorpusFixture corpus;
  for (int n = 1; n <= 30; ++n) corpus.minimal(fmt::format("{:03}-a", n));
  corpus.repo.write("specs/012-a/spec.md", std::string("\xff"));
  corpus.repo.write("specs/025-a/spec.md", std::string("\xfe"));
  for (size_t workers : {1, 8}) {
    auto result = compile_corpus(corpus.repo.path(), corpus.config, {.workers = workers});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with(
        "read " + (corpus.repo.path() / "specs/012-a/spec.md").string() + ": "))
        << result.error().message();
  }
}

}  // namespace
}  // namespace brackwell
