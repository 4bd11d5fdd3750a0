/*
 * Checks how a changed path is sorted into change classes by comparing a base and a head tree, and
 * tests two helpers for directory settings and tree reads. The fixture writes both trees to a
 * temporary directory and fills two indexes that say which spec owns which file. Tests then
 * overwrite or remove files and call classify, which reads the trees as they are at that moment,
 * so the order of writes and calls matters within a test.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/gates/delta_classifier.h"
#include "core/gates/delta_report.h"
#include "core/gates/delta_tree_entry.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Names = std::vector<std::string>;

// A unit for a whole file, marked as owned, with one location and no range in it.
ResolvedUnit classified_owned_file(std::string file) {
  return {.unit = UnitRef::of_file(file), .ownership = true, .locations = {{file, std::nullopt}}};
}

// Builds a complete spec document in which only the extra frontmatter and the verification prose
// vary. Extra is placed directly before the closing ---, so it must be empty or end with a
// newline.
std::string classified_spec_doc(const std::string& extra, const std::string& prose) {
  return "---\nid: 007-core\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n" + extra +
         "---\n# T\n\n## Scope\n\nText.\n\n## Verification\n\n" + prose +
         "\n\n```verify:cli\nmake\n```\n";
}

class DeltaClassifier : public ::testing::Test {
 protected:
  TempDir trees;
  fs::path base_root = trees.path() / "base";
  fs::path head_root = trees.path() / "head";
  Config config;
  CodebaseIndex base_index, head_index;
  SupersessionMap supersession;
  RelocatedSections relocated;

  void SetUp() override {
    // Ownership of src/moved.rs passes from 007-core to 008-new between the two indexes, and
    // docs/guide.md has an owner only in head. src/lib.rs keeps its owner, as the control case.
    base_index.traceability.mappings = {
        {.spec_id = "007-core",
         .resolved_units = {classified_owned_file("src/lib.rs"),
                            classified_owned_file("src/moved.rs")}},
    };
    head_index.traceability.mappings = {
        {.spec_id = "007-core", .resolved_units = {classified_owned_file("src/lib.rs")}},
        {.spec_id = "008-new",
         .resolved_units = {classified_owned_file("src/moved.rs"),
                            classified_owned_file("docs/guide.md")}},
    };
    // Each file contains the name of its side, so its bytes differ between the trees.
    for (const char* side : {"base", "head"}) {
      trees.write(std::string(side) + "/src/lib.rs", std::string("// ") + side + "\n");
      trees.write(std::string(side) + "/src/moved.rs", std::string("// ") + side + "\n");
      trees.write(std::string(side) + "/notes.txt", std::string(side) + "\n");
      trees.write(std::string(side) + "/README.md", std::string(side) + "\n");
      trees.write(std::string(side) + "/docs/guide.md", std::string(side) + "\n");
      trees.write(std::string(side) + "/standards/spec/rules.md", std::string(side) + "\n");
      trees.write(std::string(side) + "/standards/specx/a.md", std::string(side) + "\n");
      trees.write(std::string(side) + "/.derived/x.json", std::string(side) + "\n");
    }
    // Only base gets a configuration file here, and likewise a spec document below; a test that
    // needs the head version writes it itself.
    trees.write("base/brackwell.toml", "[coupling]\nrequire_ownership = false\n");
    trees.write("head/added.toml", "");
    trees.write("base/specs/007-core/spec.md",
                classified_spec_doc("depends_on: [001-a]\n", "Prose."));
  }

  // Policy paths are collected again on each call because a test may pass another Config or change
  // the files on disk between calls.
  DeltaChange classify(std::string_view path, const Config& with) {
    const DeltaSide base{base_root, base_index, supersession};
    const DeltaSide head{head_root, head_index, supersession};
    const PolicyPaths policy = collect_policy_paths(with, base_root, head_root);
    auto change = classify_changed_path(with, base, head, policy, relocated, path);
    // The streamed text is evaluated only when the expectation fails, so error() is not called on
    // a successful result.
    EXPECT_TRUE(change.has_value()) << path << ": " << format_command_error(change.error());
    return change ? std::move(*change) : DeltaChange{};
  }
  Names classes(std::string_view path) { return classes(path, config); }
  Names classes(std::string_view path, const Config& with) {
    Names out;
    for (ChangeClass value : classify(path, with).classes.list())
      out.emplace_back(change_class_name(value));
    return out;
  }
};

TEST_F(DeltaClassifier, OrdinaryPathsByPlaceAndOwner) {
  struct Case {
    std::string path;
    Names classes;
  };
  // The directory standards/spec is not inside itself, and standards/specx shares only leading
  // characters with it, so neither is constitutional. Files below standards/spec get two classes.
  // A new owner alone gives docs/guide.md authority without implementation, while src/moved.rs
  // gets both.
  for (const Case& c : std::initializer_list<Case>{
           {"src/lib.rs", {"implementation"}},
           {"src/moved.rs", {"authority", "implementation"}},
           {"notes.txt", {"unowned"}},
           {"README.md", {"bypassed"}},
           {"docs/guide.md", {"authority"}},
           {"standards/spec/rules.md", {"constitutional", "policy"}},
           {"standards/spec", {"unowned"}},
           {"standards/specx/a.md", {"policy"}},
           {".derived/x.json", {"derived"}},
           {"gone.txt", {"unowned"}},
       }) {
    EXPECT_EQ(classes(c.path), c.classes) << c.path;
  }
  // A change of owner shows up in the two owner lists, not as added or removed edges.
  DeltaChange moved = classify("src/moved.rs", config);
  ASSERT_TRUE(moved.authority);
  EXPECT_EQ(moved.authority->base_owners, (Names{"007-core"}));
  EXPECT_EQ(moved.authority->head_owners, (Names{"008-new"}));
  EXPECT_TRUE(moved.authority->edges_added.empty() && moved.authority->edges_removed.empty());
  // The path exists in neither tree, and the change kind is then Modified.
  EXPECT_EQ(classify("gone.txt", config).change, ChangeKind::Modified);
}

TEST_F(DeltaClassifier, TheConfigurationFile) {
  trees.write("head/brackwell.toml", "[coupling]\nrequire_ownership = true\n");
  EXPECT_EQ(classes("brackwell.toml"), (Names{"policy"}));
  // An unclosed table header is not valid TOML. The path stays policy, and unknown is added
  // because the head text cannot be read.
  trees.write("head/brackwell.toml", "[coupling\n");
  EXPECT_EQ(classes("brackwell.toml"), (Names{"policy", "unknown"}));
  // The byte 0xff cannot occur in UTF-8, so this text is unreadable for a different reason with
  // the same result.
  trees.write("head/brackwell.toml", "\xff = 1\n");
  EXPECT_EQ(classes("brackwell.toml"), (Names{"policy", "unknown"}));
  // With no base file the change is an addition, and a missing side does not count as unreadable,
  // so unknown is not added.
  fs::remove(base_root / "brackwell.toml");
  trees.write("head/brackwell.toml", "[coupling]\nrequire_ownership = true\n");
  EXPECT_EQ(classify("brackwell.toml", config).change, ChangeKind::Added);
  EXPECT_EQ(classes("brackwell.toml"), (Names{"policy"}));

  // Absent and empty texts both count as readable, while well-formed TOML with a key the
  // configuration does not know is unreadable.
  EXPECT_FALSE(config_text_unreadable(std::nullopt));
  EXPECT_FALSE(config_text_unreadable(""));
  EXPECT_TRUE(config_text_unreadable("[meta]\nunknown_key = 1\n"));
}

TEST_F(DeltaClassifier, SpecDocumentsGoThroughTheAnalysis) {
  const std::string path = "specs/007-core/spec.md";
  // Only the prose under Verification differs from base; the relations are equal, and the result
  // is unknown.
  trees.write("head/" + path, classified_spec_doc("depends_on: [001-a]\n", "Other prose."));
  EXPECT_EQ(classes(path), (Names{"unknown"}));
  // A bypass prefix takes precedence: the same edit is now bypassed and not unknown.
  Config bypassing = config;
  bypassing.coupling.bypass_prefixes = {"specs/"};
  EXPECT_EQ(classes(path, bypassing), (Names{"bypassed"}));

  // Only the new target is listed as an added edge: 001-a is on both sides, so 002-b remains. The
  // owners stay equal, which shows that an edge alone is enough for authority.
  trees.write("head/" + path, classified_spec_doc("depends_on: [001-a, 002-b]\n", "Prose."));
  DeltaChange relations = classify(path, config);
  EXPECT_EQ(relations.classes.list(), (std::vector<ChangeClass>{ChangeClass::Authority}));
  ASSERT_TRUE(relations.authority);
  EXPECT_EQ(relations.authority->base_owners, relations.authority->head_owners);
  EXPECT_EQ(Json(relations.authority->edges_added).dump(), R"({"depends_on":["002-b"]})");

  // The invalid byte makes the head document unreadable, so the class is unknown and no
  // verification result is attached.
  trees.write("head/" + path, "---\nid: 007-core\n---\n\xff\n");
  DeltaChange unreadable = classify(path, config);
  EXPECT_EQ(unreadable.classes.list(), (std::vector<ChangeClass>{ChangeClass::Unknown}));
  EXPECT_FALSE(unreadable.verification);

  // The helper already writes status: draft, so this extra line repeats the key.
  trees.write("head/" + path,
              classified_spec_doc("depends_on: [001-a]\nstatus: approved\n", "Prose."));
  EXPECT_EQ(classes(path), (Names{"unknown"}));  // a key given twice: the frontmatter fails
}

TEST(DeltaDirectoryTest, BelowTheSettingOnly) {
  struct Case {
    std::string setting, path;
    bool inside;
  };
  // A leading ./ and trailing slashes are ignored in the setting but not in the path, so
  // './standards/spec/a.md' is outside. Settings that reduce to nothing, such as './' and '/',
  // contain no path rather than the whole tree.
  for (const Case& c : std::initializer_list<Case>{
           {"standards/spec", "standards/spec/a.md", true},
           {"standards/spec//", "standards/spec/a.md", true},
           {"./standards/spec/", "standards/spec/a.md", true},
           {"standards/spec", "standards/spec", false},
           {"standards/spec", "standards/specx/a.md", false},
           {"standards/spec", "./standards/spec/a.md", false},
           {"", "a.md", false},
           {"./", "a.md", false},
           {"/", "/a.md", false},
       }) {
    EXPECT_EQ(directory_contains(c.setting, c.path), c.inside) << c.setting << " " << c.path;
  }
}

TEST(DeltaTreeEntry, ReadsOnlyWhatTheTreeHolds) {
  TempDir dir;
  dir.write("outside/secret.txt", "secret\n");
  dir.write("tree/a/file.txt", "bytes\n");
  dir.write("tree/plain", "x\n");
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/linked");
  // From tree/a this target resolves to tree/outside/secret.txt, which does not exist. The read
  // can succeed only by returning the link text itself.
  fs::create_symlink("../outside/secret.txt", dir.path() / "tree/a/link");
  const fs::path tree = dir.path() / "tree";
  struct Case {
    std::string path;
    std::optional<std::string> bytes;
  };
  // A final symlink yields its target text, but a symlink in the middle of a path is not followed,
  // so linked/secret.txt gives nothing. The same holds for a directory, a path below a plain file
  // and a path that climbs out with '..'.
  for (const Case& c : std::initializer_list<Case>{
           {"a/file.txt", "bytes\n"},
           {"a/link", "../outside/secret.txt"},
           {"a", std::nullopt},
           {"missing", std::nullopt},
           {"linked/secret.txt", std::nullopt},
           {"plain/below", std::nullopt},
           {"a/../../outside/secret.txt", std::nullopt},
       }) {
    auto read = read_tree_entry(tree, c.path);
    // Absence is a successful read holding nullopt, not an error; the assertion stops the test
    // before an error result is dereferenced.
    ASSERT_TRUE(read.has_value()) << c.path << ": " << format_command_error(read.error());
    EXPECT_EQ(*read, c.bytes) << c.path;
  }
}

}  // namespace
}  // namespace brackwell
