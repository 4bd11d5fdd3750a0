// The worker pool: every index run once, results in index order, and a
// failure reported as the serial loop would report it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/support/worker_pool.h"

namespace brackwell {
namespace {

TEST(WorkerPool, RunsEveryIndexOnceWithResultsInOrder) {
  for (size_t threads : {1, 2, 8}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.size(), threads);
    // Batches one after another on one pool, including empty ones.
    for (size_t count : {0, 1, 3, 1000}) {
      std::vector<std::atomic<int>> runs(count);
      pool.for_each(count, [&](size_t i) { ++runs[i]; });
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << threads << " " << count;
      std::vector<std::string> mapped = pool.map(count, [](size_t i) { return std::to_string(i); });
      ASSERT_EQ(mapped.size(), count);
      for (size_t i = 0; i < count; ++i) EXPECT_EQ(mapped[i], std::to_string(i));
    }
  }
  EXPECT_GE(WorkerPool().size(), 1u);
  EXPECT_EQ(WorkerPool().size(), default_worker_count());
}

// BRACKWELL_JOBS sets the count when it is a whole number in range; any
// other value leaves the count of usable cores.
TEST(WorkerPool, CountFromTheEnvironment) {
  const char* before = std::getenv("BRACKWELL_JOBS");
  const std::string saved = before ? before : "";
  ::unsetenv("BRACKWELL_JOBS");
  const size_t cores = default_worker_count();
  const struct {
    const char* value;
    size_t expected;
  } cases[] = {
      {"1", 1},      {"8", 8},      {"1024", 1024}, {"0", cores}, {"1025", cores},
      {"-2", cores}, {"3x", cores}, {" 4", cores},  {"", cores},  {"99999999999999999999", cores}};
  for (const auto& c : cases) {
    ::setenv("BRACKWELL_JOBS", c.value, 1);
    EXPECT_EQ(default_worker_count(), c.expected) << "'" << c.value << "'";
  }
  ::setenv("BRACKWELL_JOBS", "3", 1);
  EXPECT_EQ(WorkerPool().size(), 3u);
  if (before)
    ::setenv("BRACKWELL_JOBS", saved.c_str(), 1);
  else
    ::unsetenv("BRACKWELL_JOBS");
}

// Batches in quick succession: a thread that wakes only after a batch is
// done must neither run a task of it nor take one of the next batch's twice.
TEST(WorkerPool, ManyShortBatchesInARow) {
  WorkerPool pool(8);
  for (int batch = 0; batch < 3000; ++batch) {
    const size_t count = 1 + batch % 5;
    std::vector<std::atomic<int>> runs(count);
    pool.for_each(count, [&](size_t i) { ++runs[i]; });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << batch << " " << i;
  }
}

// Every task still runs; the caller sees the failure of the lowest index.
TEST(WorkerPool, RethrowsTheFailureOfTheLowestIndex) {
  for (size_t threads : {1, 4}) {
    WorkerPool pool(threads);
    std::atomic<int> ran{0};
    try {
      pool.for_each(100, [&](size_t i) {
        ++ran;
        if (i == 17 || i == 60) throw std::runtime_error("task " + std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "task 17");
    }
    EXPECT_EQ(ran, 100);
    // The pool is still usable.
    std::atomic<int> after{0};
    pool.for_each(10, [&](size_t) { ++after; });
    EXPECT_EQ(after, 10);
  }
}

// A pool asked again from inside one of its tasks, or from a second thread
// while it is busy, runs that batch on the asking thread: nothing is lost or
// run twice, and nothing waits for itself.
TEST(WorkerPool, ABusyPoolRunsFurtherBatchesOnTheCaller) {
  WorkerPool pool(4);
  std::vector<std::atomic<int>> runs(40 * 10);
  pool.for_each(40, [&](size_t outer) {
    pool.for_each(10, [&](size_t inner) { ++runs[outer * 10 + inner]; });
  });
  for (const std::atomic<int>& run : runs) EXPECT_EQ(run, 1);

  std::vector<std::atomic<int>> a(2000), b(2000);
  std::thread other([&] { shared_worker_pool().for_each(b.size(), [&](size_t i) { ++b[i]; }); });
  shared_worker_pool().for_each(a.size(), [&](size_t i) { ++a[i]; });
  other.join();
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == 1 && b[i] == 1) << i;
}

}  // namespace
}  // namespace brackwell
