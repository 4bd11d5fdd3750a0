/*
 * Checks the readable reports made from a CodebaseIndex: the markdown page, and the split of
 * orphaned specs into those truly orphaned and those still in flight. The indexes are built in
 * memory, with entries deliberately out of order, so the expected text also pins the sorting.
 * split_orphaned_specs joins the index's orphan ids with the spec records, and its result then
 * feeds either the text lines or the JSON form.
 */
#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/index/index_reports.h"

namespace brackwell {
namespace {

TEST(IndexMarkdown, EmptyIndexHasBothTablesAndNothingElse) {
  // A default Config supplies the brackwell name in the title; the next test overrides it through
  // indexer_id.
  Config config;
  CodebaseIndex index;
  index.schema_version = "1.2.0";
  index.build.content_hash = "abc";
  // The two tables keep their headers without rows, while the orphan, untraced and diagnostics
  // sections disappear when they have nothing to show.
  EXPECT_EQ(render_index_markdown(config, index),
            "# brackwell codebase index\n\n"
            "- schemaVersion: 1.2.0\n"
            "- contentHash: abc\n"
            "\n## Packages\n\n"
            "| name | path | kind | version | spec |\n"
            "|---|---|---|---|---|\n"
            "\n## Traceability\n\n"
            "| spec | status | paths | units |\n"
            "|---|---|---|---|\n");
}

TEST(IndexMarkdown, RowsSectionsAndDiagnosticsInTheirOrder) {
  Config config;
  config.branding.indexer_id = "acme";
  CodebaseIndex index;
  index.schema_version = "1.2.0";
  index.build.content_hash = "h";
  // Rows sort by name and then path, so the two packages named a come out as p, q ahead of b. A
  // missing version or spec prints as a dash.
  index.packages = {
      {.name = "b", .path = "z|y", .kind = PackageKind::NpmPackage, .version = "1.0.0"},
      {.name = "a", .path = "q", .kind = PackageKind::RustLibBin, .spec_ref = "001-x"},
      {.name = "a", .path = "p", .kind = PackageKind::RustBin},
  };
  const ImplementingPath path{"src/a.rs", PathSource::SpecEdge};
  // The last two columns are counts. The same path given three times counts as 3, so repeats are
  // not merged, and two default units count as 2.
  index.traceability.mappings = {
      {.spec_id = "002-y", .implementing_paths = {path, path, path}},
      {.spec_id = "001-x", .spec_status = "draft", .resolved_units = {{}, {}}},
  };
  index.traceability.orphaned_specs = {"003-z", "002-y"};
  index.traceability.untraced_code = {"tools"};
  // Errors and warnings are merged into one list grouped by code. For I-004 the warning without a
  // path precedes the error at a.rs, so errors do not simply come first; for W-001, where both
  // name b.rs, the error leads.
  index.diagnostics.warnings = {{"W-001", "warned", "b.rs"}, {"I-004", "no path", {}}};
  index.diagnostics.errors = {{"W-001", "failed", "b.rs"}, {"I-004", "with path", "a.rs"}};
  EXPECT_EQ(render_index_markdown(config, index),
            "# acme codebase index\n\n"
            "- schemaVersion: 1.2.0\n"
            "- contentHash: h\n"
            "\n## Packages\n\n"
            "| name | path | kind | version | spec |\n"
            "|---|---|---|---|---|\n"
            "| a | p | rust-bin | - | - |\n"
            "| a | q | rust-lib-bin | - | 001-x |\n"
            "| b | z|y | npm-package | 1.0.0 | - |\n"
            "\n## Traceability\n\n"
            "| spec | status | paths | units |\n"
            "|---|---|---|---|\n"
            "| 001-x | draft | 0 | 2 |\n"
            "| 002-y | - | 3 | 0 |\n"
            "\n### Orphaned specs\n\n"
            "- 002-y\n"
            "- 003-z\n"
            "\n### Untraced code\n\n"
            "- tools\n"
            "\n## Diagnostics\n\n"
            "- I-004 [warning] no path\n"
            "- I-004 [error] with path (a.rs)\n"
            "- W-001 [error] failed (b.rs)\n"
            "- W-001 [warning] warned (b.rs)\n");
}

TEST(OrphanSplit, ProgressAndStatusDecide) {
  auto record = [](std::string id, Status status, std::optional<Implementation> implementation) {
    SpecRecord r;
    r.id = std::move(id);
    r.status = status;
    r.implementation = implementation;
    return r;
  };
  // The implementation decides where it is telling: a complete draft is orphaned, and approved
  // work that is pending or in progress is in flight. With none or not applicable, the status
  // decides, so a draft is in flight and a retired spec orphaned.
  const std::vector<SpecRecord> records = {
      record("01-draft-none", Status::Draft, std::nullopt),
      record("02-approved-complete", Status::Approved, Implementation::Complete),
      record("03-draft-complete", Status::Draft, Implementation::Complete),
      record("04-approved-pending", Status::Approved, Implementation::Pending),
      record("05-approved-progress", Status::Approved, Implementation::InProgress),
      record("06-approved-deferred", Status::Approved, Implementation::Deferred),
      record("07-draft-na", Status::Draft, Implementation::NotApplicable),
      record("08-retired-none", Status::Retired, std::nullopt),
  };
  CodebaseIndex index;
  // The ids run backwards to show that both result lists are sorted. 09-unknown has no record and
  // must land in flight.
  index.traceability.orphaned_specs = {
      "09-unknown",           "08-retired-none",      "07-draft-na",
      "06-approved-deferred", "05-approved-progress", "04-approved-pending",
      "03-draft-complete",    "02-approved-complete", "01-draft-none"};
  const OrphanSplit split = split_orphaned_specs(index, records);
  EXPECT_EQ(split.orphaned, (std::vector<std::string>{"02-approved-complete", "03-draft-complete",
                                                      "06-approved-deferred", "08-retired-none"}));
  EXPECT_EQ(split.in_flight,
            (std::vector<std::string>{"01-draft-none", "04-approved-pending",
                                      "05-approved-progress", "07-draft-na", "09-unknown"}));
  // Without records no id can be looked up, so all nine count as in flight.
  EXPECT_EQ(split_orphaned_specs(index, {}).in_flight.size(), 9u);
}

TEST(OrphanSplit, TextLists) {
  // An empty split prints nothing, but once either list has an entry both headings appear, with
  // (none) under the empty one and a blank line between them.
  EXPECT_TRUE(render_orphan_split({}).empty());
  EXPECT_EQ(render_orphan_split({{}, {"001-a"}}),
            (std::vector<std::string>{
                "orphaned (claims nothing that resolves, and is not in flight):", "  (none)", "",
                "in flight (claims nothing that resolves yet; draft or pending):", "  001-a"}));
  // The JSON form keeps an empty list as [] so that both keys are present.
  EXPECT_EQ(serialize_orphan_split({{"a"}, {}}).dump(), R"({"inFlight":[],"orphaned":["a"]})");
}

}  // namespace
}  // namespace brackwell
