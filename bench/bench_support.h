#pragma once
// What the benchmarks over source trees share: the source files, the
// parse-only floor (the files read and parsed by tree-sitter, nothing else)
// and medians of repeated runs.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/support/file_text.h"
#include "core/symbols/symbol_build.h"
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

struct SourceFiles {
  std::vector<std::filesystem::path> files;
  uint64_t bytes = 0;
};

// The files the symbol tables read, in package order, and their size.
inline SourceFiles list_source_files(const std::vector<PackageSources>& packages) {
  SourceFiles out;
  for (const PackageSources& package : packages)
    for (const std::filesystem::path& file : package.files) {
      out.files.push_back(file);
      out.bytes += std::filesystem::file_size(file);
    }
  return out;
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
double elapsed_ms(Run&& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of a[i] / b[i]: times taken in the same repeat.
inline double median_ratio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return median(std::move(ratios));
}

template <class Run>
double median_ms(int runs, Run&& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(elapsed_ms(run));
  return median(std::move(times));
}

}  // namespace brackwell::bench
