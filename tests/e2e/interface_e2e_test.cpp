// `interface verify` on a corpus that pins a spec of a second one: no
// references at all, a corpus without an export, a changed section of the
// exporting corpus, a stale registry, and the export texts checked before
// the configuration.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/compile/compiler.h"
#include "tests/support/repo_test.h"

namespace brackwell::testing {
namespace {

using nlohmann::json;

// The section headed Usage is looked up below under the key `usage`. It is a section of its own so
// that it can change while `scope` stays the same.
const std::string kOtherSpec = index_spec("001-x", "") + "\n## Usage\n\nUse it.\n";

TEST(InterfaceVerifyE2e, ReferencesAgainstAnExportedCorpus) {
  TempDir local;
  TempDir other;
  other.write("specs/001-x/spec.md", kOtherSpec);
  // The digests to cite are computed from the other corpus instead of being written out, so they
  // follow any change in how index_spec words a spec.
  CompiledCorpus cited = compile_corpus(other.path(), Config{}).value();
  const std::string content = "sha256:" + cited.shards.at(0).shard_hash;
  const std::string scope =
      "sha256:" + std::string(cited.shards.at(0).record.section_digests.at("scope"));
  const std::string usage =
      "sha256:" + std::string(cited.shards.at(0).record.section_digests.at("usage"));

  local.write("specs/001-a/spec.md", index_spec("001-a", ""));
  auto run = [&](std::vector<std::string> args) { return run_in_repo(local, std::move(args)); };
  ASSERT_EQ(run({"compile"}).status, 0);
  CliOutput none = run({"interface", "verify", "--json"});
  EXPECT_EQ(none.status, 0) << none.err;
  // Compared as parsed JSON, so spacing and key order do not matter. Without references no
  // --export is needed and the status is 0.
  EXPECT_EQ(json::parse(none.out),
            json::parse(R"({"references": [], "schemaVersion": "0.11.0", "summary": {"current": 0,
                "missing": 0, "sectionsCurrent": 0, "stale": 0, "unverified": 0}})"));

  local.write("specs/002-b/spec.md",
              index_spec("002-b",
                         "interface_references:\n  - corpus: other\n    spec: 001-x\n"
                         "    digest: " +
                             content +
                             "\n    obtained: 2026-01-01\n"
                             "    sections:\n      - anchor: scope\n        digest: " +
                             scope + "\n      - anchor: usage\n        digest: " + usage + "\n"));
  // 002-b was written after the last compile, so the registry no longer matches the specs. verify
  // refuses before it looks at the reference, although the digests are right; compiling again is
  // all it takes.
  CliOutput stale = run({"interface", "verify", "--export", "other=" + other.path().string()});
  EXPECT_EQ(stale.status, 1);
  EXPECT_TRUE(stale.err.starts_with("brackwell: index is stale: ")) << stale.err;
  ASSERT_EQ(run({"compile"}).status, 0);

  // A reference that could not be checked fails the run, just as a stale one does.
  CliOutput unverified = run({"interface", "verify"});
  EXPECT_EQ(unverified.status, 1) << unverified.err;
  EXPECT_EQ(unverified.out,
            "unverified  002-b -> other:001-x\n"
            "  no --export was supplied for corpus 'other'\n"
            "references: 1 (current 0, sections-current 0, stale 0, missing 0, unverified 1)\n");
  CliOutput current = run({"interface", "verify", "--export", "other=" + other.path().string()});
  EXPECT_EQ(current.status, 0) << current.err;
  // A current reference is only counted; the unverified one above also had lines of its own.
  EXPECT_EQ(current.out,
            "references: 1 (current 1, sections-current 0, stale 0, missing 0, unverified 0)\n");

  other.write("specs/001-x/spec.md", index_spec("001-x", "") + "\n## Usage\n\nUse it otherwise.\n");
  // The other corpus is edited but not compiled again, and verify still sees the change. `--spec
  // 002` selects 002-b by the start of its id.
  CliOutput changed = run({"interface", "verify", "--spec", "002", "--json", "--export",
                           "other=" + other.path().string()});
  EXPECT_EQ(changed.status, 1) << changed.err;
  json report = json::parse(changed.out);
  ASSERT_EQ(report["references"].size(), 1u);
  EXPECT_EQ(report["references"][0]["outcome"], "stale");
  // Sections come in the order in which the reference cites them: scope is unchanged, usage is
  // not, and the reference as a whole is stale.
  EXPECT_EQ(report["references"][0]["sections"][0]["outcome"], "current");
  EXPECT_EQ(report["references"][0]["sections"][1]["outcome"], "stale");
  EXPECT_EQ(report["summary"]["stale"], 1);

  // The export texts are checked before the configuration is read.
  local.write("brackwell.toml", "[layout\n");
  // Nothing stands before the '=', so the corpus name is empty. Status 3 for this and 2 for the
  // same broken configuration without --export show which check comes first.
  CliOutput malformed = run({"interface", "verify", "--json", "--export", "=x"});
  EXPECT_EQ(malformed.status, 3);
  EXPECT_EQ(json::parse(malformed.out)["error"]["message"],
            "usage error: --export '=x' names no corpus: the form is <corpus>=<dir>");
  EXPECT_EQ(run({"interface", "verify"}).status, 2);
}

}  // namespace
}  // namespace brackwell::testing
