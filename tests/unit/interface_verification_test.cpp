// Interface references recomputed against exported corpora: the five
// outcomes and their sections, the order of the checks, the export's own
// layout, the refusals, and exports that reach outside their directory.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/compile/compiler.h"
#include "core/content/interface_verification.h"
#include "core/support/error_value.h"
#include "core/support/hash.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
using testing::TempDir;
namespace fs = std::filesystem;

// Sets a corpus in `repo`, whose specs pin digests of a spec in another corpus, against
// `exported`, which plays that other corpus, and checks what verify_interface_references makes of
// the pair. A test writes pins with declare, commits the registry, then calls verify for the
// report or failure for the error as text. The commit has to follow the last declare, because a
// registry that no longer matches the specs ends the run with a Stale error. Pins are computed
// from the export as it stands at that moment, so later changes to it show up as outcomes. The
// last test only parses --export texts.
const std::string kCitedText =
    "---\nid: 001-x\ntitle: X\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n---\n"
    "# X\n\n## Scope\n\nScope text.\n\n## Usage\n\nUse it.\n\n## Scope\n\nSecond scope.\n";
const std::string kWrongDigest = "sha256:" + std::string(64, '0');

struct Pin {
  std::string corpus, spec, digest;
  std::vector<std::pair<std::string, std::string>> sections;
};

std::string pins_yaml(const std::vector<Pin>& pins) {
  std::string out = "interface_references:\n";
  for (const Pin& pin : pins) {
    out += "  - corpus: " + pin.corpus + "\n    spec: \"" + pin.spec +
           "\"\n    digest: " + pin.digest + "\n    obtained: 2024-01-01\n";
    // A pin without sections gets no `sections` key at all, rather than an empty one; the report
    // then leaves the member out too.
    if (pin.sections.empty()) continue;
    out += "    sections:\n";
    for (const auto& [anchor, digest] : pin.sections)
      out += "      - anchor: " + anchor + "\n        digest: " + digest + "\n";
  }
  return out;
}

// `repo`, `config`, `minimal` and `commit_registry` come from the fixture base and concern the
// citing corpus; only `exported` is added here for the cited one.
class InterfaceVerificationTest : public ::testing::Test, protected CorpusFixture {
 protected:
  void SetUp() override { exported.write("specs/001-x/spec.md", kCitedText); }

  // The pins the exporting corpus's own registry gives.
  std::string content_pin() const {
    // Compiles with a default Config, not with any brackwell.toml in the export, so the pin holds
    // for the default specs directory. Each call compiles again: keep the result in a variable if
    // the export is about to change. The export must compile and hold a spec, or value() or at(0)
    // fails.
    CompiledCorpus corpus = compile_corpus(exported.path(), Config{}).value();
    return "sha256:" + corpus.shards.at(0).shard_hash;
  }
  std::string section_pin(const std::string& anchor) const {
    CompiledCorpus corpus = compile_corpus(exported.path(), Config{}).value();
    return "sha256:" + std::string(corpus.shards.at(0).record.section_digests.at(anchor));
  }

  // Declaring an id a second time replaces its earlier pins; NothingOutsideAnExportIsRead relies
  // on that to reuse 001-a.
  void declare(const std::string& id, const std::vector<Pin>& pins) {
    minimal(id, pins_yaml(pins));
  }

  Result<InterfaceReport> verify(ExportMap exports = {},
                                 std::optional<std::string> filter = {}) const {
    // An empty map stands for the usual single export, so a test cannot ask for a run with no
    // exports this way. To get an unverified reference it cites a corpus the map does not name,
    // such as 'aaa'.
    if (exports.empty()) exports = {{"other", exported.path()}};
    return verify_interface_references(config, repo.path(), exports, filter);
  }
  // "verified" means only that the run produced a report. Stale or missing references still give
  // it, so this helper tells refusals apart from reports and says nothing about outcomes.
  std::string failure(ExportMap exports = {}) const {
    auto report = verify(std::move(exports));
    return report ? "verified" : format_command_error(report.error());
  }

  TempDir exported;
};

TEST_F(InterfaceVerificationTest, OutcomesSectionsAndOrder) {
  const std::string scope = section_pin("scope");
  // In turn these pins come out as current (the whole digest matches, though its section does
  // not), sections-current (the whole digest differs but both sections match), stale (one section
  // differs and one is absent), missing (no such spec in the export) and unverified (no export for
  // 'aaa').
  declare("002-late",
          {{"other", "001-x", content_pin(), {{"scope", kWrongDigest}}},
           {"other", "001-x", kWrongDigest, {{"scope", scope}, {"usage", section_pin("usage")}}},
           {"other", "001-x", kWrongDigest, {{"scope", kWrongDigest}, {"nope", scope}}},
           {"other", "009-gone", content_pin(), {}},
           {"aaa", "001-x", content_pin(), {}}});
  // Declared second but reported first, since references are ordered by citing spec and then by
  // corpus, which also puts 'aaa' before 'other'. With no sections pinned, a wrong digest is
  // plainly stale and cannot be sections-current.
  declare("001-early", {{"other", "001-x", kWrongDigest, {}}});
  commit_registry();

  auto report = verify();
  ASSERT_TRUE(report) << format_command_error(report.error());
  // The fields run current, sections-current, stale, missing, unverified. The two stale ones are
  // 001-early and the third pin of 002-late.
  EXPECT_EQ(report->summary, (InterfaceSummary{1, 1, 2, 1, 1}));
  EXPECT_TRUE(interface_report_fails(*report));
  // Five references are printed though six are counted: the current one appears only in the
  // totals. Section 'nope' is missing even though its pinned digest is that of 'scope', because
  // sections are looked up by anchor and not by digest.
  EXPECT_EQ(
      render_interface_report(*report),
      (std::vector<std::string>{
          "stale  001-early -> other:001-x", "  pinned   " + kWrongDigest,
          "  observed " + content_pin(), "unverified  002-late -> aaa:001-x",
          "  no --export was supplied for corpus 'aaa'",
          "sections-current  002-late -> other:001-x", "  pinned   " + kWrongDigest,
          "  observed " + content_pin(), "  section scope: current", "  section usage: current",
          "stale  002-late -> other:001-x", "  pinned   " + kWrongDigest,
          "  observed " + content_pin(),
          "  section scope: stale, pinned " + kWrongDigest + " observed " + scope,
          "  section nope: missing from the cited spec", "missing  002-late -> other:009-gone",
          "  the export for 'other' has no spec '009-gone'",
          "references: 6 (current 1, sections-current 1, stale 2, missing 1, unverified 1)"}));

  // The current one still reports its stale section; absent members are left out.
  Json written = write_interface_report(*report);
  // Index 2, after 001-early and the 'aaa' reference. The three pins on 001-x keep their declared
  // order, so the current one leads them.
  EXPECT_EQ(written["references"][2]["outcome"], "current");
  EXPECT_EQ(written["references"][2]["sections"][0]["outcome"], "stale");
  // Index 1 is the 'aaa' reference: without an export nothing was observed.
  EXPECT_FALSE(written["references"][1].contains("observedDigest"));
  EXPECT_FALSE(written["references"][1].contains("sections"));
  EXPECT_EQ(written["references"][4]["sections"][1],
            Json({{"anchor", "nope"}, {"digest", scope}, {"outcome", "missing"}}));
  EXPECT_EQ(written["summary"], Json({{"current", 1},
                                      {"sectionsCurrent", 1},
                                      {"stale", 2},
                                      {"missing", 1},
                                      {"unverified", 1}}));

  // The filter selects the citing spec, here 001-early, and not the cited one: the 002-late
  // references to 001-x are left out, and the summary counts only what remains.
  auto only = verify({}, "001");
  ASSERT_TRUE(only);
  ASSERT_EQ(only->references.size(), 1u);
  EXPECT_EQ(only->summary, (InterfaceSummary{0, 0, 1, 0, 0}));
  // A filter that matches no citing spec is an error, not an empty report.
  EXPECT_EQ(format_command_error(verify({}, "003").error()), "not found: spec '003'");
}

TEST_F(InterfaceVerificationTest, TheDigestFollowsTheExportsLayoutNotItsLineEnds) {
  const std::string pinned = content_pin();
  declare("001-a", {{"other", "001-x", pinned, {{"scope", section_pin("scope")}}}});
  commit_registry();
  // A byte-order mark and CR LF line ends leave both digests as they were.
  std::string crlf = "\xEF\xBB\xBF";
  for (char c : kCitedText) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  exported.write("specs/001-x/spec.md", crlf);
  auto report = verify();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->references[0].outcome, InterfaceOutcome::Current);
  EXPECT_EQ(report->references[0].sections[0].outcome, SectionOutcome::Current);

  // The same file under another specs directory is another path, for the
  // sections too.
  exported.write("brackwell.toml", "[layout]\nspecs_dir = \"corpus\"\n");
  // The old file under specs/ is still there, so a stale result also shows that the configured
  // directory is the one read.
  exported.write("corpus/001-x/spec.md", kCitedText);
  report = verify();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->references[0].outcome, InterfaceOutcome::Stale);
  EXPECT_EQ(report->references[0].sections[0].outcome, SectionOutcome::Stale);
  // The digest covers the path as well as the text: the same kCitedText under corpus/ instead of
  // specs/ gives another value.
  EXPECT_EQ(*report->references[0].observed_digest,
            "sha256:" + digest_corpus_files({{"corpus/001-x/spec.md", kCitedText}}));

  // Without a frontmatter block every pinned section is missing.
  exported.write("corpus/001-x/spec.md", "# X\n\n## Scope\n\nScope text.\n");
  report = verify();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->references[0].outcome, InterfaceOutcome::Stale);
  EXPECT_EQ(report->references[0].sections[0].outcome, SectionOutcome::Missing);
  EXPECT_TRUE(report->references[0].observed_digest);
}

TEST_F(InterfaceVerificationTest, RefusalsOfTheRunAndOfItsExports) {
  declare("001-a", {{"other", "001-x", kWrongDigest, {}}});
  commit_registry();
  TempDir uncited;
  const fs::path missing = exported.path() / "nowhere";
  EXPECT_EQ(failure({{"other", missing}}),
            "io error: read export root " + missing.string() + ": No such file or directory");
  // No reference cites 'zzz', but its configuration is read anyway, so an unknown layout key there
  // stops the run.
  uncited.write("brackwell.toml", "[layout]\nnope = 1\n");
  EXPECT_TRUE(
      failure({{"other", exported.path()}, {"zzz", uncited.path()}}).starts_with("config error: "));
  // What is left is an empty directory, which is accepted: an export needs neither a configuration
  // nor any specs unless something cites it.
  fs::remove(uncited.path() / "brackwell.toml");
  EXPECT_EQ(failure({{"other", exported.path()}, {"zzz", uncited.path()}}), "verified");

  fs::remove_all(exported.path() / "specs/001-x");
  // A directory now bears the name of the cited file. Something exists at that path, so this is an
  // io error and not a missing spec.
  fs::create_directories(exported.path() / "specs/001-x/spec.md");
  EXPECT_EQ(failure(), "io error: read " + (exported.path() / "specs/001-x/spec.md").string() +
                           ": not a regular file");

  // The committed registry must be what the corpus compiles to.
  minimal("002-b");
  auto stale = verify();
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind(), ErrorKind::Stale);
  EXPECT_EQ(exit_code(stale.error()), 1);
}

TEST_F(InterfaceVerificationTest, NothingOutsideAnExportIsRead) {
  TempDir outside;
  outside.write("001-x/spec.md", kCitedText);
  outside.write("brackwell.toml", "");
  // From exported/specs, '../../' climbs to the directory that holds both temporary directories,
  // so the first id reaches a real spec.md in `outside` while the second reaches nothing.
  declare("001-a",
          {{"other", "../../" + outside.path().filename().string() + "/001-x", kWrongDigest, {}},
           {"other", "../../nowhere", kWrongDigest, {}}});
  commit_registry();
  const std::string leading_out =
      "refused: export path for '../../" + outside.path().filename().string() + "/001-x'";
  EXPECT_TRUE(failure().starts_with(leading_out)) << failure();

  // Alone, the id that leads to nothing is reported as missing and the run goes on; the refusal
  // above came from the one that found a file.
  declare("001-a", {{"other", "../../nowhere", kWrongDigest, {}}});
  commit_registry();
  auto report = verify();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->references[0].outcome, InterfaceOutcome::Missing);

  // Links out of the export: its configuration, its specs directory, a cited spec.
  declare("001-a", {{"other", "001-x", kWrongDigest, {}}});
  commit_registry();
  // The target is an empty file, which would do as a configuration if it were read, so the refusal
  // is due to its place and not its content.
  fs::create_symlink(outside.path() / "brackwell.toml", exported.path() / "brackwell.toml");
  EXPECT_EQ(failure(), "refused: export 'other' configuration " + exported.path().string() +
                           "/brackwell.toml leads out of its root " + exported.path().string() +
                           "; an export is read only below its directory");
  fs::remove(exported.path() / "brackwell.toml");
  // A specs directory configured outside the export, by '..' or absolutely.
  for (const std::string& dir :
       {"../" + outside.path().filename().string(), outside.path().string()}) {
    exported.write("brackwell.toml", "[layout]\nspecs_dir = \"" + dir + "\"\n");
    EXPECT_TRUE(failure().starts_with("config error: export 'other' configuration " +
                                      exported.path().string() +
                                      "/brackwell.toml: layout.specs_dir '" + dir +
                                      "' must name a directory inside the repository"))
        << failure();
  }
  // Each step removes what it planted before the next one starts. The configuration is looked at
  // before the specs directory, and that before the spec, so a leftover would hide the later
  // refusal.
  fs::remove(exported.path() / "brackwell.toml");
  fs::remove_all(exported.path() / "specs");
  fs::create_directory_symlink(outside.path(), exported.path() / "specs");
  EXPECT_EQ(failure(), "refused: export 'other' specs directory " +
                           (exported.path() / "specs").string() + " leads out of its root " +
                           exported.path().string() +
                           "; an export is read only below its directory");
  // Removes the link and not the directory it points to, whose spec.md is the target of the next
  // link.
  fs::remove(exported.path() / "specs");
  fs::create_directories(exported.path() / "specs/001-x");
  fs::create_symlink(outside.path() / "001-x/spec.md", exported.path() / "specs/001-x/spec.md");
  EXPECT_EQ(failure(), "refused: export path for '001-x' escapes its root " +
                           exported.path().string() + ": " +
                           (exported.path() / "specs/001-x/spec.md").string());
}

TEST(InterfaceExports, TheFormOfEachExport) {
  auto exports = parse_export_map({"b=dir=x", "a=../y"});
  ASSERT_TRUE(exports);
  // The split is at the first '=', so a directory may contain one: 'b=dir=x' gives corpus 'b' and
  // directory 'dir=x'.
  EXPECT_EQ(*exports, (ExportMap{{"a", "../y"}, {"b", "dir=x"}}));
  struct Case {
    std::vector<std::string> texts;
    std::string error;
  };
  // In the last case ' a' and 'a' are different names, since spaces are not trimmed; no duplicate
  // is reported and the error comes from the third text.
  const Case cases[] = {
      {{"a"}, "usage error: --export 'a' has no '=': the form is <corpus>=<dir>"},
      {{"="}, "usage error: --export '=' names no corpus: the form is <corpus>=<dir>"},
      {{"a="}, "usage error: --export 'a=' names no directory: the form is <corpus>=<dir>"},
      {{"a=x", "a=x"}, "usage error: --export names corpus 'a' twice: one directory per corpus"},
      {{" a=x", "a=x", "b"}, "usage error: --export 'b' has no '=': the form is <corpus>=<dir>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_command_error(parse_export_map(c.texts).error()), c.error);
}

}  // namespace
}  // namespace brackwell
