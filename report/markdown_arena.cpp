#include "report/markdown_arena.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace brackwell::report {
namespace {

constexpr size_t kAlign = 16;
// Each allocation is preceded by its size, for a realloc to copy.
constexpr size_t kHeader = 16;
constexpr size_t kBlockSize = size_t{1} << 20;

// As cmark-gfm's own allocator does: it has no way to report a failure.
[[noreturn]] void out_of_memory() {
  std::fputs("brackwell-report: out of memory\n", stderr);
  std::abort();
}

size_t round_up(size_t n) {
  if (n > SIZE_MAX - kHeader - kAlign) out_of_memory();
  return (n + kAlign - 1) & ~(kAlign - 1);
}

class Blocks {
 public:
  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
  ~Blocks() {
    for (Block& block : blocks_) {
      ASAN_UNPOISON_MEMORY_REGION(block.data, block.size);
      std::free(block.data);
    }
  }

  void* allocate(size_t size) {
    const size_t need = kHeader + round_up(size);
    if (blocks_.empty() || used_ + need > blocks_[current_].size) next_block(need);
    char* at = blocks_[current_].data + used_;
    // Under the address sanitizer only what was asked for is addressable:
    // the size header and the rounding stay poisoned, so an overrun by
    // cmark or by this arena is still caught.
    ASAN_UNPOISON_MEMORY_REGION(at, sizeof size);
    std::memcpy(at, &size, sizeof size);
    ASAN_POISON_MEMORY_REGION(at, sizeof size);
    ASAN_UNPOISON_MEMORY_REGION(at + kHeader, size);
    used_ += need;
    last_ = at + kHeader;
    return last_;
  }

  void* reallocate(void* pointer, size_t size) {
    if (pointer == nullptr) return allocate(size);
    char* payload = static_cast<char*>(pointer);
    size_t old = 0;
    ASAN_UNPOISON_MEMORY_REGION(payload - kHeader, sizeof old);
    std::memcpy(&old, payload - kHeader, sizeof old);
    ASAN_POISON_MEMORY_REGION(payload - kHeader, sizeof old);
    // A buffer that grows while nothing was handed out after it (cmark's
    // output and its strings) grows where it is.
    if (payload == last_) {
      const size_t start = static_cast<size_t>(payload - kHeader - blocks_[current_].data);
      const size_t need = kHeader + round_up(size);
      if (start + need <= blocks_[current_].size) {
        ASAN_UNPOISON_MEMORY_REGION(payload - kHeader, sizeof size);
        std::memcpy(payload - kHeader, &size, sizeof size);
        ASAN_POISON_MEMORY_REGION(payload - kHeader, sizeof size);
        ASAN_POISON_MEMORY_REGION(payload, std::max(old, size));
        ASAN_UNPOISON_MEMORY_REGION(payload, size);
        used_ = start + need;
        return payload;
      }
    }
    void* moved = allocate(size);
    std::memcpy(moved, payload, std::min(old, size));
    ASAN_POISON_MEMORY_REGION(payload, old);
    return moved;
  }

  // Only the latest allocation can be taken back before the reset.
  void release(void* pointer) {
    if (pointer == nullptr) return;
    size_t size = 0;
    char* payload = static_cast<char*>(pointer);
    ASAN_UNPOISON_MEMORY_REGION(payload - kHeader, sizeof size);
    std::memcpy(&size, payload - kHeader, sizeof size);
    ASAN_POISON_MEMORY_REGION(payload - kHeader, sizeof size);
    // Freed memory is left where it is, but no longer addressable.
    ASAN_POISON_MEMORY_REGION(payload, size);
    if (pointer != last_) return;
    used_ = static_cast<size_t>(payload - kHeader - blocks_[current_].data);
    last_ = nullptr;
  }

  // The blocks stay for the next rendering on this thread.
  void reset() {
    for (Block& block : blocks_) ASAN_POISON_MEMORY_REGION(block.data, block.size);
    current_ = 0;
    used_ = 0;
    last_ = nullptr;
  }

 private:
  struct Block {
    char* data;
    size_t size;
  };

  void next_block(size_t need) {
    while (current_ + 1 < blocks_.size()) {
      ++current_;
      used_ = 0;
      if (need <= blocks_[current_].size) return;
    }
    const size_t size = std::max(kBlockSize, need);
    char* data = static_cast<char*>(std::malloc(size));
    if (data == nullptr) out_of_memory();
    ASAN_POISON_MEMORY_REGION(data, size);
    blocks_.push_back({data, size});
    current_ = blocks_.size() - 1;
    used_ = 0;
  }

  std::vector<Block> blocks_;
  size_t current_ = 0;
  size_t used_ = 0;
  char* last_ = nullptr;
};

thread_local Blocks t_blocks;
thread_local int t_open = 0;

void* arena_calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) out_of_memory();
  void* memory = t_blocks.allocate(count * size);
  std::memset(memory, 0, count * size);
  return memory;
}

void* arena_realloc(void* pointer, size_t size) {
  return t_blocks.reallocate(pointer, size);
}

void arena_free(void* pointer) {
  t_blocks.release(pointer);
}

cmark_mem g_arena_mem = {arena_calloc, arena_realloc, arena_free};

}  // namespace

MarkdownArena::MarkdownArena() {
  ++t_open;
}

MarkdownArena::~MarkdownArena() {
  if (--t_open == 0) t_blocks.reset();
}

cmark_mem* MarkdownArena::mem() {
  return &g_arena_mem;
}

}  // namespace brackwell::report
