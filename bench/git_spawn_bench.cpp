// Times git children started through the process layer against the same
// children started by a shell loop (the floor): N `git rev-parse` calls each,
// in alternating slices of 100 so that a change in the machine's load falls
// on both sides alike, and prints the medians.
//
//   git_spawn_bench [CALLS=1000] [RUNS=7]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/git/revisions.h"
#include "core/git/scratch_dir.h"
#include "core/support/process.h"

namespace {

using namespace brackwell;
using Clock = std::chrono::steady_clock;

// Runs a child; the scratch repository is made with a fixed identity, the
// timed shell loop with this process's environment, as the layer's children.
bool run_ok(std::vector<std::string> argv, bool as_setup) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  if (as_setup) {
    spec.env = {{"GIT_AUTHOR_NAME", "bench"},
                {"GIT_AUTHOR_EMAIL", "bench@example.invalid"},
                {"GIT_COMMITTER_NAME", "bench"},
                {"GIT_COMMITTER_EMAIL", "bench@example.invalid"}};
  }
  auto result = run_process(spec);
  return result && result->success();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
  int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  auto scratch =
      create_scratch_dir({"bench", ScratchRetry::OnAnyFailure, "no temporary directory"});
  if (!scratch) {
    std::fprintf(stderr, "%s\n", scratch.error().message().c_str());
    return 2;
  }
  std::string root = scratch->path().string();
  if (!run_ok({"git", "init", "-q", root}, true) ||
      !run_ok({"git", "-C", root, "commit", "-q", "--allow-empty", "-m", "bench"}, true)) {
    std::fprintf(stderr, "cannot make the scratch repository\n");
    return 2;
  }

  // The same command line as resolve_revision, output discarded.
  constexpr int kSlice = 100;
  std::vector<double> layer, shell;
  for (int run = 0; run < runs; ++run) {
    double ours = 0, floor = 0;
    for (int done = 0; done < calls; done += kSlice) {
      int count = std::min(kSlice, calls - done);
      auto start = Clock::now();
      for (int i = 0; i < count; ++i) {
        if (!resolve_revision(root, "HEAD")) {
          std::fprintf(stderr, "rev-parse failed through the layer\n");
          return 2;
        }
      }
      ours += std::chrono::duration<double>(Clock::now() - start).count();
      std::string loop = fmt::format(
          "i=0; while [ $i -lt {} ]; do git -C '{}' rev-parse --verify --end-of-options HEAD "
          ">/dev/null || exit 1; i=$((i+1)); done",
          count, root);
      start = Clock::now();
      if (!run_ok({"sh", "-c", loop}, false)) {
        std::fprintf(stderr, "the shell loop failed\n");
        return 2;
      }
      floor += std::chrono::duration<double>(Clock::now() - start).count();
    }
    layer.push_back(ours);
    shell.push_back(floor);
  }
  double ours = median(layer), floor = median(shell);
  std::printf("%d x git rev-parse, median of %d runs\n", calls, runs);
  std::printf("  process layer  %8.3f s  %7.1f us/call\n", ours, ours / calls * 1e6);
  std::printf("  shell loop     %8.3f s  %7.1f us/call\n", floor, floor / calls * 1e6);
  std::printf("  layer / shell  %8.2f\n", ours / floor);
  return 0;
}
