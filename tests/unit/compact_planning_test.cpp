/*
 * Checks the planning half of corpus compaction: first the path and id helpers, then whole runs
 * that turn a YAML plan and a small corpus into either a result or a refusal. The whole-run tests
 * share a fixture that holds a three-spec corpus, parses the plan text and hands the parsed plan
 * to compact_corpus. No test here applies a result, so several plans can run in a row over the
 * same corpus, with files added or deleted in between to set up the next case. The result is
 * judged by its id map, its list of writes with old and new paths, and its removed directories.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/compact/compact.h"
#include "core/compact/planning.h"
#include "core/compact/scanned_files.h"
#include "core/compact/spec_directories.h"
#include "core/support/error_value.h"
#include "tests/support/corpus_fixture.h"

namespace brackwell {
namespace {

using testing::CorpusFixture;
namespace fs = std::filesystem;

TEST(CompactHelpers, SpecDirectoriesAndOrdinals) {
  struct Case {
    const char* specs_dir;
    const char* path;
    const char* dir;  // "" for none
  };
  // A spec directory is the first component below the specs directory, and it must start with
  // three digits. `0491` counts, since no hyphen is asked for after the digits, while `49-x` has
  // too few, and `specsx/049-a` shows that the prefix must end at a component boundary. An empty
  // specs directory stands for the corpus root, so `049-x/spec.md` then gives `049-x`.
  for (const Case& c : std::initializer_list<Case>{
           {"specs", "specs/049-compile/spec.md", "049-compile"},
           {"specs/", "specs/049-compile/a/b.md", "049-compile"},
           {"specs//", "specs/049-x", "049-x"},
           {"specs", "specsx/049-a/spec.md", ""},
           {"specs", "specs/0491/spec.md", "0491"},
           {"specs", "specs/49-x/spec.md", ""},
           {"specs", "specs/abc-x/spec.md", ""},
           {"specs", "docs/049-x/spec.md", ""},
           {"", "049-x/spec.md", "049-x"},
       }) {
    auto dir = spec_directory_of(c.specs_dir, c.path);
    // value_or folds "no spec directory" into the empty string the table uses for it. The streamed
    // inputs tell which row failed.
    EXPECT_EQ(dir.value_or(""), std::string_view(c.dir)) << c.specs_dir << " " << c.path;
  }
  // The normal form has no `.` component, no doubled slash and no trailing slash. A bare `.`
  // becomes the empty string, and joining onto that adds no leading slash, which would make the
  // path absolute.
  EXPECT_EQ(normalize_specs_dir("./docs//specs/./"), "docs/specs");
  EXPECT_EQ(normalize_specs_dir("."), "");
  EXPECT_EQ(join_specs_path("", "001-a"), "001-a");

  EXPECT_TRUE(check_unique_ordinals({}).has_value());
  EXPECT_TRUE(check_unique_ordinals({"001-a", "002-a"}).has_value());
  // Two ordinals are shared here, 003 by three specs and 007 by two. The message names the first
  // with all its carriers and says nothing of 007, so several clashes are reported one at a time.
  auto twice = check_unique_ordinals({"003-x", "003-y", "003-z", "007-p", "007-q"});
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message(),
            "compact: ordinal 003 is carried by more than one spec: 003-x, 003-y, 003-z");
}

// A known extension decides by name alone: `docs/guide.md` and `src/app.tsx` are accepted though
// the test never creates them. A name without a usable extension, such as `Makefile`, `.gitignore`
// or `name.`, is decided by what is on disk, which is why those are written here.
TEST(CompactHelpers, ScannedFilesByExtensionOrContent) {
  testing::TempDir root;
  root.write("Makefile", "all:\n");
  root.write("LICENSE", "text\n");
  root.write(".gitignore", "build\n");
  // The explicit length keeps the NUL byte; without it the string would end after `a` and look
  // like plain text.
  root.write("blob", std::string("a\0b", 3));
  // A lone 0xE9 byte is not valid UTF-8, so the content check must turn this one down.
  root.write("latin", "caf\xe9\n");
  root.write("name.", "dot\n");
  // The target is itself accepted, so the refusal of `linked` below can come only from its being a
  // link.
  ASSERT_EQ(::symlink("Makefile", (root.path() / "linked").c_str()), 0);
  for (const char* yes :
       {"docs/guide.md", "src/app.tsx", "Makefile.toml", "ci/build.sh", "Cargo.toml", "Makefile",
        "LICENSE", ".gitignore", "name.", "a/.eslintrc.json"})
    EXPECT_TRUE(select_scanned_file(root.path(), yes)) << yes;
  // Extensions are case-sensitive: `Guide.MD` fails where `guide.md` passes. Lock files are
  // refused by name, at the root or deeper, even when the extension is otherwise accepted:
  // `package-lock.json` fails while `.eslintrc.json` passes.
  for (const char* no : {"docs/Guide.MD", "web/page.html", "assets/logo.png", "lib/x.c",
                         "archive.tar.gz", "Cargo.lock", "tools/a/Cargo.lock",
                         "web/package-lock.json", "blob", "latin", "missing", "linked"})
    EXPECT_FALSE(select_scanned_file(root.path(), no)) << no;
}

// A directory is listed when its name starts with three digits and it holds a `spec.md` file.
// `README` and `12-x` fail on the name, `050-nofile` and `051-dir` on the file.
TEST(CompactHelpers, SpecDirectoriesNeedASpecFileAndAnOrdinal) {
  testing::TempDir root;
  for (const char* dir : {"049-compile", "README", "12-x", "0491", "050-nofile"})
    fs::create_directories(root.path() / "specs" / dir);
  for (const char* dir : {"049-compile", "README", "12-x", "0491"})
    root.write(std::string("specs/") + dir + "/spec.md", "x");
  // A directory called `spec.md` must not satisfy the check, so testing that the path exists would
  // not be enough.
  fs::create_directories(root.path() / "specs/051-dir/spec.md");
  EXPECT_EQ(list_spec_directories(root.path() / "specs"),
            (std::vector<std::string>{"049-compile", "0491"}));
  // A specs directory that does not exist gives an empty list instead of an error.
  EXPECT_TRUE(list_spec_directories(root.path() / "nothing").empty());
}

// Ordinals have three digits, so contiguous numbering can serve 1000 specs, 000 to 999.
TEST(CompactHelpers, ContiguousOrdinalsStopAtAThousand) {
  std::vector<std::string> ids;
  // Numbers 0 and 1000 both format to ordinal 000 but stay distinct through their suffixes,
  // `000-s0` and `000-s1000`. build_id_map accepts the shared ordinal; check_unique_ordinals is
  // what refuses one.
  for (int i = 0; i < 1001; ++i) ids.push_back(fmt::format("{:03}-s{}", i % 1000, i));
  std::sort(ids.begin(), ids.end());
  auto map = build_id_map(ids, {}, Renumber::Contiguous);
  ASSERT_FALSE(map.has_value());
  EXPECT_NE(map.error().message().find("1001 specs survive"), std::string::npos);
  // Removing one id leaves 1000 survivors, which just fit: the limit counts survivors, not the ids
  // handed in.
  EXPECT_TRUE(build_id_map(ids, {{ids[0], ids[1]}}, Renumber::Contiguous).has_value());
  // Without renumbering no new ordinals are given out, so the count does not matter.
  EXPECT_TRUE(build_id_map(ids, {}, Renumber::None).has_value());
}

// GoogleTest builds a fresh object for each test, so files that one test adds to the corpus cannot
// leak into another.
class Compaction : public ::testing::Test {
 protected:
  void SetUp() override {
    // The citation in the body gives each run a reference to follow: once 002-b is removed in
    // favour of 003-c, it must be rewritten to the successor's ordinal.
    corpus.minimal("001-a", "status_note: x\n", "# 001: A\n\nSee spec 002.\n");
    corpus.minimal("002-b");
    corpus.minimal("003-c");
  }
  // Parses and compacts in one step. A plan that does not parse is recorded as a test failure and
  // its error returned, so an empty plan is never dereferenced. EXPECT is used because the ASSERT
  // macros need a function returning void.
  Result<CompactionResult> run(const std::string& plan_text) {
    auto plan = parse_compact_plan(plan_text);
    EXPECT_TRUE(plan.has_value()) << plan_text;
    if (!plan) return fail(plan.error());
    return compact_corpus(corpus.config, corpus.repo.path(), *plan);
  }
  // For plans that must be refused. An accepted plan fails the expectation and yields an empty
  // string, so the caller's comparison fails as well, without touching an error that is not there.
  std::string refusal(const std::string& plan_text) {
    auto result = run(plan_text);
    EXPECT_FALSE(result.has_value()) << plan_text;
    return result ? "" : result.error().message();
  }
  CorpusFixture corpus;
};

// No `renumber` key is given, so the numbering is contiguous. The text ends in a newline because
// some tests append `renumber: none` as a further line.
const char* const kRemoveB = "remove: [{spec: 002-b, answered_by: 003-c}]\n";

TEST_F(Compaction, IdMapUnderEitherRenumbering) {
  auto contiguous = run(kRemoveB);
  ASSERT_TRUE(contiguous.has_value()) << contiguous.error().message();
  // The flag marks a removed spec. Its row holds the successor's new id, 001-c, and not the old
  // 003-c, so a reader needs a single lookup to get from an old id to the present one.
  EXPECT_EQ(contiguous->map,
            (std::vector<CorpusMapRow>{
                {"001-a", "000-a", false}, {"002-b", "001-c", true}, {"003-c", "001-c", false}}));
  EXPECT_EQ(contiguous->map_text,
            "# Corpus map\n\nGenerated by `brackwell compact`. Every id this corpus has carried, "
            "with the\nid that answers for it now.\n\n| Was | Is |\n|---|---|\n"
            "| `001-a` | `000-a` |\n| `002-b` | `001-c` (removed) |\n| `003-c` | `001-c` |\n");
  EXPECT_EQ(contiguous->removed_directories, std::vector<std::string>{"specs/002-b"});
  // Both survivors are written at new paths. 002-b has no entry, since its directory is removed
  // and not rewritten.
  std::vector<std::pair<std::string, std::string>> moves;
  for (const RewrittenFile& file : contiguous->writes)
    moves.push_back({file.previous_path, file.path});
  EXPECT_EQ(moves, (std::vector<std::pair<std::string, std::string>>{
                       {"specs/001-a/spec.md", "specs/000-a/spec.md"},
                       {"specs/003-c/spec.md", "specs/001-c/spec.md"}}));
  // The counts by form and the counts by record are two tallies of the same run, so their totals
  // must agree.
  size_t total = 0;
  for (const auto& [form, count] : contiguous->form_counts) total += count;
  EXPECT_EQ(contiguous->form_counts.size(), 7u);
  EXPECT_EQ(total, sum_record_counts(*contiguous));

  // 003-c keeps its id here, so its own file has nothing to change and drops out of the writes.
  auto none = run(std::string(kRemoveB) + "renumber: none\n");
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->map,
            (std::vector<CorpusMapRow>{
                {"001-a", "001-a", false}, {"002-b", "003-c", true}, {"003-c", "003-c", false}}));
  // Only the citation of 002 in 001-a changes.
  ASSERT_EQ(none->writes.size(), 1u);
  EXPECT_EQ(none->writes[0].path, "specs/001-a/spec.md");
  EXPECT_NE(none->writes[0].content.find("See spec 003."), std::string::npos);
}

// The ids already run from 000 and the empty plan removes nothing, so contiguous numbering maps
// each id to itself. The run then has nothing to write, but the map still lists the unchanged ids.
TEST_F(Compaction, NumberedCorpusKeepsItsIds) {
  CorpusFixture numbered;
  numbered.minimal("000-x");
  numbered.minimal("001-y");
  auto plan = parse_compact_plan("");
  auto result = compact_corpus(numbered.config, numbered.repo.path(), *plan);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->writes.empty());
  EXPECT_TRUE(result->by_file.empty());
  EXPECT_EQ(result->map[1], (CorpusMapRow{"001-y", "001-y", false}));
}

// The whole message is compared, so these cases also pin which check speaks first when a plan
// breaks more than one rule. In the pair of 002-b entries after the table, the self-answer would
// be refused on its own, yet the duplicate is what gets reported.
TEST_F(Compaction, PlanChecksRefuseInOrder) {
  // The retired file and directory must exist, or cases about sections, forms and units could end
  // at the message for a path the tree does not have.
  corpus.repo.write("docs/old.md", "old\n");
  fs::create_directories(corpus.repo.path() / "docs/olddir");
  // Wraps one entry in a block list. The body may be a bare `path: x` or a flow mapping in braces,
  // since both are valid after the dash.
  auto retire = [](const std::string& body) { return "retire:\n  - " + body + "\n"; };
  struct Case {
    std::string plan;
    std::string message;
  };
  // Plans name specs by full id: the ordinal `002` alone is not found, although 002-b exists. The
  // blank path and blank `to` are quoted because YAML would otherwise drop the spaces and yield
  // null.
  const std::vector<Case> cases = {
      {"remove: [{spec: '002', answered_by: 003-c}]",
       "compact: the plan removes `002`, which the corpus does not have"},
      {"remove: [{spec: 002-b, answered_by: 009-z}]",
       "compact: `002-b` is answered by `009-z`, which the corpus does not have"},
      {"remove: [{spec: 001-a, answered_by: 002-b}, {spec: 002-b, answered_by: 003-c}]",
       "compact: `001-a` is answered by `002-b`, which the same plan removes"},
      {"remove: [{spec: 002-b, answered_by: 002-b}]",
       "compact: `002-b` is answered by `002-b`, which the same plan removes"},
      {retire("path: '   '"),
       "compact: a `retire` entry has an empty `path`; every line in the tree contains it"},
      {retire("path: /docs/x"),
       "compact: the plan retires `/docs/x`, which is an absolute path (spec 144); write it as the "
       "corpus spells it: a relative path of plain segments"},
      {retire("path: a/../b"),
       "compact: the plan retires `a/../b`, which has a '..' segment (spec 144); write it as the "
       "corpus spells it: a relative path of plain segments"},
      {retire("path: 'a\\b'"),
       "compact: the plan retires `a\\b`, which contains a '\\', which is a separator on Windows "
       "(spec 144); write it as the corpus spells it: a relative path of plain segments"},
      {retire("path: 'C:/x'"),
       "compact: the plan retires `C:/x`, which contains a ':', a drive, drive-relative or stream "
       "form on Windows (spec 144); write it as the corpus spells it: a relative path of plain "
       "segments"},
      {retire("path: ."),
       "compact: the plan retires `.`; write it as the corpus spells it, with no `.` or `..` "
       "component and no leading slash"},
      {retire("path: a/./b"),
       "compact: the plan retires `a/./b`; write it as the corpus spells it, with no `.` or `..` "
       "component and no leading slash"},
      {retire("path: docs/."),
       "compact: the plan retires `docs/.`; write it as the corpus spells it, with no `.` or `..` "
       "component and no leading slash"},
      {retire("path: ./docs/x"),
       "compact: the plan retires `./docs/x`; write the path as the corpus spells it, without the "
       "`./` prefix"},
      {retire("{path: docs/old.md, historical_sections: [' ']}"),
       "compact: `docs/old.md` lists an empty `historical_sections` entry; it matches every "
       "heading, so every occurrence in every file would be spared"},
      {retire("{path: docs/old.md, historical_files: ['']}"),
       "compact: `docs/old.md` lists an empty `historical_files` entry"},
      {retire("{path: docs/old.md, historical_files: [./CHANGELOG.md]}"),
       "compact: `docs/old.md` lists `./CHANGELOG.md` as historical; a corpus-relative path is "
       "compared literally, so this one would exclude nothing and say nothing"},
      {retire("{path: docs/olddir, kind: directory}"),
       "compact: `docs/olddir` is `kind: directory` and does not end with `/`; without the slash "
       "it is a word, and every sentence containing it is an occurrence"},
      {retire("path: docs/missing.md"),
       "compact: the plan retires `docs/missing.md`, which the tree does not have"},
      {retire("{path: docs/old.md, forms: {glob: new}}"),
       "compact: `docs/old.md` replaces the glob form with `new`, which is not a directory "
       "prefix. A glob rule substitutes the path PREFIX and leaves the wildcard, so `rules/*.md` "
       "with `new` would read `new*.md`. End it with `/`, or use `~` to remove the pattern."},
      {retire("{path: docs/old.md, forms: {glob: ''}}"),
       "compact: `docs/old.md` replaces the glob form with ``, which is not a directory prefix. A "
       "glob rule substitutes the path PREFIX and leaves the wildcard, so `rules/*.md` with `` "
       "would read `*.md`. End it with `/`, or use `~` to remove the pattern."},
      {retire("{path: docs/old.md, forms: {Glob: x/}}"),
       "compact: `docs/old.md` declares the form `Glob`, which has no rule; the forms are "
       "citation, glob, path"},
      {retire("{path: docs/old.md, forms: {path: ~}}"),
       "compact: `docs/old.md` gives the form `path` no replacement; only `glob` may be removed "
       "outright"},
      {retire("{path: docs/old.md, units: [{spec: 001-a, edge: e, action: retarget, to: '  '}]}"),
       "compact: `docs/old.md` retargets `001-a`'s e unit with no `to`"},
      {retire("{path: docs/old.md, units: [{spec: '001', edge: e, action: withdraw}]}"),
       "compact: `docs/old.md` names a unit on `001`, which the corpus does not have"},
      {retire("{path: docs/old.md, units: [{spec: 001-a, edge: e, action: withdraw, to: ''}]}"),
       "compact: `docs/old.md` withdraws `001-a`'s e unit and also names a `to`; a withdrawal has "
       "no target. Drop the `to`, or make it a retarget."},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.plan + "\n"), c.message) << c.plan;
  // A spec removed twice with two successors is refused, not decided by the last entry.
  EXPECT_EQ(refusal("remove: [{spec: 002-b, answered_by: 002-b}, {spec: 002-b, answered_by: "
                    "003-c}]\n"),
            "compact: the plan removes `002-b` twice, answered by `002-b` and by `003-c`; keep "
            "one entry");
  // Near misses that must pass: one removal stated twice with the same successor, a directory with
  // its closing slash whose glob form is removed by `~`, and a directory path without `kind:
  // directory`, to which the slash rule does not apply.
  for (const char* passes :
       {"remove: [{spec: 002-b, answered_by: 003-c}, {spec: 002-b, answered_by: 003-c}]",
        "retire: [{path: docs/olddir/, kind: directory, forms: {glob: ~, path: x}}]",
        "retire: [{path: docs/olddir}]"})
    EXPECT_TRUE(run(std::string(passes) + "\n").has_value()) << passes;
}

TEST_F(Compaction, ApprovedSpecsNeedAnAcknowledgement) {
  // The check depends on the status of the spec whose unit is changed, so an approved one is added
  // to the corpus.
  corpus.spec("004-d", "id: 004-d\ntitle: T\nstatus: approved\ncreated: 2024-01-01\nsummary: S\n");
  corpus.repo.write("docs/old.md", "old\n");
  // The text stops inside the innermost mapping, so each use below can add keys to the unit before
  // closing the brackets.
  const std::string unit =
      "retire: [{path: docs/old.md, units: [{spec: 004-d, edge: e, action: withdraw";
  EXPECT_EQ(refusal(unit + "}]}]\n"),
            "compact: `docs/old.md` changes the frontmatter of `004-d`, which is approved. "
            "Withdrawing or retargeting a unit on an approved spec is a human's decision: add "
            "`acknowledge_approved: true` to that entry, or remove it.");
  EXPECT_TRUE(run(unit + ", acknowledge_approved: true}]}]\n").has_value());
  // The acknowledgement lifts only the approval check; a withdrawal that also names a `to` is
  // still refused.
  EXPECT_EQ(refusal("retire: [{path: docs/old.md, units: [{spec: 004-d, edge: e, action: withdraw, "
                    "to: x, acknowledge_approved: true}]}]\n"),
            "compact: `docs/old.md` withdraws `004-d`'s e unit and also names a `to`; a withdrawal "
            "has no target. Drop the `to`, or make it a retarget.");
}

// Both plans name `x` and `y`, which neither corpus has, so a plan check that ran first would
// complain about them. The expected messages speak of the corpus instead, which proves the order.
TEST_F(Compaction, CorpusChecksComeFirst) {
  corpus.spec("001-b", "id: 001-b\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n");
  EXPECT_EQ(refusal("remove: [{spec: x, answered_by: y}]\n"),
            "compact: ordinal 001 is carried by more than one spec: 001-a, 001-b");
  // A separate corpus, since the first now has a duplicate ordinal that could hide the validation
  // message.
  CorpusFixture broken;
  broken.spec("001-a", "id: 001-a\ntitle: T\nstatus: nonsense\ncreated: 2024-01-01\nsummary: S\n");
  auto plan = parse_compact_plan("remove: [{spec: x, answered_by: y}]\n");
  auto result = compact_corpus(broken.config, broken.repo.path(), *plan);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "compact: the corpus does not validate, so it cannot be rewritten (run `brackwell "
            "compile` for the violations)");
}

// Renumbering writes a spec's files under a new directory, so an entry the rewrite cannot handle
// would be left behind in the old one. Each case adds one such entry and expects it to be named in
// the refusal.
TEST_F(Compaction, RenumberedDirectoriesCarryEveryFile) {
  const std::string carry =
      "compact: `001-a` is renumbered to `000-a`, and `specs/001-a/{}` is {} this rewrite "
      "cannot carry, so the spec would be split across two directories. Move or remove it first.";
  const fs::path dir = corpus.repo.path() / "specs/001-a";
  struct Case {
    const char* name;  // below specs/001-a
    const char* what;
    // Creation is deferred to the loop, so that only one obstacle exists during each run.
    std::function<void()> make;
  };
  // The inner lambda copies its captures, since the parameters are gone once the outer call
  // returns. A target is relative to the link's own directory: `../spec.md` in notes/ is the spec
  // itself. These links therefore stay inside the repository, and the refusal is about carrying
  // them, not about leading out.
  auto link = [&](const char* target, const char* name) {
    return [=] {
      fs::create_directories((dir / name).parent_path());
      ASSERT_EQ(::symlink(target, (dir / name).c_str()), 0);
    };
  };
  // `this` is captured because `corpus` is a member, and the text by value because the closure
  // outlives the parameter.
  auto file = [&](const char* name, std::string text) {
    return [=, this] { corpus.repo.write(std::string("specs/001-a/") + name, text); };
  };
  // Directly in the directory or at any depth below it, the same.
  for (const Case& c : std::vector<Case>{
           {"logo.png", "a file", file("logo.png", "png")},
           {"notes.md", "a file", file("notes.md", "caf\xe9\n")},
           {"alias.md", "a file", link("spec.md", "alias.md")},
           {"img/logo.png", "a file", file("img/logo.png", "png")},
           {"notes/a/b/old.md", "a file", file("notes/a/b/old.md", "caf\xe9\n")},
           {"notes/alias.md", "a file", link("../spec.md", "notes/alias.md")},
           {"notes/up", "a file", link("..", "notes/up")},
           {"notes/empty", "an empty directory",
            [&] { fs::create_directories(dir / "notes/empty"); }},
       }) {
    c.make();
    // fmt::runtime is needed because the template is a run-time string, which the library cannot
    // check while compiling.
    EXPECT_EQ(refusal(kRemoveB), fmt::format(fmt::runtime(carry), c.name, c.what)) << c.name;
    // Deletes the first component of the name, so `notes/a/b/old.md` takes the whole `notes` tree
    // with it and the next case starts without leftovers. For `alias.md`, remove_all deletes the
    // link and leaves spec.md in place.
    fs::remove_all(dir / fs::path(c.name).begin()->string());
  }

  // What the pass rewrites moves with the spec, however deep.
  corpus.repo.write("specs/001-a/notes/a/b/plan.md", "See spec 002.\n");
  // Cites no spec, yet it must still move, or it would stay behind in specs/001-a.
  corpus.repo.write("specs/001-a/notes/Makefile", "all:\n");
  auto carried = run(kRemoveB);
  ASSERT_TRUE(carried.has_value()) << carried.error().message();
  std::vector<std::pair<std::string, std::string>> moves;
  for (const RewrittenFile& file : carried->writes)
    if (file.previous_path.starts_with("specs/001-a/"))
      moves.push_back({file.previous_path, file.path});
  // `Makefile` comes before `a/` because the writes are expected in byte order of the old path,
  // upper case first.
  EXPECT_EQ(moves, (std::vector<std::pair<std::string, std::string>>{
                       {"specs/001-a/notes/Makefile", "specs/000-a/notes/Makefile"},
                       {"specs/001-a/notes/a/b/plan.md", "specs/000-a/notes/a/b/plan.md"},
                       {"specs/001-a/spec.md", "specs/000-a/spec.md"}}));

  // Under `renumber: none` nothing moves, so nothing needs carrying.
  corpus.repo.write("specs/001-a/logo.png", "png");
  corpus.repo.write("specs/001-a/img/logo.png", "png");
  EXPECT_TRUE(run(std::string(kRemoveB) + "renumber: none\n").has_value());
}

// specs/000-a holds no spec.md, so it is not a spec and takes no place in the numbering. 001-a is
// still mapped to 000-a, and its notes.md would land on a file that nothing in the plan moves.
TEST_F(Compaction, AMoveNeverOverwritesWhatStays) {
  corpus.repo.write("specs/001-a/notes.md", "notes\n");
  corpus.repo.write("specs/000-a/notes.md", "someone else's\n");
  EXPECT_EQ(refusal(kRemoveB),
            "compact: `specs/001-a/notes.md` would move to `specs/000-a/notes.md`, which already "
            "exists and is not itself moving or removed. Move or remove it first.");
}

TEST_F(Compaction, RemovedSpecsAreNeitherReadNorReported) {
  corpus.repo.write("docs/old.md", "old\n");
  // Mentions the retired path, so a scan that entered the removed directory would find an
  // occurrence to rewrite or report.
  corpus.repo.write("specs/002-b/notes.md", "docs/old.md!\n");
  corpus.repo.write("docs/guide.md", "Nothing of the plan here.\n");
  auto result = run(std::string(kRemoveB) + "retire: [{path: docs/old.md, forms: {path: x}}]\n");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->removed_directories, std::vector<std::string>{"specs/002-b"});
  EXPECT_TRUE(result->survivors.empty());
  for (const RewrittenFile& file : result->writes) {
    EXPECT_FALSE(file.previous_path.starts_with("specs/002-b/")) << file.previous_path;
    EXPECT_NE(file.path, "docs/guide.md");
  }
}

TEST_F(Compaction, LinksAreNeitherFollowedNorLeftToLeadOut) {
  corpus.repo.write("docs/guide.md", "See spec 002.\n");
  // Points to a file inside the repository, so the run goes on. The target is rewritten once under
  // its real name, and the link gets no write of its own.
  ASSERT_EQ(::symlink("guide.md", (corpus.repo.path() / "docs/alias.md").c_str()), 0);
  auto result = run(kRemoveB);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  std::vector<std::string> written;
  for (const RewrittenFile& file : result->writes) written.push_back(file.previous_path);
  EXPECT_EQ(written, (std::vector<std::string>{"docs/guide.md", "specs/001-a/spec.md",
                                               "specs/003-c/spec.md"}));

  testing::TempDir outside;
  // This link leads out of the repository, and its presence is enough for a refusal, though the
  // plan does not mention it.
  ASSERT_EQ(::symlink(outside.path().c_str(), (corpus.repo.path() / "docs/out").c_str()), 0);
  auto refused = run(kRemoveB);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::Refused);
}

TEST_F(Compaction, OnlyAPathTheRewriteCreatesMustBePortable) {
  // Rewritten where they are, these keep the names they have.
  const std::vector<std::string> in_place = {"docs/a:b.md", "docs/con.md", "docs/dir./x.md",
                                             "docs/notes."};
  for (const std::string& name : in_place) corpus.repo.write(name, "See spec 002.\n");
  auto result = run(kRemoveB);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  std::vector<std::string> rewritten;
  // Files that move are left out, so rewrites in place are compared alone. The comparison is
  // exact, so `in_place` has to be listed in the order of the writes, which is by path.
  for (const RewrittenFile& file : result->writes)
    if (file.path == file.previous_path) rewritten.push_back(file.path);
  EXPECT_EQ(rewritten, in_place);

  // Carried into a renumbered directory, a file is written at a new path.
  corpus.repo.write("specs/001-a/notes.", "See spec 002.\n");
  // A trailing dot was accepted for `docs/notes.` above, where the file already had that name.
  // Here 001-a becomes 000-a, so the path would be a new one.
  EXPECT_EQ(refusal(kRemoveB),
            "compact: `specs/000-a/notes.` has a segment ending in '.' or a space, which Windows "
            "strips (spec 144), so this rewrite will not write it; rename it first");
  EXPECT_TRUE(run(std::string(kRemoveB) + "renumber: none\n").has_value());
}

TEST_F(Compaction, ANestedSpecsDirectorySpellsItsPaths) {
  CorpusFixture nested;
  // The leading `./` and the closing slash must not leak into the result, whose paths start
  // plainly with `docs/specs/`.
  nested.config.layout.specs_dir = "./docs/specs/";
  nested.repo.write(
      "docs/specs/020-lexer/spec.md",
      "---\nid: 020-lexer\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n---\n");
  nested.repo.write(
      "docs/specs/021-x/spec.md",
      "---\nid: 021-x\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n---\n");
  auto plan = parse_compact_plan("remove: [{spec: 020-lexer, answered_by: 021-x}]\n");
  auto result = compact_corpus(nested.config, nested.repo.path(), *plan);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->removed_directories, std::vector<std::string>{"docs/specs/020-lexer"});
  // With 020-lexer removed, 021-x is the only survivor and takes ordinal 000, so its one file is
  // the only write.
  ASSERT_EQ(result->writes.size(), 1u);
  EXPECT_EQ(result->writes[0].path, "docs/specs/000-x/spec.md");
}

}  // namespace
}  // namespace brackwell
