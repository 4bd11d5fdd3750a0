// Compaction reads each spec as the compiler does and refuses a plan that
// would break what the corpus resolves; every refusal leaves the tree as it
// was.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/process.h"
#include "tests/support/e2e.h"

namespace brackwell::testing {
namespace {

using ResolutionFiles = std::map<std::string, std::string>;

// Builds a spec whose delimiter lines can be varied, for instance "--- " with a trailing blank or
// an opening line behind a byte order mark. `extra` is front matter and must end in a newline when
// it is not empty, since `close` follows it directly.
std::string resolution_spec(const std::string& id, const std::string& extra,
                            const std::string& body, const std::string& open = "---",
                            const std::string& close = "---") {
  return open + "\nid: " + id + "\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n" +
         extra + close + "\n" + body;
}

// Maps each regular file's path, relative to the repository, to its content, so two snapshots are
// equal only when no file was added, removed or changed. Empty directories do not show up in it.
ResolutionFiles resolution_snapshot(const TempDir& repo) {
  ResolutionFiles files;
  for (const auto& entry : fs::recursive_directory_iterator(repo.path())) {
    std::string relative = fs::relative(entry.path(), repo.path()).string();
    // The slash in ".git/" matters: git's own files are left out, while `.gitignore` stays part of
    // the comparison.
    if (relative == ".git" || relative.starts_with(".git/") || !entry.is_regular_file()) continue;
    files[relative] = repo.read(relative);
  }
  return files;
}

// Says nothing about renumbering, so cases that use it get the default, which closes the gap that
// the removed spec leaves.
constexpr const char* kResolutionPlan = "remove:\n  - spec: 002-b\n    answered_by: 003-c\n";

// One compaction run from setup to outcome. The fields are applied in a fixed order: files are
// committed, git commands run, uncommitted files are written, and then the program starts with the
// plan, flags and environment. A case names just the fields that differ from the defaults, which
// describe a successful run.
struct ResolutionCase {
  std::string name;
  // A path that the base corpus also has replaces that file; other paths are added.
  ResolutionFiles files;               // over the base corpus, committed
  // Split at single spaces without any quoting, so no argument may contain a space.
  std::vector<std::string> git_after;  // git commands after the commit, one per entry
  // Left uncommitted on purpose, so that the program has to notice it or, if git is told to hide
  // it, find it all the same.
  ResolutionFiles dirty;               // written after the commit
  std::string plan = kResolutionPlan;
  std::vector<std::string> flags;
  // Reaches only the compaction run, not the git commands that prepare the repository.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Also selects the checks: any value but 0 means that the tree must be exactly as before, and 0
  // means that the result is inspected, compiled and linted.
  int status = 0;
  std::vector<std::string> err_has;  // each must appear on stderr
  ResolutionFiles written_has;       // after the run: the file holds the text
  // Not 0 where the corpus already had lint errors before the run: compaction lets those pass and
  // refuses only the ones it would add.
  int lint_status = 0;               // of `lint` over what was applied
};

// 001-a, 002-b and 003-c; removing 002-b in favour of 003-c renumbers
// 001-a to 000-a and 003-c to 001-c.
std::vector<ResolutionCase> resolution_cases() {
  // The UTF-8 byte order mark, put in front of an opening delimiter to show that the front matter
  // is still recognized behind it.
  const std::string bom = "\xEF\xBB\xBF";
  return {
      {.name = "closing delimiter with a trailing blank: the title follows",
       .files = {{"specs/003-c/spec.md",
                  resolution_spec("003-c", "", "# 003: C\n", "---", "--- ")}},
       .written_has = {{"specs/001-c/spec.md", "--- \n# 001: C\n"}}},
      {.name = "closing delimiter with a tab: the title follows",
       .files = {{"specs/003-c/spec.md",
                  resolution_spec("003-c", "", "# 003: C\n", "---", "---\t")}},
       .written_has = {{"specs/001-c/spec.md", "---\t\n# 001: C\n"}}},
      {.name = "byte order mark and opening blank: a YAML comment is no title",
       .files = {{"specs/003-c/spec.md",
                  resolution_spec("003-c", "# 009: a comment\n", "# 003: C\n", bom + "--- ")}},
       .written_has = {{"specs/001-c/spec.md", "# 009: a comment\n---\n# 001: C\n"}}},
      {.name = "a unit edit on a spec whose block closes with a blank keeps the body",
       .files = {{"docs/old.md", "old\n"},
                 {"specs/001-a/spec.md",
                  resolution_spec("001-a", "establishes:\n  - docs/old.md\n  - docs/guide.md\n",
                                  "# 001: A\n\nUsage:\n\nSteps:\n", "---", "--- ")}},
       .plan = std::string(kResolutionPlan) +
               "retire:\n  - path: docs/old.md\n    units:\n"
               "      - {spec: 001-a, edge: establishes, action: withdraw}\n",
       .written_has = {{"specs/000-a/spec.md",
                        "establishes:\n  - docs/guide.md\n--- \n# 000: A\n\nUsage:\n\nSteps:\n"}}},
      {.name = "a link follows a heading anchor that the rewrite keeps spelling",
       .files = {{"docs/guide.md", "See [C](../specs/003-c/spec.md#003-c).\n"}},
       .written_has = {{"docs/guide.md", "[C](../specs/001-c/spec.md#001-c)"}}},
      {.name = "an inline link to an anchor the rewrite changes",
       .files = {{"specs/001-a/spec.md",
                  resolution_spec("001-a", "", "# A\n\n## Relation to spec 003\n\nText.\n")},
                 {"docs/guide.md", "See [r](../specs/001-a/spec.md#relation-to-spec-003).\n"}},
       .status = 2,
       .err_has = {"the link `../specs/001-a/spec.md#relation-to-spec-003` in `docs/guide.md` "
                   "(line 1)",
                   "`#relation-to-spec-001`", "through the plan's `renumber: contiguous`",
                   "nothing was written"}},
      {.name = "a reference definition in the same body",
       .files = {{"specs/001-a/spec.md",
                  resolution_spec("001-a", "",
                                  "# A\n\n## Relation to spec 003\n\nSee [r].\n\n"
                                  "[r]: #relation-to-spec-003\n")}},
       .status = 2,
       .err_has = {"the link `#relation-to-spec-003` in `specs/001-a/spec.md` (line 14)"}},
      {.name = "a link into a removed spec's file the successor lacks",
       .files = {{"specs/002-b/notes.md", "notes\n"},
                 {"docs/guide.md", "See [n](../specs/002-b/notes.md).\n"}},
       .status = 2,
       .err_has = {"would name `specs/001-c/notes.md`, which would not exist",
                   "through the plan's removal of `002-b` (answered by `003-c`)"}},
      {.name = "a claimed file inside a removed spec's directory",
       .files = {{"specs/002-b/extra.md", "extra\n"},
                 {"specs/001-a/spec.md",
                  resolution_spec("001-a", "establishes: [specs/002-b/extra.md]\n", "# 001: A\n")}},
       .status = 2,
       .err_has = {"`000-a` claims `specs/002-b/extra.md` in its `establishes`, and the plan's "
                   "removal of `002-b` (answered by `003-c`) deletes it with the directory "
                   "`specs/002-b`"}},
      {.name = "a claimed section of a removed spec the successor lacks",
       .files = {{"specs/002-b/spec.md", resolution_spec("002-b", "depends_on:\n  - 001-a\n",
                                                         "# 002: B\n\n## Usage\n\nText.\n")},
                 {"specs/001-a/spec.md",
                  resolution_spec("001-a",
                                  "extends:\n  - spec: 002-b\n    unit: {kind: section, file: "
                                  "specs/002-b/spec.md, anchor: usage}\n    nature: additive\n",
                                  "# 001: A\n")}},
       .status = 2,
       .err_has = {"after the rewrite `000-a` would claim the section `usage` of "
                   "`specs/001-c/spec.md` in its `extends`, where it claimed `usage` of "
                   "`specs/002-b/spec.md`, and that file would have no such section "
                   "(`specs/002-b/spec.md` is removed with the directory `specs/002-b`), through "
                   "the plan's removal of `002-b` (answered by `003-c`)"}},
      {.name = "a claimed section whose heading the rewrite renames",
       .files = {{"docs/guide.md", "# Guide\n\n## Relation to spec 003\n\nText.\n"},
                 {"specs/001-a/spec.md",
                  resolution_spec("001-a",
                                  "establishes:\n  - {kind: section, file: docs/guide.md, "
                                  "anchor: relation-to-spec-003}\n",
                                  "# 001: A\n")}},
       .status = 2,
       .err_has = {"would claim the section `relation-to-spec-003` of `docs/guide.md` in its "
                   "`establishes`, where it claimed `relation-to-spec-003` of `docs/guide.md`, "
                   "and that file would have no such section, through the plan's `renumber: "
                   "contiguous`"}},
      {.name = "interface_references pins name another corpus and stay",
       .files = {{"specs/001-a/spec.md",
                  resolution_spec("001-a",
                                  "interface_references:\n  - corpus: other\n    spec: 003-c\n"
                                  "    digest: sha256:" +
                                      std::string(64, '0') + "\n    obtained: 2026-01-01\n",
                                  "# 001: A\n")}},
       .written_has = {{"specs/000-a/spec.md", "id: 000-a\n"},
                       {"specs/000-a/spec.md", "    spec: 003-c\n"}}},
      {.name = "a lint error the corpus did not have",
       .files = {{"brackwell.toml", "[lint]\nrequire_ordinal_monotonic_depends_on = true\n"}},
       .plan = "remove:\n  - spec: 001-a\n    answered_by: 003-c\n",
       .status = 2,
       .err_has = {"the rewritten corpus would fail lint: L-007 spec '000-b' depends_on '001-c'",
                   "through the plan's removal of `001-a` (answered by `003-c`)"}},
      {.name = "a planned unit a retarget brings into a complete spec (L-011, across specs)",
       .files = {{"docs/old.md", "old\n"},
                 {"docs/new.md", "new\n"},
                 {"specs/001-a/spec.md", resolution_spec("001-a",
                                                         "implementation: complete\nestablishes:\n"
                                                         "  - {kind: file, path: docs/old.md}\n",
                                                         "# 001: A\n")}},
       .plan = std::string(kResolutionPlan) +
               "retire:\n  - path: docs/old.md\n    units:\n"
               "      - {spec: 001-a, edge: establishes, action: retarget,\n"
               "         to: 'docs/new.md, planned: true'}\n",
       .status = 2,
       .err_has = {"the rewritten corpus would fail lint: L-011 spec '000-a' is implementation: "
                   "complete while unit 'docs/new.md' is still marked planned",
                   "in `specs/000-a/spec.md` (`specs/001-a/spec.md` before the rewrite)",
                   "through the plan's `retire` entry for `docs/old.md`", "nothing was written"}},
      {.name = "a claim a retarget moves into the state directory (L-006)",
       .files = {{"brackwell.toml", "[layout]\nstate_dir = \"state\"\n"},
                 {"docs/old.md", "old\n"},
                 {"specs/003-c/spec.md",
                  resolution_spec("003-c", "establishes:\n  - docs/old.md\n", "# 003: C\n")}},
       .plan = "renumber: none\nretire:\n  - path: docs/old.md\n    units:\n"
               "      - {spec: 003-c, edge: establishes, action: retarget, to: state/old.md}\n",
       .status = 2,
       .err_has = {"would fail lint: L-006 spec '003-c' claims 'state/old.md'",
                   "in `specs/003-c/spec.md`, which",
                   "through the plan's `retire` entry for `docs/old.md`"}},
      {.name = "lint errors the corpus has stay its own when their specs are renamed",
       .files = {{"brackwell.toml", "[lint]\nrequire_ordinal_monotonic_depends_on = true\n"},
                 {"docs/plan.md", "later\n"},
                 {"specs/001-a/spec.md",
                  resolution_spec("001-a",
                                  "depends_on:\n  - 003-c\nimplementation: complete\n"
                                  "establishes:\n  - {kind: file, path: docs/plan.md, planned: "
                                  "true}\n",
                                  "# 001: A\n")}},
       .written_has = {{"specs/000-a/spec.md", "  - 001-c\n"}},
       .lint_status = 1},
      {.name = "a self reference through an alias names the relation",
       .files = {{"specs/003-c/spec.md",
                  resolution_spec("003-c", "x-ref: &r 002-b\ndepends_on:\n  - 001-a\n  - *r\n",
                                  "# 003: C\n")}},
       .status = 2,
       .err_has = {"so an entry of its `depends_on` would name `003-c` itself"}},
      {.name = "an ignored file the plan would rewrite",
       .files = {{".gitignore", "local.md\n"}},
       .dirty = {{"local.md", "Spec 002 notes.\n"}},
       .flags = {"--plan"},
       .status = 2,
       .err_has = {"`local.md` is a file git ignores, and this plan would rewrite it"}},
      {.name = "untracked files hidden by showUntrackedFiles",
       .git_after = {"config status.showUntrackedFiles no"},
       .dirty = {{"new.md", "new\n"}},
       .status = 2,
       .err_has = {"the working tree is dirty", "?? new.md"}},
      {.name = "untracked files hidden through GIT_CONFIG_PARAMETERS",
       .dirty = {{"new.md", "new\n"}},
       .env = {{"GIT_CONFIG_PARAMETERS", "'status.showuntrackedfiles'='no'"}},
       .status = 2,
       .err_has = {"?? new.md"}},
      {.name = "untracked files hidden through GIT_CONFIG_COUNT",
       .dirty = {{"new.md", "new\n"}},
       .env = {{"GIT_CONFIG_COUNT", "1"},
               {"GIT_CONFIG_KEY_0", "status.showUntrackedFiles"},
               {"GIT_CONFIG_VALUE_0", "no"}},
       .status = 2,
       .err_has = {"?? new.md"}},
      {.name = "an assume-unchanged edit",
       .git_after = {"update-index --assume-unchanged docs/guide.md"},
       .dirty = {{"docs/guide.md", "An edit.\n"}},
       .status = 2,
       .err_has = {" M docs/guide.md"}},
      {.name = "a skip-worktree edit",
       .git_after = {"update-index --skip-worktree docs/guide.md"},
       .dirty = {{"docs/guide.md", "An edit.\n"}},
       .status = 2,
       .err_has = {" M docs/guide.md"}},
      {.name = "an assume-unchanged entry left as committed is clean",
       .git_after = {"update-index --assume-unchanged docs/guide.md"},
       .written_has = {{"docs/guide.md", "Spec 001's role"}}},
  };
}

// Cuts at each single space. For "config status.showUntrackedFiles no" the cuts fall at 6 and 32,
// and the last word runs to the end at 35. Two spaces in a row would yield an empty word, and an
// empty text yields no words.
std::vector<std::string> split_git_words(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    // After the last word this is one past the size, which ends the loop.
    start = end + 1;
  }
  return words;
}

// The corpus that the cases build on. Its references cover the forms a rewrite must follow: a
// `depends_on` entry, a full id in a spec's body and bare numbers in prose outside the specs.
void write_resolution_corpus(const GitRepo& repo) {
  repo.write("specs/001-a/spec.md", resolution_spec("001-a", "", "# 001: A\n\nSee 003-c.\n"));
  repo.write("specs/002-b/spec.md",
             resolution_spec("002-b", "depends_on:\n  - 001-a\n", "# 002: B\n"));
  repo.write("specs/003-c/spec.md", resolution_spec("003-c", "", "# 003: C\n"));
  // Both numbers are affected by the default plan: 003 becomes 001, and so does 002, because 003-c
  // answers for it. A successful run therefore leaves "Spec 001's role" here.
  repo.write("docs/guide.md", "Spec 002's role moves to spec 003.\n");
}

// Gives each case its own repository, so what one case commits, hides or leaves dirty cannot reach
// the next.
TEST(CompactResolution, EachCase) {
  for (const ResolutionCase& c : resolution_cases()) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    write_resolution_corpus(repo);
    // Written after the base corpus, so that a case's version of a file wins, and before the
    // commit, so that the tree starts out clean.
    for (const auto& [path, text] : c.files) repo.write(path, text);
    repo.commit_all("corpus");
    // Has to follow the commit: `update-index` can flag only a path that is already in the index.
    for (const std::string& command : c.git_after) repo.git(split_git_words(command));
    for (const auto& [path, text] : c.dirty) repo.write(path, text);
    // The plan lives outside the repository; inside, it would be an untracked file and make the
    // tree dirty.
    TempDir plans;
    plans.write("p.yaml", c.plan);
    // Taken after the dirty files are written, so a refusal must also leave uncommitted edits and
    // untracked files as they were.
    const ResolutionFiles before = resolution_snapshot(repo);
    std::vector<std::string> args = {"--repo", repo.path().string(), "compact", "--plan-file",
                                     (plans.path() / "p.yaml").string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    CliOutput run = run_brackwell(args, CliOptions{.env = c.env});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& text : c.err_has)
      EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    // A refused run ends here, since there is no rewritten corpus to compile or lint.
    if (c.status != 0) {
      EXPECT_EQ(resolution_snapshot(repo), before);
      continue;
    }
    for (const auto& [path, text] : c.written_has) {
      // A missing file ends the whole test, so the remaining cases do not run; a wrong text is
      // only recorded and the loop goes on.
      ASSERT_TRUE(repo.exists(path)) << path;
      EXPECT_NE(repo.read(path).find(text), std::string::npos) << path << "\n" << repo.read(path);
    }
    // What was applied compiles and lints clean.
    CliOutput compiled = run_in_repo(repo, {"compile"});
    EXPECT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    // Runs after `compile`, so the registry it may consult belongs to the rewritten specs and not
    // to the old ones.
    CliOutput linted = run_in_repo(repo, {"lint"});
    EXPECT_EQ(linted.status, c.lint_status) << linted.out << linted.err;
  }
}

// --map-out whose directory cannot be made is refused before anything is
// written, and --plan checks it without making anything. (/proc/1 takes no
// new entries, even from root.)
TEST(CompactResolution, AnUnwritableMapIsRefusedFirst) {
  GitRepo repo;
  write_resolution_corpus(repo);
  repo.commit_all("corpus");
  TempDir plans;
  plans.write("p.yaml", kResolutionPlan);
  const ResolutionFiles before = resolution_snapshot(repo);
  // The writing form goes first and `--plan` runs on the same repository, so both are measured
  // against the one snapshot taken before the loop.
  for (bool plan : {false, true}) {
    std::vector<std::string> args = {"compact", "--plan-file", (plans.path() / "p.yaml").string(),
                                     "--map-out", "/proc/1/brackwell-map/map.md"};
    if (plan) args.push_back("--plan");
    CliOutput refused = run_in_repo(repo, args);
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    // The system's reason (EACCES or EPERM) is the kernel's to word.
    EXPECT_TRUE(refused.err.starts_with(
        "brackwell: refused: compact: --map-out `/proc/1/brackwell-map/map.md` needs "
        "directories made in `/proc/1`, where this process cannot write ("))
        << refused.err;
    EXPECT_TRUE(
        refused.err.ends_with("); name another file with --map-out, and nothing was written\n"))
        << refused.err;
    // Shows that the refusal came before the rewrite: the plan is valid by itself, and a late
    // failure on the map would have left renamed specs behind.
    EXPECT_EQ(resolution_snapshot(repo), before);
  }
}

// A write that fails part-way (here: past the file size limit) undoes every
// change already made.
TEST(CompactResolution, AFailedWriteRestoresTheTree) {
  GitRepo repo;
  write_resolution_corpus(repo);
  // Makes 003-c larger than the file size limit set below. The default plan has to write it again
  // as specs/001-c/spec.md, and that write is the one that fails.
  repo.write("specs/003-c/spec.md",
             resolution_spec("003-c", "", "# 003: C\n\n" + std::string(200000, 'x') + "\n"));
  repo.commit_all("corpus");
  TempDir plans;
  plans.write("p.yaml", kResolutionPlan);
  const ResolutionFiles before = resolution_snapshot(repo);
  ProcessSpec spec;
  // `ulimit -f 128` allows 65536 bytes where the shell counts in 512-byte blocks and 131072 where
  // it counts in 1024-byte ones; the 200000-byte body exceeds both. Going past the limit normally
  // kills a process with SIGXFSZ. The empty trap ignores that signal, and an ignored signal stays
  // ignored across `exec`, so the program sees a failed write it can recover from.
  spec.argv = {"sh",          "-c",          "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\"",
               BRACKWELL_BIN, "--repo",      repo.path().string(),
               "compact",     "--plan-file", (plans.path() / "p.yaml").string()};
  spec.env = {{"NO_COLOR", "1"}};
  auto run = run_process(spec);
  ASSERT_TRUE(run.has_value());
  // A failed write has status 4, apart from the 2 of a plan refused before anything was written.
  EXPECT_EQ(run->exit_status, 4) << run->out << run->err;
  // The path is the new name of 003-c, which shows that the run had got as far as writing the
  // renumbered corpus.
  EXPECT_NE(run->err.find("compact: writing specs/001-c/spec.md: File too large"),
            std::string::npos)
      << run->err;
  EXPECT_NE(run->err.find("every change already made was undone; the tree is as it was"),
            std::string::npos)
      << run->err;
  EXPECT_EQ(resolution_snapshot(repo), before);
  // The snapshot leaves out `.git`, so git is asked as well: a change left staged in the index
  // would show up only here.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

}  // namespace
}  // namespace brackwell::testing
