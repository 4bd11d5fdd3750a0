/*
 * Pins how a file's path and text become named line ranges, and how one range is found by its
 * anchor. extract_file_sections chooses a reading from the path; region_sections and
 * makefile_sections are also tested directly, and find_file_section and FileSectionCache look up
 * single names. Expected sections are written as name, first line and last line, counted from 1
 * with both ends included. Whole lists are compared, so the order of sections is checked as well.
 */
#include <gtest/gtest.h>

#include "core/spec/governed_sections.h"
#include "tests/support/print_sections.h"

namespace brackwell {
namespace {

using Sections = std::vector<MarkdownSection>;

// One text that every kind of file reads differently.
constexpr std::string_view kProbe =
    "# region: hash\n"
    "// region: slash\n"
    "## Heading\n"
    "build:\n"
    "jobs:\n"
    "  test:\n"
    "    x: 1\n";

// The text is the same for each path, so a different result can come only from the path.
TEST(GovernedSections, KindChosenByPath) {
  // `test:` is indented and therefore no rule; just the two names at the start of a line count.
  const Sections makefile = {{"build", 4, 4}, {"jobs", 5, 5}};
  const Sections markdown = {{"region-hash", 1, 7}, {"heading", 3, 7}};
  const Sections hash = {{"hash", 1, 7}};
  const Sections slash = {{"slash", 2, 7}};
  // YAML outside the workflow directory gives the hash regions and the job `test`, but not the
  // top-level keys `build` and `jobs`.
  const Sections yaml_other = {{"hash", 1, 7}, {"test", 6, 7}};
  // Comment lines give no key; the "//" line does.
  const Sections workflow = {{"// region", 2, 2}, {"build", 4, 4}, {"jobs", 5, 7},
                             {"jobs.test", 6, 7}, {"test", 6, 7},  {"jobs.test.x", 7, 7}};
  // Letter case is ignored for `.MD`, `.YAML` and `.RS`, but `RULES.MK` is not taken for a
  // makefile. A bare file name such as `md` or `ts` counts as an extension, while a directory
  // named `md` does not. A leading `./` is accepted before `.github`, but another directory in
  // front of it is not.
  const std::pair<std::string_view, const Sections*> cases[] = {
      {"Makefile", &makefile},
      {"sub/makefile", &makefile},
      {"rules.mk", &makefile},
      {"RULES.MK", &hash},
      {"README.MD", &markdown},
      {"notes.Markdown", &markdown},
      {"md", &markdown},
      {"docs/md/file", &hash},
      {".github/workflows/ci.yml", &workflow},
      {"./.github/workflows/ci.YAML", &workflow},
      {".github/workflows/sub/ci.yml", &yaml_other},
      {"ci/.github/workflows/ci.yml", &yaml_other},
      {".github/workflows/ci.json", &hash},
      {"config.yaml", &yaml_other},
      {"main.RS", &slash},
      {"web/app.tsx", &slash},
      {"lib.hpp", &slash},
      {"ts", &slash},
      {"script.py", &hash},
      {"cargo.toml", &hash},
      {"Package.json", &hash},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(extract_file_sections(kProbe, path), *expected) << path;
}

// Here the manifest's own tables and keys become sections. The previous test shows `cargo.toml`
// and `Package.json` falling back to hash regions, so these names are case-sensitive.
TEST(GovernedSections, ManifestsByExactFileName) {
  EXPECT_EQ(extract_file_sections("[package]\nname = \"x\"\n", "crates/a/Cargo.toml"),
            (Sections{{"package", 1, 2}}));
  EXPECT_EQ(extract_file_sections("{\n\"name\": \"x\"\n}\n", "web/package.json"),
            (Sections{{"name", 2, 2}}));
}

TEST(GovernedSections, SpecFrontmatterLinesAreMarkdownLines) {
  EXPECT_EQ(extract_file_sections("---\n# comment\nid: x\n---\n# Title\n", "specs/001-a/spec.md"),
            (Sections{{"comment", 2, 4}, {"title", 5, 5}}));
}

TEST(RegionSections, MarkersAndEnds) {
  struct Case {
    std::string text;
    std::string prefix;
    Sections sections;
  };
  const Case cases[] = {
      {"a\n// region: setup\nb\n", "//", {{"setup", 2, 3}}},
      {"//region:tight\n//endregion\n", "//", {{"tight", 1, 2}}},
      {"  // region:\nx\n  // endregion  trailing\n", "//", {{"", 1, 3}}},
      // Every region ends at the first closing line after it, names aside.
      {"# region: a\n\n# region: b\n\n# endregion b\n\n# endregion a\n",
       "#",
       {{"a", 1, 5}, {"b", 3, 5}}},
      {"# region: raw Name  \n", "#", {{"raw Name", 1, 1}}},
      {"// region: c-style\n", "#", {}},
      {"", "#", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(region_sections(c.text, c.prefix), c.sections) << c.text;
}

TEST(MakefileSections, RulesTagsAndBlocks) {
  EXPECT_EQ(makefile_sections("## tag: ci\n"
                              "build: deps\n"
                              "\tmake all\n"
                              "\tmake check\n"
                              "\n"
                              "# BEGIN generated\n"
                              "OUT = x\n"
                              "# END\n"),
            (Sections{{"build", 2, 4}, {"ci", 2, 4}, {"generated", 6, 8}}));

  struct Case {
    std::string text;
    Sections sections;
  };
  const Case cases[] = {
      {"FLAGS = a:b\nCC := gcc\n.PHONY: all\nall clean: deps\n", {}},
      {"## tag: ci\nFLAGS = a:b\n\n## tag: \nlint:\n\ttool\n",
       {{"lint", 5, 6}, {"ci", 5, 6}, {"", 5, 6}}},
      {"## tag: lost\n", {}},
      {"build:\n  not-a-recipe\n\tstill\n", {{"build", 1, 1}}},
      {"test:\n\trun\n\t\nnext: test\n", {{"test", 1, 3}, {"next", 4, 4}}},
      {"# BEGIN gen\nrule: x\n\tcmd\n# END gen\n", {{"gen", 1, 4}, {"rule", 2, 3}}},
      {"# BEGIN gen\nrule:\n", {{"gen", 1, 2}, {"rule", 2, 2}}},
      {"#BEGIN gen\n# BEGIN\n", {}},
      {"\tindented: rule\n dep: x\n", {}},
      {"a\u00a0b: c\n", {}},
      {"path/to/out.o: in.c\n", {{"path/to/out.o", 1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(makefile_sections(c.text), c.sections) << c.text;
}

TEST(FindFileSection, FirstMatchWinsAndTheCacheAgrees) {
  // A job named build next to a top-level key build.
  const std::string workflow = "build: x\njobs:\n  build:\n    runs-on: linux\n";
  const std::string path = ".github/workflows/ci.yml";
  // The top-level key is found first and hides the job's short name; `jobs.build` still reaches
  // the job.
  EXPECT_EQ(find_file_section(workflow, path, "build"), (SectionLines{1, 1}));
  EXPECT_EQ(find_file_section(workflow, path, "jobs.build"), (SectionLines{3, 4}));
  EXPECT_EQ(find_file_section(workflow, path, "missing"), std::nullopt);

  // One cache serves all the lookups below, so later ones may be answered from what an earlier one
  // stored.
  FileSectionCache cache;
  for (std::string_view anchor : {"build", "jobs.build", "jobs.build.runs-on", "missing"})
    EXPECT_EQ(cache.find(workflow, path, anchor), find_file_section(workflow, path, anchor))
        << anchor;
  EXPECT_EQ(cache.sections(workflow, path), extract_file_sections(workflow, path));

  // Another text under the same path is extracted afresh.
  const std::string changed = "jobs:\n  build:\n";
  EXPECT_EQ(cache.find(changed, path, "build"), (SectionLines{2, 2}));
  EXPECT_EQ(cache.find(changed, path, "jobs.build.runs-on"), std::nullopt);
}

}  // namespace
}  // namespace brackwell
