/*
 * Exercises the planned writing of derived files into a repository, along with the path and
 * listing helpers beside it. A plan is built by nested calls, innermost entry first, and touches
 * the disk when it is handed to the writer. The writer first checks all entries against the tree
 * as it stands, then writes them in order, so a refusal must leave the disk exactly as it was.
 * Most tests therefore compare a snapshot of a temporary tree with an expected map. Inode numbers
 * show whether a file was left alone or replaced.
 */
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "core/derived/derived_dir.h"
#include "core/derived/derived_tree.h"
#include "core/derived/listing.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Every entry below root: a file's bytes, "dir" or "link -> target".
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // An absent root gives an empty map instead of an exception from the iterator.
  if (!fs::exists(fs::symlink_status(root))) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string key = it->path().lexically_relative(root).generic_string();
    // Links are tested first because is_directory follows them: a link to a directory would
    // otherwise be recorded as a plain directory. The iterator does not descend into linked
    // directories by default.
    if (it->is_symlink()) {
      out[key] = "link -> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[key] = "dir";
    } else {
      // Binary mode keeps the bytes exact, so comparisons also see line ending changes.
      std::ifstream in(it->path(), std::ios::binary);
      out[key] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// Returns the message of a result that must be a refusal. Another kind of error is reported as a
// test failure, which keeps refusals apart from I/O errors met while writing.
std::string refusal_text(const Result<void>& result) {
  EXPECT_FALSE(result.has_value());
  // EXPECT does not end the function, and a successful result has no error to read.
  if (result) return "";
  EXPECT_EQ(result.error().kind(), ErrorKind::Refused);
  return result.error().message();
}

// Builds the full refusal for one path component. The path is given relative to the run directory
// and appears twice: as the thing found and as the thing to remove.
std::string component_refusal(const fs::path& run_dir, std::string_view relative,
                              std::string_view reason, std::string_view expected) {
  return fmt::format(
      "refused to write under {}: `{}` {}, where the derived tree expects {} (spec 127); nothing "
      "was written. The derived tree must contain no symbolic links and no component of the wrong "
      "kind: remove `{}` and run again",
      run_dir.string(), relative, reason, expected, relative);
}

struct DerivedTreeTest : ::testing::Test {
  // Must stay the first member: the paths below are initialised from it, in declaration order.
  TempDir repo;
  fs::path by_spec = repo.path() / ".derived/spec-registry/by-spec";
  fs::path registry = repo.path() / ".derived/spec-registry";

  // Starts a new empty plan on each call, so several plans can be tried in one test without
  // sharing entries.
  DerivedTree plan() const { return new_derived_tree(repo.path()); }
};

TEST_F(DerivedTreeTest, EmptyPlanTouchesNothing) {
  // Even the run directory itself must not be created when there is nothing to write.
  fs::path run_dir = repo.path() / "not-yet";
  ASSERT_TRUE(write_derived_tree(new_derived_tree(run_dir)).has_value());
  EXPECT_FALSE(fs::exists(run_dir));
}

TEST_F(DerivedTreeTest, WritesShardsAndMetadataCreatingDirectories) {
  // Nothing exists beforehand, so the writer has to create each directory on the way. Read from
  // the inside out: the shard directory, then the metadata file, then a removal that finds no
  // file.
  auto result = write_derived_tree(plan_file_removal(
      plan_file_write(plan_shard_dir(plan(), by_spec, {{"001-intro.json", "{}\n"}}), registry,
                      "build-meta.json", "meta\n"),
      registry, "registry.json"));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(snapshot(repo.path() / ".derived"),
            (std::map<std::string, std::string>{
                {"spec-registry", "dir"},
                {"spec-registry/by-spec", "dir"},
                {"spec-registry/by-spec/001-intro.json", "{}\n"},
                {"spec-registry/build-meta.json", "meta\n"},
            }));
}

TEST_F(DerivedTreeTest, PrunesOnlyStaleJsonShards) {
  repo.write(".derived/spec-registry/by-spec/001-a.json", "old");
  repo.write(".derived/spec-registry/by-spec/099-gone.json", "gone");
  // Stale names before, between and after the listed ones, listed out of order.
  repo.write(".derived/spec-registry/by-spec/000-first.json", "gone");
  repo.write(".derived/spec-registry/by-spec/001-b.json", "gone");
  // Four names that pruning must spare: two without the extension, one whose extension is in
  // capitals, and .json, which counts as a name with a leading dot and no extension.
  repo.write(".derived/spec-registry/by-spec/notes.txt", "n");
  repo.write(".derived/spec-registry/by-spec/README", "r");
  repo.write(".derived/spec-registry/by-spec/UPPER.JSON", "u");
  repo.write(".derived/spec-registry/by-spec/.json", "no extension");
  repo.write(".derived/spec-registry/registry.json", "whole");
  // The shards are listed out of order on purpose: 001-b.json lies between two listed names and
  // must still be recognised as stale.
  auto result = write_derived_tree(plan_file_removal(
      plan_shard_dir(plan(), by_spec, {{"002-b.json", "b"}, {"001-a.json", "new"}}), registry,
      "registry.json"));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The three stale names are gone, the listed ones hold their new bytes and all other files are
  // as they were.
  EXPECT_EQ(snapshot(by_spec), (std::map<std::string, std::string>{
                                   {".json", "no extension"},
                                   {"001-a.json", "new"},
                                   {"002-b.json", "b"},
                                   {"README", "r"},
                                   {"UPPER.JSON", "u"},
                                   {"notes.txt", "n"},
                               }));
  EXPECT_FALSE(repo.exists(".derived/spec-registry/registry.json"));
}

// The checks list a shard directory once for writing it too; a directory
// an earlier entry writes into is listed again, so what that entry wrote is
// judged like any other file there.
TEST_F(DerivedTreeTest, AShardDirectoryIsPrunedOfWhatAnEarlierEntryWroteIntoIt) {
  repo.write(".derived/spec-registry/by-spec/000-old.json", "old");
  // The inner call is the earlier entry, so 099-early.json is written first and then found
  // unlisted when the shard directory is pruned.
  auto result = write_derived_tree(plan_shard_dir(
      plan_file_write(plan(), by_spec, "099-early.json", "early"), by_spec, {{"001-a.json", "a"}}));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(snapshot(by_spec), (std::map<std::string, std::string>{{"001-a.json", "a"}}));
}

TEST_F(DerivedTreeTest, LaterEntryForTheSameFileWins) {
  // Both entries name the same path. The writer does not reject the repetition; it applies them in
  // plan order.
  auto result = write_derived_tree(
      plan_file_write(plan_file_write(plan(), registry, "build-meta.json", "first"), registry,
                      "build-meta.json", "second"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(repo.read(".derived/spec-registry/build-meta.json"), "second");
  // Written through a temporary file that does not stay behind.
  EXPECT_EQ(snapshot(registry).size(), 1u);
}

TEST_F(DerivedTreeTest, RewritesOnlyFilesWhoseBytesDiffer) {
  repo.write(".derived/spec-registry/by-spec/001-a.json", "same");
  // The old and new contents are both 4 bytes long, so a comparison by size alone would wrongly
  // keep this file.
  repo.write(".derived/spec-registry/by-spec/002-b.json", "old!");
  // Identifies the file itself rather than its contents. A replacement made beside the old file
  // and moved over it has another inode, while an untouched file keeps its own.
  auto inode = [&](const char* name) {
    struct stat st;
    EXPECT_EQ(::lstat((by_spec / name).c_str(), &st), 0);
    return st.st_ino;
  };
  // Has to be read before the write, since afterwards the old inode of a replaced file can no
  // longer be found by name.
  auto a_before = inode("001-a.json"), b_before = inode("002-b.json");
  auto result = write_derived_tree(
      plan_shard_dir(plan(), by_spec, {{"001-a.json", "same"}, {"002-b.json", "new!"}}));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(inode("001-a.json"), a_before);
  EXPECT_NE(inode("002-b.json"), b_before);
  EXPECT_EQ(repo.read(".derived/spec-registry/by-spec/002-b.json"), "new!");
}

// Bytes handed over a few at a time, as a large shard's are; `fails` makes
// them fail halfway.
class PiecesSource final : public ByteSource {
 public:
  explicit PiecesSource(std::string bytes, bool fails = false)
      : bytes_(std::move(bytes)), fails_(fails) {}
  // Hands out the bytes three at a time and ends when they run out or when the taker answers
  // false. Empty bytes call the taker zero times and succeed. The pieces are views into this
  // object and are valid while it lives.
  Result<void> pieces(const std::function<bool(std::string_view)>& take) const override {
    std::string_view left = bytes_;
    while (!left.empty()) {
      // Fails once half or less remains. For the 14 bytes of "after and more", 14, 11 and 8 bytes
      // left each yield a piece; at 5, which is not above 7, it fails after 9 bytes were handed
      // over.
      if (fails_ && left.size() <= bytes_.size() / 2)
        return fail(CommandError::internal("cannot make the bytes"));
      // Stopping early is a success: a taker that has already found a difference needs no more
      // bytes.
      if (!take(left.substr(0, 3))) return {};
      // substr shortens the last piece by itself, but remove_prefix must not be given more than is
      // left.
      left.remove_prefix(std::min<size_t>(3, left.size()));
    }
    return {};
  }

 private:
  std::string bytes_;
  bool fails_;
};

// Whatever stands at a listed name is judged while the plan is checked; a
// file already holding its bytes is left alone and anything else is
// replaced, a FIFO too (without waiting on it). Bytes made in pieces by a
// source are judged and written the same.
TEST_F(DerivedTreeTest, ListedFilesAreReplacedUnlessTheyHoldTheirBytes) {
  struct Case {
    std::string name;
    std::optional<std::string> before;  // none: no file; "fifo": a FIFO
    std::string bytes;
    // Whether the file must still have its old inode afterwards.
    bool kept;
  };
  // The cases separate the ways a comparison can go wrong: equal size with a different last byte,
  // the wanted bytes as a mere prefix of the file, the file as a prefix of the wanted bytes, and
  // an empty file that already matches.
  const Case cases[] = {
      {"001-same.json", "same", "same", true},
      {"002-size.json", "abcd", "abce", false},
      {"003-longer.json", "same and more", "same", false},
      {"004-shorter.json", "sa", "same", false},
      {"005-missing.json", std::nullopt, "new", false},
      {"006-fifo.json", "fifo", "plain", false},
      {"007-empty.json", "", "", true},
  };
  // Four runs: one thread and eight, each with bytes held in memory and with bytes made by a
  // source. The outcome must be the same for all of them.
  for (auto [workers, streamed] : {std::pair{1, false}, {8, false}, {1, true}, {8, true}}) {
    // Without a fresh tree, later runs would find the files of the first one already correct and
    // would test no replacement.
    fs::remove_all(repo.path() / ".derived");
    fs::create_directories(by_spec);
    std::vector<DerivedFile> files;
    std::map<std::string, ino_t> inodes;
    for (const Case& c : cases) {
      // The inline bytes stay empty here, so the contents checked below can have come only from
      // the source.
      if (streamed)
        files.push_back({c.name, "", std::make_shared<PiecesSource>(c.bytes)});
      else
        files.push_back({c.name, c.bytes});
      if (c.before == "fifo") {
        // Opening a FIFO for reading normally waits for a writer, so a check that opened this one
        // carelessly would hang the test.
        ASSERT_EQ(::mkfifo((by_spec / c.name).c_str(), 0600), 0);
      } else if (c.before) {
        repo.write(".derived/spec-registry/by-spec/" + c.name, *c.before);
      }
      struct stat st;
      // lstat fails for the case with no file, which leaves that name out of the map.
      if (::lstat((by_spec / c.name).c_str(), &st) == 0) inodes[c.name] = st.st_ino;
    }
    ASSERT_TRUE(
        write_derived_tree(plan_shard_dir(plan(), by_spec, files), static_cast<size_t>(workers)));
    for (const Case& c : cases) {
      struct stat st;
      ASSERT_EQ(::lstat((by_spec / c.name).c_str(), &st), 0) << c.name;
      // Confirms that the FIFO became a regular file and was not merely written into.
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
      EXPECT_EQ(repo.read(".derived/spec-registry/by-spec/" + c.name), c.bytes) << c.name;
      // Being kept needs a recorded inode that is unchanged. The case with no earlier file has
      // none recorded, so it counts as not kept.
      EXPECT_EQ(inodes.contains(c.name) && inodes[c.name] == st.st_ino, c.kept) << c.name;
    }
    // An equal count means that no temporary file was left behind by any thread.
    EXPECT_EQ(snapshot(by_spec).size(), std::size(cases));
  }
}

// Bytes that cannot be made end the run with that failure, and the file
// they were for keeps what it held.
TEST_F(DerivedTreeTest, ASourceThatFailsLeavesItsFileAsItWas) {
  repo.write(".derived/spec-registry/by-spec/001-a.json", "before");
  std::vector<DerivedFile> files;
  files.push_back({"001-a.json", "", std::make_shared<PiecesSource>("after and more", true)});
  auto result = write_derived_tree(plan_shard_dir(plan(), by_spec, files));
  ASSERT_FALSE(result.has_value());
  // The failure is passed on with the kind the source gave it and is not turned into a refusal or
  // an I/O error.
  EXPECT_EQ(result.error().kind(), ErrorKind::Internal);
  // The snapshot holds one entry, so the pieces already taken have left no partial file beside the
  // old one.
  EXPECT_EQ(snapshot(by_spec), (std::map<std::string, std::string>{{"001-a.json", "before"}}));
}

// Files of a shard directory are checked and written side by side: any
// number of threads gives the same tree, a name listed twice still ends with
// its later bytes, and files longer than one comparison piece are compared
// to their last byte.
TEST_F(DerivedTreeTest, ThreadsChangeNothingInWhatIsWritten) {
  // Long enough that one comparison piece does not cover it.
  const std::string large(40000, 'x');
  std::vector<DerivedFile> files;
  for (int n = 0; n < 64; ++n)
    files.push_back({fmt::format("{:03}-s.json", n), fmt::format("{}", n)});
  files.push_back({"big-same.json", large});
  // The file on disk ends in z instead of y, so 40000 equal bytes come before the one that
  // differs. Comparing just the first piece, or just the size, would keep the wrong file.
  files.push_back({"big-last.json", large + "y"});
  std::map<std::string, std::string> trees[2];
  for (size_t workers : {1, 8}) {
    // Each thread count starts from the same tree; otherwise the second run would have little left
    // to write.
    fs::remove_all(repo.path() / ".derived");
    repo.write(".derived/spec-registry/by-spec/big-same.json", large);
    repo.write(".derived/spec-registry/by-spec/big-last.json", large + "z");
    repo.write(".derived/spec-registry/by-spec/stale.json", "s");
    std::vector<DerivedFile> listed = files;
    // Repeats a name from the loop above with other bytes. Threads must not let the earlier entry
    // finish last and win.
    listed.push_back({"005-s.json", "later"});
    ASSERT_TRUE(write_derived_tree(plan_shard_dir(plan(), by_spec, listed), workers));
    // One thread fills slot 0 and eight threads fill slot 1.
    trees[workers == 8] = snapshot(by_spec);
  }
  EXPECT_EQ(trees[0], trees[1]);
  EXPECT_EQ(trees[1].at("005-s.json"), "later");
  EXPECT_EQ(trees[1].at("big-last.json"), large + "y");
  EXPECT_FALSE(trees[1].contains("stale.json"));
  // 64 small files and 2 large ones give 66: the repeated name adds none, the stale file is gone
  // and no temporary file remains.
  EXPECT_EQ(trees[1].size(), files.size());
}

TEST_F(DerivedTreeTest, RemovalOfAnAbsentFileDoesNothing) {
  // A removal needs no directory, so the missing parents are not created either.
  ASSERT_TRUE(write_derived_tree(plan_file_removal(plan(), registry, "registry.json")).has_value());
  EXPECT_FALSE(repo.exists(".derived"));
}

TEST_F(DerivedTreeTest, RefusesADirectoryNamedLikeAShardFile) {
  // Writing the inner file makes x.json a directory. It matches the shard extension and is not
  // listed, so it is a candidate for pruning, and it must be refused rather than deleted with its
  // contents.
  repo.write(".derived/spec-registry/by-spec/x.json/inner", "keep");
  // Would be pruned in a successful run; it has to survive this one.
  repo.write(".derived/spec-registry/by-spec/099-gone.json", "stale");
  auto before = snapshot(repo.path());
  // The earlier file entry is not written either: refusals come before any write.
  auto result = write_derived_tree(plan_shard_dir(
      plan_file_write(plan(), registry, "build-meta.json", "m"), by_spec, {{"001-a.json", "a"}}));
  EXPECT_EQ(refusal_text(result),
            component_refusal(repo.path(), ".derived/spec-registry/by-spec/x.json",
                              "exists and is not one", "a file"));
  EXPECT_EQ(snapshot(repo.path()), before);
}

TEST_F(DerivedTreeTest, RefusesAListedFileThatIsADirectoryOrRemovalOfADirectory) {
  // Here the path meant for removal is itself a directory, and its contents must not be deleted.
  repo.write(".derived/spec-registry/registry.json/inner", "keep");
  EXPECT_EQ(refusal_text(write_derived_tree(plan_file_removal(plan(), registry, "registry.json"))),
            component_refusal(repo.path(), ".derived/spec-registry/registry.json",
                              "exists and is not one", "a file"));
  // The reverse mistake: a regular file stands where the shard directory should be. The empty
  // shard list shows that the directory is checked even when there is nothing to write into it.
  repo.write(".derived/spec-registry/by-spec", "a file where a directory belongs");
  EXPECT_EQ(refusal_text(write_derived_tree(plan_shard_dir(plan(), by_spec, {}))),
            component_refusal(repo.path(), ".derived/spec-registry/by-spec",
                              "exists and is not one", "a directory"));
}

TEST_F(DerivedTreeTest, RefusesASymlinkedDerivedDirectory) {
  TempDir elsewhere;
  // If the link were followed, this file would be pruned as an unlisted shard outside the
  // repository.
  elsewhere.write("spec-registry/by-spec/precious.json", "keep");
  // The link is the first component below the run directory, and the refusal names it rather than
  // the deeper shard path.
  fs::create_directory_symlink(elsewhere.path(), repo.path() / ".derived");
  auto outside = snapshot(elsewhere.path());
  auto result = write_derived_tree(plan_shard_dir(plan(), by_spec, {{"001-a.json", "a"}}));
  EXPECT_EQ(refusal_text(result),
            component_refusal(repo.path(), ".derived", "is a symbolic link", "a directory"));
  EXPECT_EQ(snapshot(elsewhere.path()), outside);
}

TEST_F(DerivedTreeTest, RefusesPlantedLinksAtFilesAndPruneCandidates) {
  TempDir elsewhere;
  elsewhere.write("target.json", "keep");
  // Creates the shard directory, so that links can be placed in it.
  repo.write(".derived/spec-registry/by-spec/.keep", "");

  // A link where a listed shard goes: writing through it would overwrite the
  // target. A link to nothing is refused the same way.
  for (const fs::path& target : {elsewhere.path() / "target.json", repo.path() / "nowhere"}) {
    // The second target does not exist. A check that followed links would take that name for free,
    // so the link itself has to be examined.
    fs::create_symlink(target, by_spec / "001-a.json");
    EXPECT_EQ(
        refusal_text(write_derived_tree(plan_shard_dir(plan(), by_spec, {{"001-a.json", "x"}}))),
        component_refusal(repo.path(), ".derived/spec-registry/by-spec/001-a.json",
                          "is a symbolic link", "a file"))
        << target;
    // The next round creates a link under the same name, which would fail while this one is still
    // there.
    fs::remove(by_spec / "001-a.json");
  }

  // A stale link among the prune candidates.
  fs::create_symlink(elsewhere.path() / "target.json", by_spec / "077-old.json");
  // The link is not listed, but pruning looks at it and refuses it instead of quietly unlinking
  // it.
  EXPECT_EQ(
      refusal_text(write_derived_tree(plan_shard_dir(plan(), by_spec, {{"001-a.json", "x"}}))),
      component_refusal(repo.path(), ".derived/spec-registry/by-spec/077-old.json",
                        "is a symbolic link", "a file"));
  fs::remove(by_spec / "077-old.json");

  // A link on the way to a file entry.
  fs::create_directory_symlink(elsewhere.path(), registry / "meta");
  EXPECT_EQ(
      refusal_text(write_derived_tree(plan_file_write(plan(), registry / "meta", "m.json", ""))),
      component_refusal(repo.path(), ".derived/spec-registry/meta", "is a symbolic link",
                        "a directory"));
  EXPECT_EQ(snapshot(elsewhere.path()),
            (std::map<std::string, std::string>{{"target.json", "keep"}}));
  // The valid shard listed beside the stale link was not written either.
  EXPECT_FALSE(repo.exists(".derived/spec-registry/by-spec/001-a.json"));
}

TEST_F(DerivedTreeTest, FileNameRule) {
  const fs::path dir = by_spec;
  // Spaces and further dots are allowed inside a name; just the ends are restricted.
  for (std::string_view name : {"001-intro.json", "build-meta.json", "a b.json", "x.y.z"})
    EXPECT_TRUE(check_spec_file_name(name, dir).has_value()) << name;
  // Device names are matched whatever their case and extension, as con.json and Lpt1.json show.
  // The entry with a NUL needs its length of 3, because a plain literal would end at the NUL and
  // become the valid name "a".
  const std::string_view refused[] = {"",          ".hidden.json",
                                      "a.",        "a ",
                                      "a/b.json",  "a:b.json",
                                      "a\\b.json", std::string_view("a\0b", 3),
                                      "CON",       "con.json",
                                      "nul.txt",   "Lpt1.json",
                                      "..",        "."};
  for (std::string_view name : refused) {
    // The shard directory does not exist in this test: the rule judges the name alone and uses the
    // directory for the message.
    auto result = check_spec_file_name(name, dir);
    EXPECT_EQ(
        refusal_text(result),
        fmt::format("refused to write {} into {}: a file name derived from a spec id must be "
                    "one plain file name (not empty, no leading `.`, no trailing `.` or "
                    "space, no `/`, `\\`, `:` or NUL, and not a reserved Windows device name "
                    "such as `CON` or `NUL.txt`; specs 126 and 127); nothing was written. Run "
                    "`brackwell compile --check` to see the spec's id violation without "
                    "writing",
                    name, dir.string()))
        << name;
  }
}

TEST_F(DerivedTreeTest, AnUnsafeSpecIdWritesNothing) {
  repo.write(".derived/spec-registry/by-spec/099-gone.json", "stale");
  auto before = snapshot(repo.path());
  // A name that climbs out of the directory, a reserved device name, and what is left when an id
  // is empty and only the extension remains.
  for (std::string_view name : {"../../../escape.json", "CON.json", ".json"}) {
    // The valid shard comes first in the list. The unchanged snapshot shows that it was not
    // written and that the stale file was not pruned before the bad name was found.
    auto result = write_derived_tree(
        plan_shard_dir(plan(), by_spec, {{"001-a.json", "a"}, {std::string(name), "x"}}));
    EXPECT_TRUE(refusal_text(result).starts_with(fmt::format("refused to write {} into ", name)));
    EXPECT_EQ(snapshot(repo.path()), before) << name;
  }
}

TEST_F(DerivedTreeTest, ContainmentRule) {
  const fs::path run = repo.path();
  // The run directory itself counts as inside, and a single dot in the path does no harm.
  EXPECT_TRUE(ensure_below_run_dir(run, run).has_value());
  EXPECT_TRUE(ensure_below_run_dir(run, run / "./.derived/x.json").has_value());
  // The first target begins with the run directory as text but ends up beside it once the two
  // parent steps are applied, so comparing prefixes without resolving them would accept it. A
  // relative path is refused too.
  for (const fs::path& target :
       {run / ".derived/../../x", fs::path("/etc/passwd"), run.parent_path(), fs::path("rel/x")}) {
    EXPECT_EQ(refusal_text(ensure_below_run_dir(run, target)),
              fmt::format("refused to write {}: it is not below {}, the directory this run writes "
                          "into (spec 128); nothing was written. A derived path must stay inside "
                          "the repository: check `[layout] derived_dir`",
                          target.string(), run.string()));
  }
  // Through the writer: nothing is written when a later entry leaves the run directory.
  auto result = write_derived_tree(
      plan_file_write(plan_shard_dir(plan(), by_spec, {{"a.json", ""}}), run / "..", "x.json", ""));
  EXPECT_TRUE(refusal_text(result).starts_with("refused to write "));
  // The shard entry before the bad one was valid, yet not even its directory was created.
  EXPECT_FALSE(repo.exists(".derived"));
}

TEST_F(DerivedTreeTest, TreeChangedByAnEarlierEntryStopsTheWritingPass) {
  // The first entry writes a file where the second expects a directory: the
  // checks pass, the writing pass stops with what was written so far.
  auto result = write_derived_tree(plan_shard_dir(
      plan_file_write(plan(), registry, "by-spec", "a file"), by_spec, {{"a.json", ""}}));
  ASSERT_FALSE(result.has_value());
  // An I/O error and not a refusal: a refusal promises that nothing was written, which is no
  // longer true at this point.
  EXPECT_EQ(result.error().kind(), ErrorKind::Io);
  EXPECT_EQ(result.error().message(),
            fmt::format("stopped at {}: it was a directory when the run was checked and is not one "
                        "now; the tree changed while this ran (spec 127 4), and earlier outputs of "
                        "this run may already be written",
                        by_spec.string()));
  // The output of the first entry stays; the writer does not undo finished work.
  EXPECT_EQ(repo.read(".derived/spec-registry/by-spec"), "a file");
}

TEST(DerivedDirPath, RefusesTheRepositoryRoot) {
  const fs::path root = "/repo";
  // Different spellings of the same place: all of them resolve to the root, so comparing with "."
  // alone would not be enough.
  for (std::string_view value : {"", ".", "./", "./.", ".//"}) {
    auto result = derived_dir_path(root, value);
    ASSERT_FALSE(result.has_value()) << value;
    EXPECT_EQ(result.error().kind(), ErrorKind::Config);
    EXPECT_EQ(result.error().message(),
              fmt::format("layout.derived_dir '{}' names the repository root: compile, index and "
                          "attest prune the derived tree and would prune the repository's own "
                          "files. Use a relative path of plain segments, such as '.derived'",
                          value));
  }
  // Accepted values are joined to the root. The path is worked out without a /repo directory
  // having to exist.
  EXPECT_EQ(derived_dir_path(root, ".derived").value(), fs::path("/repo/.derived"));
  EXPECT_EQ(derived_dir_path(root, "out/derived").value(), fs::path("/repo/out/derived"));
}

TEST(ListDirEntries, JsonFilesSortedWithTheirBytes) {
  TempDir dir;
  // A directory that does not exist yet is treated as empty and is not an error.
  EXPECT_TRUE(list_dir_entries(dir.path() / "missing").value().empty());
  dir.write("b.json", "B");
  dir.write("a.json", "A");
  dir.write("c.txt", "C");
  dir.write("Z.JSON", "z");
  // Sorted by name although b.json was written first. The extension is matched exactly, so Z.JSON
  // is left out along with c.txt.
  EXPECT_EQ(list_dir_entries(dir.path()).value(),
            (std::vector<DerivedFile>{{"a.json", "A"}, {"b.json", "B"}}));
  // A directory with a matching name is not skipped: reading it fails, and that failure ends the
  // whole listing.
  dir.write("sub.json/inner", "");
  auto result = list_dir_entries(dir.path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::Io);
  EXPECT_EQ(result.error().message(),
            fmt::format("read {}: Is a directory", (dir.path() / "sub.json").string()));
}

TEST(GlobSortedPaths, SortedByComponentWithoutRepeats) {
  // Chosen because the two orders disagree. As plain text a.b/x.md sorts before a/x.md, since '.'
  // comes before '/'; by component, a is shorter than a.b and comes first.
  TempDir dir;
  dir.write("a.b/x.md", "");
  dir.write("a/x.md", "");
  dir.write("a/y/x.md", "");
  std::vector<fs::path> expected = {dir.path() / "a/x.md", dir.path() / "a/y/x.md",
                                    dir.path() / "a.b/x.md"};
  // Two "**" reach each directory in several ways: each path comes once.
  auto found = glob_sorted_paths(dir.path(), "**/**/x.md");
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(glob_sorted_paths(dir.path(), "a/**x").empty());
}

TEST(GlobSortedPaths, RegularFilesOnlyWithLinksFollowed) {
  TempDir outer;
  // The root's own glob characters are never read as a pattern.
  fs::path root = outer.path() / "co[py]*";
  fs::create_directories(root / "docs/sub");
  std::ofstream(root / "docs/a.md") << "";
  // A directory whose name fits the pattern; it must be left out because it is not a regular file.
  fs::create_directories(root / "docs/dir.md");
  // The relative target is resolved from docs, so this link leads to a.md.
  fs::create_symlink("a.md", root / "docs/link.md");
  fs::create_symlink("missing.md", root / "docs/dangling.md");
  // The working link is listed under its own path, not its target's. The dangling one is dropped
  // without an error.
  std::vector<fs::path> expected = {root / "docs/a.md", root / "docs/link.md"};
  EXPECT_EQ(glob_sorted_paths(root, "docs/*.md"), expected);
  // A trailing "**" names directories only, so it yields nothing here.
  EXPECT_TRUE(glob_sorted_paths(root, "docs/**").empty());
}

}  // namespace
}  // namespace brackwell
