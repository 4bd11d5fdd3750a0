#pragma once
// A small pool of worker threads for work that splits into independent
// items: each item's result lands in its own slot, so callers merge them in
// input order and the outcome never depends on the thread count. A pool of
// one thread runs everything on the caller's thread.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brackwell {

// One per hardware thread this process may run on, at least one.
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
  // here after the others have finished. Not to be called from a task.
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

}  // namespace brackwell
