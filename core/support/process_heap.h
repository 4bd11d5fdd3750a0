#pragma once
// The heap settings of a short run whose large buffers come and go, shared
// by every program's entry; called once, first thing in main.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace brackwell {
namespace detail {

// The heap is faulted in one page at a time as it grows, and on a virtual
// machine a fault costs more than the work done on the page. The heap is
// grown once by a large step and that range is offered huge pages, which
// fault in 2 MB at a time; nothing is touched here, so the resident size
// grows only with what is used. The step is large enough for the lists of
// a spec of a hundred megabytes.
inline void offer_huge_heap_pages() {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  constexpr int kStep = 1 << 30;
  const auto begin = reinterpret_cast<uintptr_t>(sbrk(0));
  // Every growth of the heap now takes this much more than it needs, which
  // reserves address space and nothing else.
  mallopt(M_TOP_PAD, kStep);
  void* first_growth = std::malloc(size_t{1} << 20);
  // Kept from being folded away with its free below.
  asm volatile("" : : "r"(first_growth) : "memory");
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (end - begin < static_cast<uintptr_t>(kStep)) {
    // The step was not granted (a strict overcommit limit, a small
    // machine): every later growth would ask for it again and could fail
    // where a plain one would not, so growth goes back to glibc's own pad.
    mallopt(M_TOP_PAD, 128 << 10);
    std::free(first_growth);
    return;
  }
  const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  if (end > first + kHuge) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  std::free(first_growth);
}

}  // namespace detail

inline void tune_process_heap() {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer replaces malloc with its own allocator, which these
  // settings do not reach; the large first growth would only be held in its
  // quarantine, mapped and unused, for the rest of the run.
#else
  // A run is short and its large buffers come and go: memory freed is kept
  // for reuse rather than handed back and faulted in again, which costs more
  // than the work done on it.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Nor is a large block mapped on its own: it would get no huge pages and
  // fault in 4 KB at a time. It comes from the heap too.
  mallopt(M_MMAP_MAX, 0);
  detail::offer_huge_heap_pages();
#endif
}

}  // namespace brackwell
