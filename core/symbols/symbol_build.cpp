#include "core/symbols/symbol_build.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>

#include "core/support/file_text.h"
#include "core/support/tree_walk.h"
#include "core/symbols/rust_items.h"
#include "core/symbols/typescript_symbols.h"
#include "core/workspace/crate_library.h"
#include "core/workspace/repo_paths.h"
#include "core/workspace/source_files.h"

namespace brackwell {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTypeScriptExtensions[] = {"ts", "tsx"};
constexpr std::string_view kRustExtensions[] = {"rs"};

bool is_rust_package(PackageKind kind) {
  return kind == PackageKind::RustLib || kind == PackageKind::RustBin ||
         kind == PackageKind::RustLibBin;
}

fs::path package_dir(const fs::path& root, const PackageRecord& package) {
  return root / package.path;
}

std::string_view without_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::vector<std::string> segments_below(const fs::path& directory, const fs::path& file) {
  return collect_module_segments(file.lexically_relative(directory));
}

// src/components/Button.test.tsx gives src, components, Button; an index
// file stands for its directory.
std::vector<std::string> typescript_segments(const fs::path& directory, const fs::path& file) {
  std::vector<std::string> segments = segments_below(directory, file);
  if (segments.empty()) return segments;
  std::string& last = segments.back();
  last.erase(std::min(last.find('.'), last.size()));
  if (last == "index") segments.pop_back();
  return segments;
}

// src/config/mod.rs and src/config.rs are both config; lib, main and mod
// stand for their directory.
std::vector<std::string> rust_segments(const fs::path& source_dir, const fs::path& file) {
  std::vector<std::string> segments = segments_below(source_dir, file);
  if (segments.empty()) return segments;
  std::string& last = segments.back();
  while (last.ends_with(".rs")) last.resize(last.size() - 3);
  if (last == "lib" || last == "mod" || last == "main") segments.pop_back();
  return segments;
}

struct FileJob {
  const PackageSources* package;
  const fs::path* path;
};

SymbolCollector extract_file(SyntaxParser& parser, const fs::path& root, const FileJob& job) {
  SymbolCollector collector;
  const PackageSources& package = *job.package;
  const fs::path& path = *job.path;
  const bool rust = is_rust_package(package.package.kind);
  if (!rust && path.native().ends_with(".d.ts")) return collector;
  Result<std::string> bytes = read_file_bytes(path);
  if (!bytes) return collector;
  const std::string file = to_repo_relative(root, path);
  std::string_view text = without_bom(*bytes);
  if (rust) {
    std::vector<std::string> segments;
    if (path != package.crate_root) segments = rust_segments(package.segments_dir, path);
    collect_rust_file(collector, parser, text, package.head, segments, file);
  } else {
    Grammar grammar = path.extension() == ".tsx" ? Grammar::Tsx : Grammar::TypeScript;
    collect_typescript_file(collector, parser, grammar, text, package.head,
                            typescript_segments(package.segments_dir, path), file);
  }
  return collector;
}

// Runs `produce(parser, index)` for every index below `count` on up to
// `threads` threads, each with its own parser, and hands the results to
// `consume` on this thread in index order, each as soon as it and those
// before it are ready. The first exception a producer throws is rethrown
// here once every thread has stopped.
template <class Produce, class Consume>
void produce_in_order(size_t count, unsigned threads, Produce&& produce, Consume&& consume) {
  if (threads <= 1 || count <= 1) {
    SyntaxParser parser;
    for (size_t i = 0; i < count; ++i) consume(produce(parser, i));
    return;
  }
  using Item = std::invoke_result_t<Produce&, SyntaxParser&, size_t>;
  std::vector<std::optional<Item>> items(count);
  std::vector<std::atomic<bool>> ready(count);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  auto worker = [&] {
    SyntaxParser parser;
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      if (!failed) {
        try {
          items[i].emplace(produce(parser, i));
        } catch (...) {
          if (!failed.exchange(true)) failure = std::current_exception();
        }
      }
      // Every index is marked, so the consumer never waits on a lost one.
      ready[i].store(true, std::memory_order_release);
      ready[i].notify_one();
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < std::min<size_t>(threads, count); ++t) pool.emplace_back(worker);
    for (size_t i = 0; i < count && !failed; ++i) {
      ready[i].wait(false, std::memory_order_acquire);
      if (!items[i]) break;
      consume(std::move(*items[i]));
      items[i].reset();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void walk_source_files(const fs::path& directory, std::span<const std::string_view> extensions,
                       const fs::path& root, const ExcludedPathTest& excluded,
                       const LayoutConfig& layout, std::vector<fs::path>& files) {
  WalkRules rules;
  rules.links = LinkMode::Follow;
  rules.step = [&](const WalkEntry& entry) {
    if ((excluded && excluded(fs::path(entry.path))) || layout.is_in_state_dir(entry.rel))
      return WalkStep::Skip;
    if (entry.type == EntryType::Directory) return WalkStep::Enter;
    std::string_view extension = file_extension(entry.name());
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end()
               ? WalkStep::Take
               : WalkStep::Skip;
  };
  for (WalkEntry& entry : walk_tree(directory.string(), to_repo_relative(root, directory), rules,
                                    shared_worker_pool()))
    files.emplace_back(std::move(entry.path));
}

std::vector<PackageSources> collect_symbol_sources(const fs::path& root,
                                                   std::span<const PackageRecord> packages,
                                                   const ExcludedPathTest& excluded,
                                                   const LayoutConfig& layout) {
  std::vector<PackageSources> out;
  out.reserve(packages.size());
  for (const PackageRecord& package : packages) {
    PackageSources sources{package, {}, package.name, package_dir(root, package), std::nullopt};
    if (is_rust_package(package.kind)) {
      CrateLibrary library = read_crate_library(root, package);
      sources.head = std::move(library.crate_name);
      sources.segments_dir = std::move(library.source_dir);
      sources.crate_root = std::move(library.root_file);
      walk_source_files(sources.segments_dir, kRustExtensions, root, excluded, layout,
                        sources.files);
    } else {
      walk_source_files(sources.segments_dir, kTypeScriptExtensions, root, excluded, layout,
                        sources.files);
    }
    std::sort(sources.files.begin(), sources.files.end());
    out.push_back(std::move(sources));
  }
  return out;
}

SymbolTables build_symbol_tables(const fs::path& root, std::span<const PackageSources> packages,
                                 unsigned threads) {
  std::vector<FileJob> jobs;
  for (const PackageSources& package : packages)
    for (const fs::path& path : package.files) jobs.push_back(FileJob{&package, &path});
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  SymbolCollector collector;
  produce_in_order(
      jobs.size(), threads,
      [&](SyntaxParser& parser, size_t i) { return extract_file(parser, root, jobs[i]); },
      [&](SymbolCollector&& file) { collector.absorb(std::move(file)); });
  return std::move(collector).finish();
}

}  // namespace brackwell
