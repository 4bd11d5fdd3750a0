// The temporary files a killed writer left beside its targets go with the
// next run that writes there; a live run's, and anything else, stay.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/compact/apply.h"
#include "core/derived/derived_tree.h"
#include "core/support/dir_fd.h"
#include "core/support/unique_fd.h"
#include "tests/support/e2e.h"

namespace brackwell {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The pid of a process that has run and been reaped.
pid_t dead_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::string temp_name(pid_t pid, int n) {
  return fmt::format(".brackwell-{}-{}.tmp", pid, n);
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(TempLeftovers, OnlyTheFilesOfWritersNoLongerRunningGo) {
  TempDir dir;
  const pid_t dead = dead_pid();
  const std::vector<std::string> gone = {temp_name(dead, 0), temp_name(dead, 17)};
  std::vector<std::string> kept = {
      temp_name(::getpid(), 0),   // this run's own
      temp_name(::getppid(), 3),  // a live process's, whatever it is
      temp_name(dead, 1),         // locked: its writer lives where the pid means nothing
      fmt::format(".brackwell-{}-x.tmp", dead),
      fmt::format(".brackwell-{}.tmp", dead),
      fmt::format("brackwell-{}-0.tmp", dead),
      fmt::format(".brackwell-{}-0.tmp.json", dead),
      ".brackwell--0.tmp",
      fmt::format(".brackwell-0{}-0.tmp", dead),  // no writer puts a leading zero
      fmt::format(".brackwell-{}-00.tmp", dead),
      ".brackwell-0-0.tmp",
      ".brackwell-99999999999-0.tmp",
      "001-a.json",
  };
  for (const std::string& name : gone) dir.write(name, "half");
  for (const std::string& name : kept) dir.write(name, "kept");
  UniqueFd holder(::open((dir.path() / temp_name(dead, 1)).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
  // Not regular files: never a writer's.
  fs::create_directory(dir.path() / temp_name(dead, 2));
  fs::create_symlink("001-a.json", dir.path() / temp_name(dead, 4));
  kept.push_back(temp_name(dead, 2));
  kept.push_back(temp_name(dead, 4));

  UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  remove_dead_temp_files(fd.get());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>(kept.begin(), kept.end()));
  EXPECT_EQ(dir.read("001-a.json"), "kept");

  // Once its holder lets go, the locked one goes too.
  holder.reset();
  remove_dead_temp_files(fd.get());
  EXPECT_FALSE(dir.exists(temp_name(dead, 1)));
}

TEST(TempLeftovers, TheWritersSweepTheDirectoriesTheyWrite) {
  TempDir repo;
  const pid_t dead = dead_pid();
  const fs::path by_spec = repo.path() / ".derived/spec-registry/by-spec";
  const fs::path registry = by_spec.parent_path();
  const std::string left = temp_name(dead, 0);
  const std::string live = temp_name(::getppid(), 0);
  for (const fs::path& dir : {by_spec, registry}) {
    repo.write((dir / left).lexically_relative(repo.path()).string(), "half");
    repo.write((dir / live).lexically_relative(repo.path()).string(), "half");
  }
  // The shard already holds its bytes, so nothing needs writing there.
  repo.write((by_spec / "001-a.json").lexically_relative(repo.path()).string(), "{}\n");
  DerivedTree plan = new_derived_tree(repo.path());
  plan = plan_shard_dir(std::move(plan), by_spec, {{"001-a.json", "{}\n"}});
  plan = plan_file_write(std::move(plan), registry, "build-meta.json", "{}\n");
  ASSERT_TRUE(write_derived_tree(std::move(plan)).has_value());
  for (const fs::path& dir : {by_spec, registry}) {
    EXPECT_FALSE(fs::exists(dir / left)) << dir;
    EXPECT_TRUE(fs::exists(dir / live)) << dir;
  }

  repo.write("docs/x.md", "x\n");
  repo.write("docs/" + left, "half");
  CompactionResult compaction;
  compaction.writes = {{"docs/x.md", "docs/x.md", "rewritten\n"}};
  compaction.map_text = "# Corpus map\n";
  repo.write("maps/" + left, "half");
  ASSERT_TRUE(apply_compaction(repo.path(), compaction, "maps/corpus-map.md").has_value());
  EXPECT_FALSE(repo.exists("docs/" + left));
  EXPECT_FALSE(repo.exists("maps/" + left));
  EXPECT_EQ(repo.read("docs/x.md"), "rewritten\n");
}

}  // namespace
}  // namespace brackwell
