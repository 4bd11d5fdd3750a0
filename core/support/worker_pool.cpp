#include "core/support/worker_pool.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <sched.h>

namespace brackwell {

// BRACKWELL_JOBS when it is a whole number from 1 to 1024; else the cores
// this process may run on: a run pinned to a few of them (by taskset or a
// container's cpuset) gets that many threads, not the machine's.
size_t default_worker_count() {
  if (const char* jobs = std::getenv("BRACKWELL_JOBS"); jobs && *jobs) {
    size_t value = 0;
    const char* end = jobs + std::strlen(jobs);
    auto [at, error] = std::from_chars(jobs, end, value);
    if (error == std::errc() && at == end && value >= 1 && value <= 1024) return value;
  }
  size_t n = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    size_t usable = static_cast<size_t>(CPU_COUNT(&allowed));
    if (usable > 0 && (n == 0 || usable < n)) n = usable;
  }
  return n == 0 ? 1 : n;
}

// Set on the threads of a batch while they run its tasks.
thread_local bool t_in_task = false;

// One batch at a time: the caller publishes it, every thread (the caller
// included) takes indices from one counter until none are left. The caller
// waits for the tasks, not for the threads: on a loaded machine a thread
// may wake only after every task is done, and then finds none left. The
// batch's fields stay as they are until every thread that entered it has
// left, so a thread that enters late never reaches a task it should not.
struct WorkerPool::Shared {
  std::mutex busy_lock;  // held by the caller of the batch that is running
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  std::vector<std::thread> threads;
  bool stopping = false;
  size_t generation = 0;  // counts published batches
  size_t active = 0;      // worker threads inside the current batch

  const std::function<void(size_t)>* task = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};         // tasks of the batch that have returned
  std::vector<std::exception_ptr> errors;  // by index, only when one was thrown
  std::atomic<bool> any_error{false};

  void run_batch() {
    t_in_task = true;
    struct Leave {
      ~Leave() { t_in_task = false; }
    } leave;
    for (;;) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        (*task)(i);
      } catch (...) {
        std::lock_guard<std::mutex> guard(lock);
        if (errors.empty()) errors.resize(count);
        errors[i] = std::current_exception();
        any_error = true;
      }
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        std::lock_guard<std::mutex> guard(lock);
        done.notify_one();
      }
    }
  }

  void work() {
    size_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait(guard, [&] { return stopping || generation != seen; });
        if (stopping) return;
        seen = generation;
        ++active;
      }
      run_batch();
      std::lock_guard<std::mutex> guard(lock);
      if (--active == 0) done.notify_one();
    }
  }
};

WorkerPool::WorkerPool(size_t threads)
    : size_(threads == 0 ? default_worker_count() : threads), shared_(std::make_unique<Shared>()) {
  shared_->threads.reserve(size_ - 1);
  for (size_t i = 1; i < size_; ++i) shared_->threads.emplace_back([this] { shared_->work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  for (std::thread& thread : shared_->threads) thread.join();
}

void WorkerPool::for_each(size_t count, const std::function<void(size_t)>& task) {
  if (count == 0) return;
  Shared& s = *shared_;
  std::unique_lock<std::mutex> busy(s.busy_lock, std::defer_lock);
  if (s.threads.empty() || count == 1 || t_in_task || !busy.try_lock()) {
    // As on the threads: every task runs, the first failure is rethrown.
    std::exception_ptr first;
    for (size_t i = 0; i < count; ++i) {
      try {
        task(i);
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
    return;
  }
  {
    std::unique_lock<std::mutex> guard(s.lock);
    // Threads that entered the last batch late leave it before it changes.
    s.done.wait(guard, [&] { return s.active == 0; });
    s.task = &task;
    s.count = count;
    s.next = 0;
    s.finished = 0;
    s.errors.clear();
    s.any_error = false;
    ++s.generation;
  }
  s.wake.notify_all();
  s.run_batch();
  std::unique_lock<std::mutex> guard(s.lock);
  s.done.wait(guard, [&] { return s.finished.load(std::memory_order_acquire) == count; });
  if (!s.any_error) return;
  for (std::exception_ptr& error : s.errors)
    if (error) std::rethrow_exception(std::exchange(error, nullptr));
}

// Never destroyed: its threads hold per-thread state of the libraries they
// called (OpenSSL's among them), which those libraries' exit handlers, run
// before static destructors, would no longer free if the threads ended then.
WorkerPool& shared_worker_pool() {
  static WorkerPool* const pool = new WorkerPool;
  return *pool;
}

}  // namespace brackwell
