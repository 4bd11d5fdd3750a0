/*
 * Writes small JSON shards into a temporary repository and compares two readings of them: a
 * tolerant tally, which counts diagnostics and sets aside the shards it cannot read, and a strict
 * listing, which fails on such a shard. The shards have to be on disk before either reading
 * starts. The tally then feeds the short text forms and the JSON verdict of the index check. Those
 * last steps are also tested on values built by hand, without any disk.
 */
#include <gtest/gtest.h>

#include "core/index/check_verdict.h"
#include "core/index/committed_index.h"
#include "core/index/diagnostics_tally.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

std::string spec_shard(const std::string& id, const std::string& diagnostics,
                       const std::string& version = "1.2.0") {
  return "{\"schemaVersion\": \"" + version +
         "\", \"shardHash\": \"h\", \"mapping\": "
         "{\"specId\": \"" +
         id +
         "\", \"implementingPaths\": [], \"resolvedUnits\": []}, "
         "\"diagnostics\": " +
         diagnostics + "}";
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// directory and no shard carries over from another.
class CommittedDiagnostics : public ::testing::Test {
 protected:
  TempDir repo;
  Config config;
  // The name is relative to the index directory and must include by-spec/ or by-package/.
  void put(const std::string& name, const std::string& text) {
    repo.write(".derived/codebase-index/" + name, text);
  }
};

TEST_F(CommittedDiagnostics, TallyCountsReadableShardsAndNamesTheOthers) {
  put("by-spec/002-b.json",
      spec_shard("002-b", R"({"warnings": [{"code": "W-001", "message": "m"}], "errors": [)"
                          R"({"code": "I-004", "message": "m", "path": "a"}, {"code": "I-004", )"
                          R"("message": "n"}]})"));
  // Three ways to be unreadable: text that is not JSON, a version that is not accepted, and an
  // object without the expected members.
  put("by-spec/001-a.json", "not json");
  put("by-spec/003-c.json", spec_shard("003-c", R"({"warnings": [], "errors": []})", "2.0.0"));
  put("by-package/p.json", "{}");
  auto tally = load_committed_shards(config, repo.path());
  ASSERT_TRUE(tally);
  // The names come back sorted by path, not in the order written: by-package/ precedes by-spec/,
  // and 001-a precedes 003-c.
  EXPECT_EQ(tally->unreadable, (std::vector<std::string>{"by-package/p.json", "by-spec/001-a.json",
                                                         "by-spec/003-c.json"}));
  EXPECT_EQ(tally->warnings, 1u);
  EXPECT_EQ(tally->errors, 2u);
  EXPECT_EQ(tally->by_code, (std::map<std::string, uint64_t>{{"I-004", 2}, {"W-001", 1}}));
  EXPECT_TRUE(has_unresolved_diagnostics(*tally));
  // The suffix is the same text in parentheses after a space, and empty for an empty tally, so a
  // caller can append it without a test of its own.
  EXPECT_EQ(format_diagnostic_tally(*tally), "1 warning(s), 2 error(s): 2 I-004, 1 W-001");
  EXPECT_EQ(index_diagnostics_suffix(*tally), " (1 warning(s), 2 error(s): 2 I-004, 1 W-001)");
  EXPECT_EQ(index_diagnostics_suffix(DiagnosticsTally{}), "");
  // With W-001 gone, I-004 still stands at 2 and three shards are still unreadable, yet the answer
  // turns false: neither of them counts as unresolved here. This changes the tally, so it has to
  // follow the checks on its text.
  tally->by_code.erase("W-001");
  EXPECT_FALSE(has_unresolved_diagnostics(*tally));

  // The strict listing refuses what the tally set aside.
  auto rows = list_committed_diagnostics(config, repo.path());
  ASSERT_FALSE(rows);
  // The shard is named by file name alone, and by-package/p.json is not the one reported although
  // it sorts first in the tally. Just the start is compared, as the parser's own words follow.
  EXPECT_TRUE(format_command_error(rows.error())
                  .starts_with("schema error: invalid index shard 001-a.json: "))
      << format_command_error(rows.error());
}

// Check reads the committed index once: the tally it takes from the loaded
// index is the one a second reading of the shards gives, and a load that
// failed falls back to that reading.
TEST(CommittedDiagnosticsOnce, TallyFromTheLoadedIndexIsTheTallyOfItsShards) {
  struct Case {
    std::string name;
    bool unreadable_shard;
  };
  // The first case takes the tally from an index that loaded, the second forces the fallback. Both
  // must equal the direct reading.
  for (const Case& c : std::vector<Case>{{"all readable", false}, {"one unreadable", true}}) {
    SCOPED_TRACE(c.name);
    TempDir repo;
    Config config;
    auto put = [&](const std::string& name, const std::string& text) {
      repo.write(".derived/codebase-index/" + name, text);
    };
    put("by-spec/002-b.json",
        spec_shard("002-b", R"({"warnings": [{"code": "W-001", "message": "m"}], "errors": [)"
                            R"({"code": "I-004", "message": "m", "path": "a"}]})"));
    // I-004 appears here once as a warning and once as an error, so severity follows the list an
    // entry is in, not its code. Both shards together give 1 + 1 = 2 warnings and 1 + 2 = 3
    // errors; the unreadable shard adds nothing to either.
    put("by-spec/001-a.json",
        spec_shard("001-a", R"({"warnings": [{"code": "I-004", "message": "w"}], "errors": [)"
                            R"({"code": "I-007", "message": "n"}, {"code": "I-004", )"
                            R"("message": "o"}]})"));
    if (c.unreadable_shard) put("by-spec/003-c.json", "not json");
    // No package shard is written in this test, so the directory is made explicitly and the loads
    // find it present but empty.
    std::filesystem::create_directories(repo.path() / ".derived/codebase-index/by-package");
    Result<CodebaseIndex> index = load_index_with_inputs(config, repo.path());
    // The condition in the message is needed because the check can fail either way, and error()
    // may be asked for only when no index was loaded.
    EXPECT_EQ(index.has_value(), !c.unreadable_shard)
        << (index ? "" : format_command_error(index.error()));
    auto tally = load_committed_shards(config, repo.path());
    ASSERT_TRUE(tally);
    EXPECT_EQ(load_committed_index_or_empty(config, repo.path(), index), *tally);
    EXPECT_EQ(tally->unreadable.empty(), !c.unreadable_shard);
    EXPECT_EQ(tally->errors, 3u);
    EXPECT_EQ(tally->warnings, 2u);
  }
}

// The files are named a.json and b.json while the rows say 001-a and 002-b, so the spec id comes
// from the shard's mapping. A row without a path sorts before one with path "a", even though its
// message "z" would sort after "m".
TEST_F(CommittedDiagnostics, ListingSortsRowsAndKeepsErrorsAheadOfEqualWarnings) {
  put("by-spec/b.json",
      spec_shard("002-b", R"({"warnings": [{"code": "I-004", "message": "m", "path": "a"}], )"
                          R"("errors": [{"code": "I-004", "message": "m", "path": "a"}, )"
                          R"({"code": "I-004", "message": "z"}]})"));
  put("by-spec/a.json",
      spec_shard("001-a", R"({"warnings": [{"code": "W-002", "message": "m"}], "errors": []})"));
  auto rows = list_committed_diagnostics(config, repo.path());
  ASSERT_TRUE(rows);
  std::vector<std::string> out;
  for (const DiagnosticRow& r : *rows)
    out.push_back(r.spec_id + " " + std::string(severity_name(r.severity)) + " " + r.code + " " +
                  r.path.value_or("-") + " " + r.message);
  EXPECT_EQ(out, (std::vector<std::string>{"001-a warning W-002 - m", "002-b error I-004 - z",
                                           "002-b error I-004 a m", "002-b warning I-004 a m"}));
}

TEST(AnnotateUnreadable, MarksNamedShardsAndListsTheRest) {
  const std::string mark = "(unreadable: not counted in the diagnostics tally)";
  // CRLF becomes LF, and the mark goes at the end of the line that names the shard. by-package/
  // has no line of its own, so one is added at the end.
  EXPECT_EQ(annotate_unreadable_shards("2 stale shard(s):\r\n  modified by-spec/a.json\n  "
                                       "missing by-spec/b.json",
                                       {"by-package/", "by-spec/a.json"}),
            "2 stale shard(s):\n  modified by-spec/a.json " + mark +
                "\n  missing by-spec/b.json\n  unreadable by-package/ " + mark);
  // A line holding nothing but the path is not taken as a listing entry: it stays unmarked and the
  // shard gets an added line.
  EXPECT_EQ(annotate_unreadable_shards("by-spec/a.json", {"by-spec/a.json"}),
            "by-spec/a.json\n  unreadable by-spec/a.json " + mark);
  EXPECT_EQ(annotate_unreadable_shards("1 stale shard(s):", {}), "1 stale shard(s):");
}

TEST(IndexCheckVerdictJson, MembersOmittedWhenAbsent) {
  DiagnosticsTally tally;
  tally.unreadable = {"by-spec/x.json"};
  tally.warnings = 1;
  tally.by_code["W-001"] = 1;
  IndexFreshness freshness;
  freshness.stale_files = {"missing by-spec/a.json"};
  freshness.shard_count = 2;
  // The verdict's "path" is a.rs; the shard path by-spec/001-a.json does not reach the output.
  // Likewise the unreadable shard set above shows up only as the number in skippedShards.
  freshness.unresolved_claims = {{"001-a", "I-004", "gone", "by-spec/001-a.json", "a.rs", false}};
  EXPECT_EQ(
      serialize_index_check_verdict(build_index_check_verdict(freshness, tally, {3, 1})).dump(),
      R"({"actual":"1 stale shard(s):\n  missing by-spec/a.json","diagnostics":{"byCode":)"
      R"({"W-001":1},"errors":0,"warnings":1},"expected":"2 shard(s) matching the corpus",)"
      R"("fresh":false,"skippedShards":1,"unresolvedClaims":[{"code":"I-004","message":)"
      R"("unresolved claim, not staleness: gone (spec '001-a'); regenerating the index does )"
      R"(not clear it, because the claim is recomputed from the corpus on every run","path":)"
      R"("a.rs","severity":"error"}],"unwitnessed":{"allowed":1,"total":3}})");
  // With nothing to report, actual, expected, skippedShards and unresolvedClaims are left out,
  // while diagnostics and unwitnessed stay with zeros so that readers can rely on them.
  EXPECT_EQ(serialize_index_check_verdict(build_index_check_verdict_from_report({}, {}, {})).dump(),
            R"({"diagnostics":{"byCode":{},"errors":0,"warnings":0},"fresh":true,)"
            R"("unwitnessed":{"allowed":0,"total":0}})");
  EXPECT_EQ(format_unwitnessed_line({0, 0}), std::nullopt);
  EXPECT_EQ(format_unwitnessed_line({2, 0}), "  unwitnessed claims: 2");
  EXPECT_EQ(format_unwitnessed_line({2, 1}),
            "  unwitnessed claims: 2 (1 allowed by [lint] unwitnessed_allowed)");
}

}  // namespace
}  // namespace brackwell
