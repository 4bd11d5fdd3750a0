/*
 * Checks which specs own a repository path, and on what grounds. Small hand-built indexes of
 * resolved units, implementing paths and amendments go through find_owning_specs, which may also
 * take a supersession map, line ranges and the file's own lines. OwningPaths must give the same
 * sets when one object answers many paths in a row. The fixture tests at the end follow the same
 * claims through render_owner_relationships, which keeps the reason for each owner, and on to the
 * text and JSON forms.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/index/path_owners.h"
#include "core/spec/lines.h"
#include "core/workspace/path_ownership.h"

namespace brackwell {
namespace {

// Builds a unit whose reference and single location name the same path. No span means the whole
// file or folder, and `ownership` false makes a unit that mentions the path without owning it. The
// order of the fields matters: the reference is built from `file` before the last initializer
// moves the string away.
ResolvedUnit owning(std::string file, RelationKind relation = RelationKind::Establishes,
                    std::optional<LineSpan> span = std::nullopt, bool ownership = true) {
  return {.unit = UnitRef::of_file(file),
          .source_field = relation,
          .ownership = ownership,
          .locations = {{std::move(file), span}}};
}

// Sets just the id and the supersedes list, the two fields these tests vary; the rest of the
// record keeps its defaults.
SpecRecord superseding(std::string id, std::vector<SupersedeItem> items) {
  SpecRecord record;
  record.id = std::move(id);
  record.supersedes = std::move(items);
  return record;
}

// The bare form of an item, a spec id with no scope, which the tests below expect to pass
// ownership on in full.
SupersedeItem whole(std::string ref) {
  return {std::move(ref)};
}
// The form with a stated scope, needed to tell a partial supersession from a full one.
SupersedeItem scoped(std::string ref, SupersedeScope scope) {
  return {SupersedeScoped{.spec = std::move(ref), .scope = scope}};
}

TEST(PathOwnership, SpecDocumentIds) {
  struct Case {
    const char* specs_dir;
    const char* path;
    std::optional<std::string_view> id;
  };
  // The path must be the specs folder, exactly one segment, then `spec.md`. A trailing slash on
  // the folder changes nothing, but "specsx" must not pass as "specs" by sharing its first
  // letters. An empty segment, as in "specs//spec.md", gives an empty id, which is not the same as
  // no id.
  for (const Case& c : std::initializer_list<Case>{
           {"specs", "specs/049-x/spec.md", "049-x"},
           {"specs/", "specs/001-a/spec.md", "001-a"},
           {"specs", "specs//spec.md", ""},
           {"specs", "specs/049-x/notes/spec.md", std::nullopt},
           {"specs", "specs/049-x/spec.md.bak", std::nullopt},
           {"specs", "specsx/049-x/spec.md", std::nullopt},
           {"specs", "specs", std::nullopt},
       })
    EXPECT_EQ(spec_id_of_spec_md(c.specs_dir, c.path), c.id) << c.specs_dir << " " << c.path;
}

TEST(PathOwnership, SupersessionChainsAndPartialItems) {
  CodebaseIndex index;
  index.traceability.mappings = {{.spec_id = "A", .resolved_units = {owning("src/a.rs")}}};
  // Only A claims the file, and each later spec supersedes the one before, so ownership has to
  // travel A to B to C to D. D also names itself, a cycle the walk must survive without looping.
  const std::vector<SpecRecord> chain = {superseding("B", {whole("A")}),
                                         superseding("C", {whole("B")}),
                                         superseding("D", {whole("C"), whole("D")})};
  EXPECT_EQ(find_owning_specs("specs", "src/a.rs", {}, index, build_supersession_map(chain)),
            (std::set<std::string>{"A", "B", "C", "D"}));

  // Three items, one of each sort: a partial one, a full one, and one naming an id that has no
  // mapping in the index.
  const std::vector<SpecRecord> partial = {superseding("B", {scoped("A", SupersedeScope::Partial)}),
                                           superseding("E", {scoped("A", SupersedeScope::Full)}),
                                           superseding("F", {whole("0001")})};
  const SupersessionMap map = build_supersession_map(partial);
  // The map runs from the superseded spec to those that replace it. B is absent because its item
  // is partial; F is kept under "0001" exactly as written, although nothing in the index has that
  // id.
  EXPECT_EQ(map, (SupersessionMap{{"A", {"E"}}, {"0001", {"F"}}}));
  // E joins through A. F does not, since "0001" owns nothing here.
  EXPECT_EQ(find_owning_specs("specs", "src/a.rs", {}, index, map),
            (std::set<std::string>{"A", "E"}));
}

TEST(PathOwnership, LineRangesFilterSpannedOwners) {
  CodebaseIndex index;
  index.traceability.mappings = {
      // As the index build writes a claimed symbol: its location, and the
      // location's file as a spec-edge implementing path.
      {.spec_id = "A",
       .implementing_paths = {{"src/a.rs", PathSource::SpecEdge}},
       .resolved_units = {owning("src/a.rs", {}, LineSpan{10, 20})}},
      {.spec_id = "B",
       .implementing_paths = {{"src/", PathSource::ManifestMetadata}},
       .resolved_units = {owning("src/a.rs", {}, std::nullopt, false)}},
  };
  struct Case {
    std::vector<LineRange> ranges;
    std::set<std::string> owners;
  };
  // No ranges means no filter. Ends are inclusive: 21-30 misses a span of 10-20, while 20-20
  // touches its last line. One hit among several ranges is enough, as 15-16 shows beside 1-9. B
  // has no span and so stays in every row.
  for (const Case& c : std::initializer_list<Case>{
           {{}, {"A", "B"}},
           {{{21, 30}}, {"B"}},
           {{{20, 20}}, {"A", "B"}},
           {{{1, 9}, {15, 16}}, {"A", "B"}},
       })
    EXPECT_EQ(find_owning_specs("specs", "src/a.rs", c.ranges, index, {}), c.owners);
}

TEST(PathOwnership, WithTheFilesLinesASpanBeginsAtItsAttributesAndDocComments) {
  struct Case {
    const char* text;
    LineSpan span;
    uint64_t first;  // the topmost line that makes A an owner
  };
  for (const Case& c : std::initializer_list<Case>{
           {"use x;\n\n#[derive(Clone, Default)]\npub struct B {\n}\n", {4, 5}, 3},
           {"\n/// Doc.\n/// More.\n#[derive(\n    Clone,\n)]\n#[serde(deny_unknown_fields)]\n"
            "pub struct B;\n",
            {8, 8},
            2},
           {"x\n/**\n * Doc.\n */\n#[inline]\nfn f() {}\n", {6, 6}, 2},
           {"/** A row. */\nexport class Row {}\n", {2, 2}, 1},
           {"/**\n * A row.\n */\n@sealed\nexport class Row {}\n", {5, 5}, 1},
           {"x;\n@Component({\n  selector: \"row\",\n})\nexport class Row {}\n", {5, 5}, 2},
           // A blank line, a plain comment or an inner attribute ends the walk.
           {"/// Doc.\n\n#[inline]\nfn f() {}\n", {4, 4}, 3},
           {"// note\nfn f() {}\n", {2, 2}, 2},
           {"#![allow(x)]\nfn f() {}\n", {2, 2}, 2},
           {"#[test]\n", {1, 1}, 1},
       }) {
    CodebaseIndex index;
    index.traceability.mappings = {
        {.spec_id = "A", .resolved_units = {owning("src/a.rs", {}, c.span)}}};
    // `lines` holds views, so the string behind them is a named local that lives as long as they
    // do.
    const std::string text = c.text;
    const std::vector<std::string_view> lines = split_lines(text);
    const std::set<std::string> a = {"A"}, none;
    auto owners = [&](uint64_t line, std::span<const std::string_view> given) {
      // A range of one line asks about that line alone, which lets the checks find the exact edge
      // of the widened span.
      return find_owning_specs("specs", "src/a.rs", {{line, line}}, index, {}, given);
    };
    EXPECT_EQ(owners(c.first, lines), a) << c.text;
    // Lines count from 1, so a span that already begins at the top has no line above it to test.
    if (c.first > 1) {
      EXPECT_EQ(owners(c.first - 1, lines), none) << c.text;
    }
    // Without the lines, and for another file's, the span is the symbol's own.
    if (c.first < c.span.start_line) {
      EXPECT_EQ(owners(c.first, {}), none) << c.text;
      // This path lies below the claimed one, as a file does below a folder. The lines handed over
      // are then its own, and must not widen a span that is located in src/a.rs.
      EXPECT_EQ(find_owning_specs("specs", "src/a.rs/b.rs", {{c.first, c.first}}, index, {}, lines),
                none)
          << c.text;
    }
  }
}

TEST(PathOwnership, ImplementingPathsBesideTheSpanOwnEveryLine) {
  struct Case {
    ImplementingPath implementing;
    bool owns_every_line;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"src/a.rs", PathSource::SpecEdge}, false},
           {{"src/a.rs", PathSource::CommentHeader}, true},
           {{"src/a.rs", PathSource::Multiple}, true},
           {{"src", PathSource::ManifestMetadata}, true},
       }) {
    CodebaseIndex index;
    index.traceability.mappings = {{.spec_id = "A",
                                    .implementing_paths = {c.implementing},
                                    .resolved_units = {owning("src/a.rs", {}, LineSpan{5, 7})}}};
    const std::string_view source = path_source_words().name(c.implementing.source);
    const std::set<std::string> a = {"A"};
    EXPECT_EQ(find_owning_specs("specs", "src/a.rs", {{1, 1}, {9, 9}}, index, {}),
              c.owns_every_line ? a : std::set<std::string>{})
        << source;
    // Inside the span, and next with no ranges at all, A owns the file whatever the source of its
    // path.
    EXPECT_EQ(find_owning_specs("specs", "src/a.rs", {{6, 6}}, index, {}), a) << source;
    EXPECT_EQ(find_owning_specs("specs", "src/a.rs", {}, index, {}), a) << source;
  }
}

TEST(PathOwnership, AmendmentsJoinOnlyAnOwnedSpecDocument) {
  CodebaseIndex index;
  index.traceability.mappings = {
      {.spec_id = "001-x", .amendment_record = "009-r"},
      {.spec_id = "002-y", .amends = {"001-x"}},
  };
  // 001-x has no claim on its document yet. Its amender and its amendment record do not make an
  // owner where there is none.
  EXPECT_TRUE(find_owning_specs("specs", "specs/001-x/spec.md", {}, index, {}).empty());
  // A unit on the spec's folder makes 001-x own spec.md, and that brings in 002-y, which amends
  // it, and 009-r, its amendment record. 009-r needs no mapping of its own to be named.
  index.traceability.mappings[0].resolved_units = {owning("specs/001-x")};
  EXPECT_EQ(find_owning_specs("specs", "specs/001-x/spec.md", {}, index, {}),
            (std::set<std::string>{"001-x", "002-y", "009-r"}));
}

// The owners of many paths, looked up by the path and its folders, are
// the owners a pass over every claim finds, for claims of every shape.
TEST(PathOwnership, LookupByPathAndFoldersFindsWhatAPassOverEveryClaimFinds) {
  CodebaseIndex index;
  auto header = [](std::string path, PathSource source) {
    return ImplementingPath{.path = std::move(path), .source = source};
  };
  // One spec per shape of claim, so a wrong answer names the shape that was mishandled: folders
  // with and without a trailing slash, the empty path, a lone slash, a spanned unit, a unit that
  // does not own, both kinds of implementing path, and amendments.
  index.traceability.mappings = {
      {.spec_id = "file", .resolved_units = {owning("src/a.rs")}},
      {.spec_id = "folder", .resolved_units = {owning("src")}},
      {.spec_id = "slash", .resolved_units = {owning("src/deep/")}},
      {.spec_id = "empty", .resolved_units = {owning("")}},
      {.spec_id = "root", .resolved_units = {owning("/")}},
      {.spec_id = "spanned",
       .resolved_units = {owning("src/b.rs", RelationKind::Establishes, LineSpan{3, 9})}},
      {.spec_id = "not-owning",
       .resolved_units = {owning("src/a.rs", RelationKind::Establishes, std::nullopt, false)}},
      {.spec_id = "header", .implementing_paths = {header("lib/x.rs", PathSource::CommentHeader)}},
      {.spec_id = "edge", .implementing_paths = {header("lib/y.rs", PathSource::SpecEdge)}},
      {.spec_id = "doc", .resolved_units = {owning("specs/001-x")}},
      {.spec_id = "amender", .amends = {"001-x"}},
      {.spec_id = "001-x", .amendment_record = "009-r"},
  };
  // Puts inherited ownership into the comparison too: wherever "folder" is an owner, "next" must
  // appear with it.
  const SupersessionMap supersession =
      build_supersession_map({superseding("next", {whole("folder")})});
  // Asked in turn, sorted and backwards: what one folder gave is kept for
  // the next path of the same folder, and for no other.
  std::vector<std::string> paths = {"src/a.rs",
                                    "src",
                                    "src/",
                                    "srcx/a.rs",
                                    "src/deep/z.rs",
                                    "src/deep/",
                                    "src/deep",
                                    "src/deep/w.rs",
                                    "/abs/x",
                                    "src/b.rs",
                                    "src/c.rs",
                                    "lib/x.rs",
                                    "lib/y.rs",
                                    "lib",
                                    "specs/001-x/notes.md",
                                    "specs/001-x/spec.md",
                                    "specs/002-y/spec.md",
                                    "",
                                    "a//b",
                                    "a//b/c.rs",
                                    "x.rs"};
  // One object serves all three rounds, so whatever it keeps from one lookup is still there for
  // the next. A fresh one per path would never test that.
  OwningPaths owning_paths(index);
  // Round 0 uses the list as written, round 1 sorts it and round 2 reverses the sorted list, so
  // the steps build on each other.
  for (int order = 0; order < 3; ++order) {
    if (order == 1) std::sort(paths.begin(), paths.end());
    if (order == 2) std::reverse(paths.begin(), paths.end());
    for (const std::string& path : paths)
      EXPECT_EQ(owning_paths.find("specs", path, supersession),
                find_owning_specs("specs", path, {}, index, supersession))
          << "'" << path << "' in order " << order;
  }
}

// Holds the three inputs of render_owner_relationships, empty at the start of each test. owners()
// reads them at the time of the call, so a test fills them first and may ask about several paths
// afterwards. The config keeps its defaults throughout.
class OwnerClaims : public ::testing::Test {
 protected:
  Config config;
  RegistryDocument registry;
  CodebaseIndex index;
  PathOwners owners(const std::string& path) const {
    return render_owner_relationships(config, registry, index, path);
  }
};

TEST_F(OwnerClaims, UnitHeaderAndFloorClaims) {
  // The co-authority unit is listed twice and must yield one claim. The reference has ownership
  // off and yields none, and neither does the spec-edge path beside the header.
  index.traceability.mappings = {
      {.spec_id = "001-a",
       .implementing_paths = {{"src/a.rs", PathSource::CommentHeader},
                              {"src/a.rs", PathSource::SpecEdge}},
       .resolved_units = {owning("src/"), owning("src/a.rs", RelationKind::CoAuthority),
                          owning("src/a.rs", RelationKind::CoAuthority),
                          owning("src/a.rs", RelationKind::Extends),
                          owning("src/a.rs", RelationKind::References, {}, false)}},
      {.spec_id = "02-b", .resolved_units = {owning("src")}},
  };
  // "." covers the whole repository and "src/" its folder, but "sr" only shares letters with
  // "src/a.rs" and must not give a floor claim.
  index.packages = {{.name = "root", .path = ".", .spec_ref = "02-b"},
                    {.name = "x", .path = "src/", .spec_ref = "001-a"},
                    {.name = "y", .path = "sr", .spec_ref = "001-a"}};
  // Claims are grouped by spec id, and within 001-a the units come first, then the floor, then the
  // header. The detail repeats each path as it was claimed, so "src/" and "src" stay distinct.
  EXPECT_EQ(owners("src/a.rs").owners,
            (std::vector<OwnerClaim>{
                {"001-a", OwnerKind::Unit, "src/ (establishes)"},
                {"001-a", OwnerKind::Unit, "src/a.rs (co_authority)"},
                {"001-a", OwnerKind::Unit, "src/a.rs (extends)"},
                {"001-a", OwnerKind::Floor, "src/ (package manifest)"},
                {"001-a", OwnerKind::Header, "src/a.rs (// Spec: header)"},
                {"02-b", OwnerKind::Unit, "src (establishes)"},
                {"02-b", OwnerKind::Floor, ". (package manifest)"},
            }));
  // Element 0 is the path itself, so the seven claims sit at 1 to 7. "02-b" gets one more space
  // than "001-a" to keep the kinds in one column.
  EXPECT_EQ(render_path_owners(owners("src/a.rs"))[1], "  001-a  unit       src/ (establishes)");
  EXPECT_EQ(render_path_owners(owners("src/a.rs"))[7], "  02-b   floor      . (package manifest)");
}

TEST_F(OwnerClaims, InheritedClaimsNameWhatGivesThem) {
  // Only 001-a owns the file, yet the inherited claim below lists all three ids: the reason shows
  // the whole supersedes list, not just the entry that brought ownership.
  registry.specs = {superseding("003-c", {whole("001-a"), whole("002-b"), whole("099")})};
  index.traceability.mappings = {
      {.spec_id = "001-a",
       .amendment_record = "005-rec",
       .resolved_units = {owning("src/a.rs"), owning("specs/001-a")}},
      {.spec_id = "003-c"},
      {.spec_id = "004-d", .amends = {"001-a"}},
  };
  EXPECT_EQ(
      owners("src/a.rs").owners,
      (std::vector<OwnerClaim>{{"001-a", OwnerKind::Unit, "src/a.rs (establishes)"},
                               {"003-c", OwnerKind::Inherited, "supersedes 001-a, 002-b, 099"}}));
  // The unit on specs/001-a covers this document, so amendments count here, though they added
  // nothing for src/a.rs. Ordering by id puts 004-d and 005-rec last.
  const PathOwners document = owners("specs/001-a/spec.md");
  ASSERT_EQ(document.owners.size(), 4u);
  EXPECT_EQ(document.owners[2], (OwnerClaim{"004-d", OwnerKind::Inherited, "amends 001-a"}));
  EXPECT_EQ(document.owners[3],
            (OwnerClaim{"005-rec", OwnerKind::Inherited, "amendment record of 001-a"}));
}

TEST_F(OwnerClaims, NoOwnerAndTheJsonForm) {
  const PathOwners none = owners("nowhere.rs");
  EXPECT_TRUE(none.owners.empty());
  // An unowned path still prints its heading and one line saying so, never an empty list.
  EXPECT_EQ(render_path_owners(none),
            (std::vector<std::string>{"nowhere.rs", "  (no spec owns this path)"}));
  // The JSON keys come out in alphabetical order, not in the order in which the struct holds its
  // fields.
  EXPECT_EQ(serialize_path_owners({"p", {{"001-a", OwnerKind::Inherited, "inherited"}}}).dump(),
            R"({"owners":[{"claim":"inherited","kind":"inherited","specId":"001-a"}],"path":"p"})");
}

TEST(OwnerLines, SpecIdsPadByCharacters) {
  const PathOwners owners{"p",
                          {{"001-é", OwnerKind::Header, "h"}, {"0001-ab", OwnerKind::Unit, "u"}}};
  // "001-é" is five characters but six bytes. Padded by characters to the seven of "0001-ab" it
  // gets two spaces plus the gap of two, four in all; counting bytes would give three and shift
  // the column. The owners are also printed in the order given, not sorted again.
  EXPECT_EQ(render_path_owners(owners),
            (std::vector<std::string>{"p", "  001-é    header     h", "  0001-ab  unit       u"}));
}

}  // namespace
}  // namespace brackwell
