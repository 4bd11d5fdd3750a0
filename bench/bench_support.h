#pragma once
// What the benchmarks over source trees share: the parse-only floor (the
// files read and parsed by tree-sitter, nothing else) and medians of
// repeated runs.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/support/file_text.h"
#include "core/symbols/syntax_tree.h"

namespace brackwell::bench {

template <class Work>
void parallel(size_t count, unsigned threads, Work&& work) {
  if (threads <= 1) {  // on this thread, as the build does
    SyntaxParser parser;
    for (size_t i = 0; i < count; ++i) work(parser, i);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      SyntaxParser parser;
      for (size_t i; (i = next.fetch_add(1)) < count;) work(parser, i);
    });
}

// The number of files that parsed.
inline size_t parse_only(const std::vector<std::filesystem::path>& files, unsigned threads) {
  std::atomic<size_t> parsed{0};
  parallel(files.size(), threads, [&](SyntaxParser& parser, size_t i) {
    Result<std::string> bytes = read_file_bytes(files[i]);
    if (!bytes) return;
    const std::string ext = files[i].extension().string();
    const Grammar grammar = ext == ".rs"    ? Grammar::Rust
                            : ext == ".tsx" ? Grammar::Tsx
                                            : Grammar::TypeScript;
    if (parser.parse(grammar, *bytes)) ++parsed;
  });
  return parsed;
}

template <class Run>
double median_ms(int runs, Run&& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace brackwell::bench
