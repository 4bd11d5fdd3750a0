/*
 * Maps the tables of a Cargo manifest to named line ranges, where lines count from 1 and both ends
 * belong to the range. A section runs until a later header of the same or a lesser depth, so a
 * parent covers its sub-tables. Expected lists are compared as whole vectors, which makes the
 * order of the sections part of each check.
 */
#include <gtest/gtest.h>

#include "core/spec/manifest_sections.h"
#include "tests/support/print_sections.h"

namespace brackwell {
namespace {

using Sections = std::vector<MarkdownSection>;

constexpr std::string_view kManifest =
    "[package]\n"
    "edition = 2021\n"
    "\n"
    "[dependencies]\n"
    "log = 4\n"
    "\n"
    "[dependencies.mylib]\n"
    "version = 1\n"
    "\n"
    "[[bin]]\n"
    "test = false\n"
    "\n"
    "[target.'cfg(unix)'.dependencies]\n"
    "libc = 2\n";

TEST(CargoManifestSections, TablesSpanToTheNextHeaderOfTheirDepth) {
  const Sections expected = {
      {"package", 1, 3},  {"dependencies", 4, 12},      {"dependencies.mylib", 7, 12},
      {"target", 13, 14}, {"target.cfg(unix)", 13, 14}, {"target.cfg(unix).dependencies", 13, 14}};
  EXPECT_EQ(cargo_manifest_sections(kManifest), expected);
  // Without the final line break the sections stay the same.
  EXPECT_EQ(cargo_manifest_sections(kManifest.substr(0, kManifest.size() - 1)), expected);
}

TEST(CargoManifestSections, EdgeCases) {
  struct Case {
    std::string name;
    std::string text;
    Sections sections;
  };
  const Case cases[] = {
      {"a syntax error gives nothing", "[package\nname = 1\n", {}},
      {"empty", "", {}},
      {"a root key before the first header",
       "cargo-features = [\n  \"a\",\n]\nname = \"x\"\n[package]\n",
       {{"cargo-features", 1, 3}, {"name", 4, 4}, {"package", 5, 5}}},
      {"a dotted key inside a table has no section",
       "[package]\nversion.workspace = true\nname = \"x\"\n",
       {{"package", 1, 3}}},
      {"a dotted key at the root names no table", "a.b = 1\n[c]\n", {{"c", 2, 2}}},
      {"four keys deep have sections, five do not",
       "[a.b.c.d]\nx = 1\n[a.b.c.d.e]\ny = 2\n",
       {{"a", 1, 4}, {"a.b", 1, 4}, {"a.b.c", 1, 4}, {"a.b.c.d", 1, 4}}},
      {"a table without a header starts at its first sub-table",
       "name = 1\n\n[workspace.metadata]\nx = 1\n[workspace.lints]\ny = 2\n",
       {{"name", 1, 1},
        {"workspace.metadata", 3, 4},
        {"workspace", 3, 6},
        {"workspace.lints", 5, 6}}},
      {"arrays of tables end nothing",
       "[a]\nx = 1\n[[a.list]]\ny = 2\n[[b]]\n[c]\n",
       {{"a", 1, 5}, {"c", 6, 6}}},
      {"a table that holds only arrays of tables is left out", "[[x.y]]\nz = 1\n", {}},
      {"inline tables are values",
       "deps = { a = 1,\n b = 2 }\n[t]\nin = { c = 3 }\n",
       {{"deps", 1, 2}, {"t", 3, 4}}},
      {"quoted keys are written unquoted", "[\"a.b\".c]\n", {{"a.b", 1, 1}, {"a.b.c", 1, 1}}},
      // [a] starts where a.b does, so its header ends nothing.
      {"a header after its sub-table",
       "[a.b]\nx = 1\n[a]\ny = 2\n[c]\n",
       {{"a", 1, 4}, {"a.b", 1, 4}, {"c", 5, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(cargo_manifest_sections(c.text), c.sections) << c.name;
}

}  // namespace
}  // namespace brackwell
