#pragma once
// The memory cmark-gfm takes while one body is rendered. A body's tree is
// thousands of small nodes and buffers that all die together, so they are
// handed out from blocks the thread keeps and taken back whole when the
// rendering ends, instead of one heap call each.

#include <cmark-gfm.h>

namespace brackwell::report {

// While one lives, mem() hands out memory that stays valid until the last
// one open on the thread ends; what is freed through mem() before then is
// mostly just left. Every thread has its own blocks.
class MarkdownArena {
 public:
  MarkdownArena();
  ~MarkdownArena();
  MarkdownArena(const MarkdownArena&) = delete;
  MarkdownArena& operator=(const MarkdownArena&) = delete;

  cmark_mem* mem();
};

}  // namespace brackwell::report
