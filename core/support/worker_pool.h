#pragma once
// A small pool of worker threads for work that splits into independent
// items: each item's result lands in its own slot, so callers merge them in
// input order and the outcome never depends on the thread count. A pool of
// one thread runs everything on the caller's thread.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brackwell {

// BRACKWELL_JOBS when set to a count from 1 to 1024, else one per hardware
// thread this process may run on, at least one.
size_t default_worker_count();

class WorkerPool {
 public:
  // 0 means default_worker_count(). The calling thread is one of them.
  explicit WorkerPool(size_t threads = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  size_t size() const { return size_; }

  // Calls task(i) once for every i below count and returns when all are
  // done. When tasks throw, the exception of the lowest index is rethrown
  // here after the others have finished. Called from inside a task, or while
  // another thread has the pool busy, it runs the tasks on the caller alone.
  void for_each(size_t count, const std::function<void(size_t)>& task);

  // task(i) for every i, the results in index order.
  template <class F>
  auto map(size_t count, F&& task) -> std::vector<decltype(task(size_t{}))> {
    std::vector<decltype(task(size_t{}))> out(count);
    for_each(count, [&](size_t i) { out[i] = task(i); });
    return out;
  }

 private:
  struct Shared;
  size_t size_;
  std::unique_ptr<Shared> shared_;
};

// The pool of default_worker_count() threads that runs the library's work
// when no thread count is given, made on first use and kept for the process,
// so that one run starts its threads once.
WorkerPool& shared_worker_pool();

// The shared pool for a thread count of 0, else a pool of that many threads
// of its own.
class PoolFor {
 public:
  explicit PoolFor(size_t workers) {
    if (workers != 0) own_.emplace(workers);
  }
  WorkerPool& operator*() { return own_ ? *own_ : shared_worker_pool(); }

 private:
  std::optional<WorkerPool> own_;
};

// Lets the items go on the pool's threads: freeing a corpus of records one
// small block after another costs a run more than the work done on them.
template <class T>
void release_on(WorkerPool& pool, std::vector<T>& items) {
  pool.for_each(items.size(), [&](size_t i) { T gone = std::move(items[i]); });
  items.clear();
}

}  // namespace brackwell
