/*
 * Checks how repository paths are judged: which are bypassed, which are governed, which package
 * holds them and how strongly a spec claims them. The gathered look-ups, OwningLocations and
 * PackagePaths, are held against plain passes over the same claims and packages, written out in
 * the tests or reached through another overload. Tests therefore fill the index first and build
 * the look-ups from it afterwards. The later tests write small trees to a temporary directory and
 * follow the collected sources into the coverage report, where counts, order and package rows must
 * agree by either route.
 */
#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/index/package_sources.h"
#include "core/workspace/package_paths.h"
#include "core/workspace/path_bypass.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/source_files.h"
#include "core/workspace/territories.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;

// An empty path stands for the repository root and gets the name "root". The path is copied into
// both fields rather than moved, since it is needed twice.
PackageRecord package(std::string path, std::optional<std::string> spec = std::nullopt) {
  return {.name = path.empty() ? "root" : path, .path = path, .spec_ref = std::move(spec)};
}

// The unit has a single location, the given text with an empty second part. With ownership false
// the claim still names the location but must not count as owning it, which several tests use as
// their negative case.
ResolvedUnit owning_unit(std::string file, bool ownership = true) {
  return {.unit = UnitRef::of_file(file), .ownership = ownership, .locations = {{file, {}}}};
}

TEST(PathPatterns, PatternAndBypassForms) {
  struct Case {
    const char* pattern;
    const char* path;
    bool path_pattern;
    bool bypass_pattern;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"src/lib", "src/lib", true, true},
           {"src/lib", "src/lib/x.rs", true, false},
           {"src/lib", "src/library.rs", false, false},
           {"src/lib", "src/lib/", true, true},
           {"docs/", "docs/a.md", true, true},
           {"docs/", "docs", false, false},
           {"**/Cargo.lock", "Cargo.lock", false, true},
           {"**/Cargo.lock", "crates/a/Cargo.lock", false, true},
           {"**/Cargo.lock", "xCargo.lock", false, false},
           {"", "", true, true},
           {"", "a", false, false},
       }) {
    EXPECT_EQ(match_path_pattern(c.pattern, c.path), c.path_pattern) << c.pattern << " " << c.path;
    EXPECT_EQ(match_bypass_pattern(c.pattern, c.path), c.bypass_pattern)
        << c.pattern << " " << c.path;
  }
}

// Every pattern against every path over a small alphabet, against the rule
// read plainly: "**/" and a rest is the rest or any path ending in "/" and
// it, a pattern ending in '/' is every path below it, any other is the path
// itself or it followed by one '/'.
TEST(PathPatterns, BypassPatternAgainstItsRuleOnEveryShortText) {
  std::vector<std::string> texts{""};
  // Each round extends the texts of the round before by one character, and stops once the newest
  // has four. That gives 1 + 4 + 16 + 64 + 256 = 341 texts, shortest first and without duplicates.
  for (size_t from = 0; texts.back().size() < 4;) {
    // The end of the round is fixed before anything is appended; testing against the growing size
    // would make the inner loop chase its own output.
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char c : std::string_view("a/*.")) texts.push_back(texts[i] + c);
    from = to;
  }
  std::vector<std::string> patterns = texts;
  for (const std::string& text : texts) patterns.push_back("**/" + text);
  auto rule = [](const std::string& pattern, const std::string& path) {
    if (pattern.size() >= 3 && pattern.starts_with("**/")) {
      const std::string rest = pattern.substr(3);
      return path == rest || path.ends_with("/" + rest);
    }
    if (pattern.ends_with('/')) return path.starts_with(pattern);
    return path == pattern || path == pattern + "/";
  };
  size_t asked = 0;
  for (const std::string& pattern : patterns)
    for (const std::string& path : texts) {
      ++asked;
      // Fatal, so that one wrong rule stops at its first pair instead of printing thousands of
      // failures.
      ASSERT_EQ(match_bypass_pattern(pattern, path), rule(pattern, path))
          << "pattern '" << pattern << "' path '" << path << "'";
    }
  // Guards the enumeration itself: 682 patterns against 341 paths make 232562 questions, and a
  // loop that ended early would otherwise pass with little asked.
  EXPECT_GT(asked, 100000u);
}

TEST(PathPatterns, BypassOrder) {
  Config config;
  config.layout.state_dir = "state";
  // The pair shows both forms of a configured entry: "vendor" bypasses that path but not
  // "vendor/x", while "gen/" bypasses what lies below it.
  config.coupling.bypass_prefixes = {"vendor", "gen/"};
  CodebaseIndex index;
  // Both locations are owned by the same claim, so their different outcomes below come from the
  // order of the checks: the derived directory is decided before ownership is asked, the docs/
  // floor after it.
  index.traceability.mappings.push_back(
      {.spec_id = "001-a",
       .resolved_units = {owning_unit("docs/guide.md"), owning_unit(".derived/x.json")}});
  struct Case {
    const char* path;
    bool bypassed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"state/x", true},
           {".derived/x.json", true},  // an owning claim does not lift the derived directory
           {"docs/guide.md", false},   // an owning claim lifts the floor
           {"docs/other.md", true},
           {"web/pnpm-lock.yaml", true},
           {"vendor", true},
           {"vendor/x", false},
           {"gen/a.rs", true},
           {"src/a.rs", false},
       }) {
    EXPECT_EQ(is_bypassed_path(config, index, c.path), c.bypassed) << c.path;
    // The overload with gathered locations has to give the same verdict as the one that reads the
    // claims from the index.
    EXPECT_EQ(is_bypassed_path(config, OwningLocations(index), c.path), c.bypassed) << c.path;
  }
}

// Owning locations gathered once answer as a pass over every claim does,
// for locations of every form match_path_pattern reads; so does a file's
// folder with the file's own name.
TEST(PathPatterns, GatheredOwningLocationsCoverWhatThePatternTestCovers) {
  // The odd forms matter: a trailing slash, the empty text, a lone slash and a doubled slash are
  // each easy to lose when locations are normalised for a look-up.
  const std::vector<std::string> locations = {"src/a.rs", "lib", "gen/", "", "/", "a//b"};
  CodebaseIndex index;
  for (const std::string& location : locations)
    index.traceability.mappings.push_back(
        {.spec_id = "x", .resolved_units = {owning_unit(location)}});
  // This claim is kept out of the locations list, so the plain scan answers false for its path;
  // gathering it regardless of ownership would make covers() disagree.
  index.traceability.mappings.push_back(
      {.spec_id = "y", .resolved_units = {owning_unit("not/owning.rs", false)}});
  const OwningLocations owning(index);
  for (const char* path :
       {"src/a.rs", "src/a.rs/x", "src/a.rsx", "src", "lib", "lib/", "lib/x/y", "libx", "gen",
        "gen/", "gen/z", "/abs", "a//b/c", "a/b", "", "not/owning.rs"}) {
    bool scanned = false;
    for (const std::string& location : locations)
      scanned = scanned || match_path_pattern(location, path);
    EXPECT_EQ(owning.covers(path), scanned) << "'" << path << "'";
    // A path whose folder comes back empty is left out, since there is no folder to ask about.
    if (const std::string_view folder = folder_of_file(path); !folder.empty()) {
      // Asking the folder alone is not enough. For "src/a.rs" the folder "src" is covered by
      // nothing, yet the file is owned because a location has exactly its name; names() supplies
      // that half.
      EXPECT_EQ(owning.names(path) || owning.covers(folder), scanned) << "'" << path << "'";
    }
  }
}

// GoogleTest constructs a new fixture for each test, so packages and claims set in one do not
// reach the next. Within a test the index is shared, and loops that reuse it must reset it.
class Territories : public ::testing::Test {
 protected:
  Config config;
  CodebaseIndex index;
};

// Looked up by folder, the packages holding a path are those a pass over
// every package finds, for every shape of folder (the root as "" or ".",
// trailing and doubled slashes, folders sharing a prefix, two packages at
// one folder): the same holders, and the same innermost one, the later of
// equal folders, for a file and for its folder alike.
TEST(PackagePaths, HoldersAreThoseAPassOverEveryPackageFinds) {
  // Layouts that differ only in order, such as {"a", "."} and {".", "a"}, are there for ties: "."
  // and "a" both have length one, so for "a/x.rs" the later entry wins and the answer changes with
  // the order.
  const std::vector<std::vector<std::string>> layouts = {
      {},
      {"crates/a", "crates/b"},
      {"", "crates/a"},
      {".", "crates/a", "crates/a/inner"},
      {"crates/a/", "crates/a", "crates/ab"},
      {"a", "."},
      {".", "a"},
      {"a//b", "a", "/abs", "./a"},
      {"crates/a/inner", "crates/a", "crates/a/inner/"},
  };
  const std::vector<std::string> paths = {"",
                                          "a",
                                          "a/x.rs",
                                          "ab/x.rs",
                                          "crates/a",
                                          "crates/a/",
                                          "crates/a/x.rs",
                                          "crates/ab/x.rs",
                                          "crates/a/inner/y.ts",
                                          "crates/abc",
                                          "a//b/c.rs",
                                          "a/b/c.rs",
                                          "/abs/x.rs",
                                          "./a/x.rs",
                                          "x.rs",
                                          "crates/b/deep/er/z.rs"};
  for (const std::vector<std::string>& folders : layouts) {
    std::vector<PackageRecord> packages;
    for (size_t i = 0; i < folders.size(); ++i)
      packages.push_back({.name = "p" + std::to_string(i), .path = folders[i]});
    // The results are compared by address below, so the look-up has to hand out the records of
    // this vector, not copies. The vector must stay alive and unchanged while the look-up is used.
    const PackagePaths lookup(packages);
    for (const std::string& path : paths) {
      std::vector<const PackageRecord*> expected;
      const PackageRecord* innermost = nullptr;
      size_t innermost_length = 0;
      for (const PackageRecord& package : packages) {
        if (!is_path_within(package.path, path)) continue;
        expected.push_back(&package);
        // Trailing slashes are dropped for the length only. Otherwise "crates/a/" would count as
        // deeper than "crates/a", although both name one folder.
        std::string_view folder = package.path;
        while (folder.ends_with('/')) folder.remove_suffix(1);
        // The >= lets a later package replace an equal one: with "crates/a/" followed by
        // "crates/a", both eight characters long, the second is the innermost. A plain > would
        // keep the first.
        if (!innermost || folder.size() >= innermost_length) {
          innermost = &package;
          innermost_length = folder.size();
        }
      }
      std::vector<const PackageRecord*> found;
      lookup.for_each_holder(path,
                             [&](const PackageRecord& package) { found.push_back(&package); });
      // The order in which holders are visited is not part of what is tested. The records lie in
      // one vector, so sorting by address restores the vector's order, in which expected was
      // filled.
      std::sort(found.begin(), found.end());
      const std::string where = "[" + fmt::format("{}", fmt::join(folders, ",")) + "] " + path;
      EXPECT_EQ(found, expected) << where;
      EXPECT_EQ(lookup.holds(path), !expected.empty()) << where;
      EXPECT_EQ(lookup.innermost(path), innermost) << where;
      // What a file's folder decides is what the file's own look-up does.
      if (const std::string_view folder = folder_of_file(path); !folder.empty()) {
        // This is the property that lets a folder be judged once for all its files.
        EXPECT_EQ(lookup.innermost(folder), innermost) << where;
        EXPECT_EQ(lookup.holds(folder), !expected.empty()) << where;
      }
      // Both overloads must agree, the one given the prepared look-up and the one given the bare
      // list of packages.
      EXPECT_EQ(is_package_source_file(lookup, path), is_package_source_file(packages, path))
          << where;
    }
  }
}

// A package source file needs both a known extension and a holding package. The extension is
// case-sensitive, so main.RS is refused, and the folder is matched by whole pieces, so
// crates/core2 is not inside crates/core.
TEST_F(Territories, PackageSourceFiles) {
  index.packages = {package("crates/core")};
  EXPECT_TRUE(is_package_source_file(index.packages, "crates/core/src/lib.rs"));
  EXPECT_FALSE(is_package_source_file(index.packages, "crates/core/README.md"));
  EXPECT_FALSE(is_package_source_file(index.packages, "crates/core/src/main.RS"));
  EXPECT_FALSE(is_package_source_file(index.packages, "tools/x.rs"));
  EXPECT_FALSE(is_package_source_file(index.packages, "crates/core2/x.rs"));
  // A package at the root holds paths in any folder, so the file refused above is now accepted.
  index.packages = {package("")};
  EXPECT_TRUE(is_package_source_file(index.packages, "tools/x.rs"));
}

TEST_F(Territories, ClaimStrength) {
  using Kind = ClaimStrength::Kind;
  // Two packages name the same spec and one names none. crates/also holds none of the paths asked
  // about, so it must add nothing; tools shows that being inside a package without a spec gives no
  // floor.
  index.packages = {package("crates/core", "012-x"), package("crates/core/sub", "020-y"),
                    package("crates/also", "012-x"), package("tools")};
  // Where a path was found decides its strength: a.rs and d.rs are claimed specifically, while
  // b.rs, known only through SpecEdge, falls back to the spec of its package.
  index.traceability.mappings = {
      {.spec_id = "001-a",
       .implementing_paths = {{"crates/core/a.rs", PathSource::CommentHeader},
                              {"crates/core/b.rs", PathSource::SpecEdge},
                              {"crates/core/c.rs", PathSource::ManifestMetadata}},
       .resolved_units = {owning_unit("crates/core/src"), owning_unit("tools/gen.rs", false)}},
      {.spec_id = "002-b", .implementing_paths = {{"crates/core/d.rs", PathSource::Multiple}}},
  };
  const ClaimStrength specific{Kind::Specific, {}};
  // Both forms, the owning locations and packages gathered once or not,
  // answer alike.
  const OwningLocations owning(index);
  const PackagePaths packages(index.packages);
  // The lambda hides the function of the same name, hence the qualified calls inside. The gathered
  // arguments were taken from index, so passing any other index would compare two different
  // worlds.
  auto find_specific_claim = [&](const CodebaseIndex& in, std::string_view path) {
    ClaimStrength scanned = brackwell::find_specific_claim(in, path);
    EXPECT_EQ(brackwell::find_specific_claim(owning, packages, path), scanned) << path;
    return scanned;
  };
  EXPECT_EQ(find_specific_claim(index, "crates/core/a.rs"), specific);
  EXPECT_EQ(find_specific_claim(index, "crates/core/d.rs"), specific);
  // No claim lists this file; it is specific because the owned location crates/core/src covers
  // everything below it, at any depth.
  EXPECT_EQ(find_specific_claim(index, "crates/core/src/deep/x.rs"), specific);
  EXPECT_EQ(find_specific_claim(index, "crates/core/b.rs"),
            (ClaimStrength{Kind::FloorOnly, {"012-x"}}));
  // The floor collects the specs of all packages holding the path, not only of the innermost, so
  // the outer 012-x stands beside the inner 020-y.
  EXPECT_EQ(find_specific_claim(index, "crates/core/sub/x.rs"),
            (ClaimStrength{Kind::FloorOnly, {"012-x", "020-y"}}));
  // The location does not own the file and the package has no spec, so neither a specific claim
  // nor a floor is left.
  EXPECT_EQ(find_specific_claim(index, "tools/gen.rs"), ClaimStrength{});
  EXPECT_EQ(find_specific_claim(index, "elsewhere.rs"), ClaimStrength{});
}

TEST_F(Territories, AssignmentCountsEachGovernedPathOnceInItsInnermostPackage) {
  index.packages = {package("crates/core", "012-x"), package("crates/core/sub"), package("web")};
  index.traceability.mappings = {
      {.spec_id = "001-a", .resolved_units = {owning_unit("crates/core/claimed.rs")}}};
  const std::set<std::string> scope = {"docs/guide.md", "notes/plan.md", "crates/core/b.rs"};
  // Traced through: target/gen.rs is not governed, README.md is no source file, web/x.ts is given
  // twice and b.rs comes from both lists. What remains is sub/a.rs, b.rs, claimed.rs, web/x.ts
  // and, through the scope, notes/plan.md, which makes five.
  CoverageReport report = assign_files_to_packages(
      config, index,
      {"crates/core/sub/a.rs", "crates/core/b.rs", "crates/core/claimed.rs",
       "crates/core/target/gen.rs", "crates/core/README.md", "web/x.ts", "web/x.ts"},
      scope);
  // docs/ is on the bypass floor; notes/plan.md is governed through the scope only.
  EXPECT_EQ(report.source_files, 5u);
  EXPECT_EQ(report.claimed_files, 1u);
  // sub/a.rs is floor-only although its own package has no spec: the enclosing crates/core
  // supplies 012-x. The path lists come out sorted, whatever the order of the input.
  EXPECT_EQ(report.floor_only_files,
            (std::vector<std::string>{"crates/core/b.rs", "crates/core/sub/a.rs"}));
  EXPECT_EQ(report.unclaimed_files, (std::vector<std::string>{"notes/plan.md", "web/x.ts"}));
  // The numbers are source files, claimed, floor-only and unclaimed. A file counts in its
  // innermost package alone, so sub/a.rs is missing from the crates/core row, and the rows add up
  // to four because notes/plan.md lies in no package.
  EXPECT_EQ(report.packages, (std::vector<PackageCoverage>{
                                 {"crates/core", "012-x", 2, 1, 1, 0},
                                 {"crates/core/sub", {}, 1, 0, 1, 0},
                                 {"web", {}, 1, 0, 0, 1},
                             }));
  EXPECT_TRUE(is_governed_path(config, index, scope, "notes/plan.md"));
  EXPECT_FALSE(is_governed_path(config, index, scope, "docs/guide.md"));
  EXPECT_FALSE(is_governed_path(config, index, scope, "crates/core/target/gen.rs"));
  // With the scope empty the same path is in no package and in no scope, so nothing governs it and
  // it drops out of the count.
  EXPECT_EQ(assign_files_to_packages(config, index, std::vector<std::string>{"notes/plan.md"}, {})
                .source_files,
            0u);
}

// Files of one folder come together and are judged by their folder once:
// each must still come out as it does judged alone, by a pass over every
// claim and every package. The folders differ in the last piece only, share
// prefixes, nest packages, repeat a slash or hold a file named as a location.
TEST_F(Territories, EachAssignedPathCountsAsItDoesJudgedAlone) {
  // The first layout has neighbours sharing a prefix, the second a root package and a folder
  // written with a trailing slash, the third two packages at one folder.
  const std::vector<std::vector<PackageRecord>> layouts = {
      {package("crates/a", "010-a"), package("crates/a/sub"), package("crates/ab")},
      {package("", "001-root"), package("crates/a/sub/", "020-sub"), package("crates/a")},
      {package("crates/a/sub"), package("crates/a/sub")},
  };
  CodebaseIndex claims;
  // "crates/a/f.rs/" with its slash covers crates/a/f.rs/g.rs but not the path crates/a/f.rs
  // itself, while "crates/a/sub/deep" covers both itself and what lies below. Files in such
  // folders can differ from the folder's own verdict.
  claims.traceability.mappings = {
      {.spec_id = "001-a",
       .implementing_paths = {{"crates/a/src/h.rs", PathSource::CommentHeader},
                              {"crates/a/src/e.rs", PathSource::SpecEdge}},
       .resolved_units = {owning_unit("crates/a/src/"), owning_unit("crates/ab/lib.rs"),
                          owning_unit("crates/a/sub/deep"), owning_unit("crates/a/f.rs/"),
                          owning_unit("x.rs"), owning_unit("crates/ab/gen", false)}},
  };
  const std::vector<std::string> paths = {"crates/a/src/x.rs",
                                          "crates/a/src/y.rs",
                                          "crates/a/src/h.rs",
                                          "crates/a/src/e.rs",
                                          "crates/a/srcx/z.rs",
                                          "crates/a/srcx/w.rs",
                                          "crates/a/f.rs",
                                          "crates/a/f.rs/g.rs",
                                          "crates/a/sub/deep/q.rs",
                                          "crates/a/sub/deeper.rs",
                                          "crates/a/sub/deep",
                                          "crates/a/sub/n.md",
                                          "crates/ab/lib.rs",
                                          "crates/ab/lib.rs2",
                                          "crates/ab/gen/k.rs",
                                          "crates/ab//lib.rs",
                                          "crates/b/x.rs",
                                          "x.rs",
                                          "y.rs",
                                          "crates/a/sub/",
                                          "crates/a/sub/r.rs"};
  // Putting every path in the scope keeps those outside all packages in play; what
  // is_governed_path still refuses is bypassed or excluded on other grounds. The set also supplies
  // the sorted order that the report's lists must have.
  const std::set<std::string> scope(paths.begin(), paths.end());
  for (const std::vector<PackageRecord>& packages : layouts) {
    // Claims are copied afresh for each layout and only the packages change.
    index = claims;
    index.packages = packages;
    CoverageReport expected;
    std::map<std::string, PackageCoverage> rows;
    for (const PackageRecord& record : packages)
      rows.try_emplace(record.path, PackageCoverage{record.path, record.spec_ref});
    for (const std::string& path : scope) {
      if (!is_governed_path(config, index, scope, path)) continue;
      ++expected.source_files;
      PackageCoverage* row = nullptr;
      size_t length = 0;
      for (const PackageRecord& record : packages) {
        std::string_view folder = record.path;
        while (folder.ends_with('/')) folder.remove_suffix(1);
        // Same tie rule as for the holders: the deepest folder wins, and the later one among
        // equals.
        if (is_path_within(record.path, path) && (!row || folder.size() >= length)) {
          row = &rows.at(record.path);
          length = folder.size();
        }
      }
      // A governed path without a source extension, such as crates/a/sub/n.md, still counts in the
      // report's totals but in no package row.
      if (!has_source_extension(path)) row = nullptr;
      if (row) ++row->source_files;
      // The column of the report and of the row that the path's claim counts in.
      using Kind = ClaimStrength::Kind;
      const Kind kind = find_specific_claim(index, path).kind;
      // The result is a reference, so the caller can append to it or increment it. That works only
      // while all three arguments have one type, and the generic parameters let the same choice
      // serve the report's lists and the row's counters.
      auto column = [kind](auto& claimed, auto& floor_only, auto& unclaimed) -> auto& {
        return kind == Kind::Specific ? claimed : kind == Kind::FloorOnly ? floor_only : unclaimed;
      };
      // The report keeps a number for claimed files but lists for the other two kinds. The
      // floor-only list is passed twice below just to fill the first place, which cannot be chosen
      // once this case is handled.
      if (kind == Kind::Specific)
        ++expected.claimed_files;
      else
        column(expected.floor_only_files, expected.floor_only_files, expected.unclaimed_files)
            .push_back(path);
      if (row) ++column(row->claimed_files, row->floor_only, row->unclaimed);
    }
    // The map yields rows ordered by folder, which is the order expected in the report.
    for (auto& [path, row] : rows) expected.packages.push_back(row);
    const std::string where = packages.front().path + "," + packages.back().path;
    EXPECT_EQ(assign_files_to_packages(config, index, paths, scope), expected) << where;
    // Without a scope only the packages govern, so fewer paths count. A plain count is a valid
    // oracle because the paths hold no duplicates; a repeated one would be counted twice here and
    // once in the report.
    EXPECT_EQ(assign_files_to_packages(config, index, paths, {}).source_files,
              static_cast<size_t>(std::count_if(
                  paths.begin(), paths.end(),
                  [&](const auto& p) { return is_governed_path(config, index, {}, p); })))
        << where;
  }
}

TEST_F(Territories, GovernedScopeAndPackageSourceFilesFromDisk) {
  TempDir repo;
  for (const char* file :
       {"docs/a.md", "docs/sub/b.md", "docs/archive/old.md", "docs/archive/x/y.md", "docs/c.txt",
        "crates/core/src/lib.rs", "crates/core/src/x.RS", "crates/core/target/gen.rs",
        "crates/core/sub/a.ts", "crates/core/README.md", "web/index.ts", ".derived/x.rs"})
    repo.write(file, "x");
  // The "**" also stands for no folder at all, so docs/a.md is matched as well as docs/sub/b.md.
  // docs/c.txt fails on its extension.
  config.coverage.governed_scope = {"docs/**/*.md"};
  // A pattern that matches only a directory (docs/sub) excludes nothing.
  config.coverage.governed_scope_exclusions = {"docs/archive/**/*", "docs/sub"};
  EXPECT_EQ(collect_governed_scope(config, repo.path()),
            (std::set<std::string>{"docs/a.md", "docs/sub/b.md"}));

  index.packages = {package("crates/core"), package("crates/core/sub"), package("web")};
  // crates/core/sub/a.ts lies in two of the packages and is listed once. x.RS, the README and the
  // file under target/ are left out.
  EXPECT_EQ(
      collect_package_source_files(config, repo.path(), index).paths(),
      (std::vector<std::string>{"crates/core/src/lib.rs", "crates/core/sub/a.ts", "web/index.ts"}));
  // A package at the root walks the whole tree and must reach the same three files, so .derived/
  // and target/ are skipped there too.
  index.packages = {package("")};
  EXPECT_EQ(
      collect_package_source_files(config, repo.path(), index).paths(),
      (std::vector<std::string>{"crates/core/src/lib.rs", "crates/core/sub/a.ts", "web/index.ts"}));
}

// A walk the index build kept stands in for walking again only where it
// walked the same package: every file it listed counts, read or not.
TEST_F(Territories, PackageSourceFilesFromAKeptWalkEqualAWalk) {
  TempDir repo;
  for (const char* file : {"crates/core/src/lib.rs", "crates/core/sub/a.ts", "crates/core/sub/b.rs",
                           "crates/core/target/gen.rs", "web/index.ts", "web/notes.md"})
    repo.write(file, "x");
  // The lone byte e9 begins a UTF-8 sequence that never continues, so the text cannot be decoded.
  // The file must still be in the listing, as a fresh walk would find it.
  repo.write("crates/core/src/latin1.rs", std::string("caf\xe9"));  // no UTF-8: listed, not read
  struct Case {
    const char* name;
    std::vector<std::string> indexed;  // the committed index's packages
    std::vector<std::string> walked;   // the packages the build found and walked
  };
  // The rows vary which side knows more. A package missing from the build has to be walked now,
  // and one missing from the index must not add its files even though a listing for it exists.
  for (const Case& c : std::initializer_list<Case>{
           {"the same packages", {"crates/core", "web"}, {"crates/core", "web"}},
           {"nested packages", {"crates/core", "crates/core/sub"}, {"crates/core", "crates/core/sub"}},
           {"a package the build did not find", {"crates/core", "web"}, {"crates/core"}},
           {"a package the index does not hold", {"web"}, {"crates/core", "web"}},
           {"nothing walked", {"crates/core/sub", "web"}, {}},
           {"the root", {""}, {"", "web"}},
       }) {
    SCOPED_TRACE(c.name);
    // The fixture's index lives across the rows, so the packages of the row before have to go
    // first.
    index.packages.clear();
    for (const std::string& path : c.indexed) index.packages.push_back(package(path));
    std::vector<PackageRecord> found;
    for (const std::string& path : c.walked) found.push_back(package(path));
    std::vector<PackageListing> listing;
    read_package_sources(config, repo.path(), found, shared_worker_pool(), &listing);
    // One listing for each package found, nested ones included. Fatal, since comparing results
    // from an incomplete listing would prove little.
    ASSERT_EQ(listing.size(), found.size());
    EXPECT_EQ(collect_package_source_files(config, repo.path(), index, &listing).paths(),
              collect_package_source_files(config, repo.path(), index).paths());
  }
  // A listing is believed for the package it names, and only for it.
  index.packages = {package("crates/core"), package("web")};
  // web/kept.ts was never written to disk, so it can appear only if the listing is used, and
  // web/index.ts can be absent only if web is not walked again. crates/core has no listing and is
  // walked; "elsewhere" is no package of the index and is ignored.
  const std::vector<PackageListing> kept = {{"web", {"web/kept.ts"}},
                                            {"elsewhere", {"elsewhere/x.rs"}}};
  EXPECT_EQ(
      collect_package_source_files(config, repo.path(), index, &kept).paths(),
      (std::vector<std::string>{"crates/core/src/latin1.rs", "crates/core/src/lib.rs",
                                "crates/core/sub/a.ts", "crates/core/sub/b.rs", "web/kept.ts"}));
}

// Sources listed for an index count as governed without being judged again,
// and only with the config and index they were listed for: for any other
// they are judged as any paths are. The paths' own assignment is the oracle.
TEST_F(Territories, ListedSourcesAssignAsTheirPathsDo) {
  TempDir repo;
  for (const char* file :
       {"crates/core/src/lib.rs", "crates/core/src/claimed.rs", "crates/core/sub/a.ts",
        "crates/core/target/gen.rs", "web/index.ts", "web/vendor/v.ts", "docs/guide.md"})
    repo.write(file, "x");
  index.packages = {package("crates/core", "012-x"), package("crates/core/sub"), package("web")};
  index.traceability.mappings = {
      {.spec_id = "001-a", .resolved_units = {owning_unit("crates/core/src/claimed.rs")}}};
  // The result remembers which config and index it was collected with, and that decides below
  // whether its paths may skip being judged.
  const GovernedSources sources = collect_package_source_files(config, repo.path(), index);
  ASSERT_EQ(sources.paths(),
            (std::vector<std::string>{"crates/core/src/claimed.rs", "crates/core/src/lib.rs",
                                      "crates/core/sub/a.ts", "web/index.ts", "web/vendor/v.ts"}));
  // The second scope adds one path that is bypassed and one that is already among the sources, so
  // neither may raise the count.
  for (const std::set<std::string>& scope :
       {std::set<std::string>{}, std::set<std::string>{"docs/guide.md", "web/index.ts"}}) {
    EXPECT_EQ(assign_files_to_packages(config, index, sources, scope),
              assign_files_to_packages(config, index, sources.paths(), scope));
  }
  // Another index, in which web is no package and vendor/ is bypassed: the
  // listed web files no longer count.
  CodebaseIndex other = index;
  // Without the web package its two files lose their only holder, leaving three of the five listed
  // sources.
  other.packages = {package("crates/core", "012-x"), package("crates/core/sub")};
  Config bypassing = config;
  // Only crates/core/sub/a.ts falls under this prefix, so four of the five still count. The index
  // is unchanged in this case, which shows that a different config alone is enough to require
  // judging again.
  bypassing.coupling.bypass_prefixes = {"crates/core/sub/"};
  // Each pair changes one side only, the index first and then the config, so a check that compared
  // just one of them would be caught.
  for (const auto& [with, of] :
       {std::pair<const Config*, const CodebaseIndex*>{&config, &other}, {&bypassing, &index}}) {
    const CoverageReport given = assign_files_to_packages(*with, *of, sources, {});
    EXPECT_EQ(given, assign_files_to_packages(*with, *of, sources.paths(), {}));
    // Equality alone could hold if neither route dropped anything; this proves that paths were
    // really judged again.
    EXPECT_LT(given.source_files, sources.paths().size());
  }
}

TEST_F(Territories, PackagesNoClaimReaches) {
  const PackageRecord gen = package("tools/gen");
  // A claim at the package's folder or below it reaches the package. The names are compared by
  // whole pieces, so tools/generator and tools/gen.rs, which merely begin alike, do not.
  EXPECT_FALSE(is_outside_claimed_paths({"tools/gen/main.rs"}, gen));
  EXPECT_FALSE(is_outside_claimed_paths({"tools/gen"}, gen));
  EXPECT_TRUE(is_outside_claimed_paths({"tools/generator", "tools/gen.rs"}, gen));
  EXPECT_TRUE(is_outside_claimed_paths({}, gen));
  // A spec named by the package itself counts as a claim, even with no claimed path at all.
  EXPECT_FALSE(is_outside_claimed_paths({}, package("tools/gen", "012-x")));
  // The root is special: by the usual rule any claim would lie below it and reach it, so only a
  // claim on the empty path, the root itself, counts.
  EXPECT_TRUE(is_outside_claimed_paths({"anything"}, package("")));
  EXPECT_FALSE(is_outside_claimed_paths({""}, package("")));
  EXPECT_TRUE(is_outside_claimed_paths({}, package("")));
}

}  // namespace
}  // namespace brackwell
