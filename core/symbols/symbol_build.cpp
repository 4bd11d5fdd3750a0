/*
 * Turns the source files of packages into one merged set of symbol tables. collect_symbol_sources
 * lists the files of each package; build_symbol_tables parses them on the pool, then reads in
 * rounds the further Rust files that parsed ones name through `mod`, and merges the collectors in
 * slot order. Both kinds of read go through extract_with_memo, which consults the process-wide
 * active_memo while a ScopedSymbolParseMemo has one installed. The PackageSources passed in must
 * stay unchanged during a build, because the jobs hold pointers into them.
 */
#include "core/symbols/symbol_build.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "core/support/file_text.h"
#include "core/support/text.h"
#include "core/support/tree_walk.h"
#include "core/support/worker_pool.h"
#include "core/symbols/rust_items.h"
#include "core/symbols/typescript_symbols.h"
#include "core/workspace/crate_library.h"
#include "core/workspace/link_guard.h"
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

std::vector<std::string> segments_below(const fs::path& directory, const fs::path& file) {
  return collect_module_segments(file.lexically_relative(directory));
}

// src/components/Button.test.tsx gives src, components, Button; an index
// file stands for its directory.
std::vector<std::string> typescript_segments(const fs::path& directory, const fs::path& file) {
  std::vector<std::string> segments = segments_below(directory, file);
  // back() below needs at least one element.
  if (segments.empty()) return segments;
  std::string& last = segments.back();
  // Cuts at the first dot, so Button.test.tsx becomes Button. Without a dot, find gives npos, and
  // min turns that into the size, so erase removes nothing instead of throwing.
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

// Both pointers borrow from the caller's PackageSources, so copying a job is cheap but it must not
// outlive them.
struct FileJob {
  const PackageSources* package;
  const fs::path* path;
};

// Where a module whose source cannot be known lies: the crate's package
// directory, or its source directory for a crate at the repository root.
std::string crate_dir_of(const fs::path& root, const PackageSources& package) {
  if (!package.package.path.empty() && package.package.path != ".") return package.package.path;
  return to_repo_relative(root, package.segments_dir);
}

bool is_mod_rs(const PackageSources& package, const fs::path& path) {
  // The declared root counts under any file name; the stem test below covers the other files whose
  // submodules lie beside them. A plain config.rs gives false.
  if (path == package.crate_root) return true;
  std::string stem = path.stem().string();
  return stem == "lib" || stem == "main" || stem == "mod";
}

// Null when no memo is installed. It is atomic because pool threads load it, but that does not
// extend the memo's life: builds must finish before the memo goes away.
std::atomic<SymbolParseMemo*> active_memo{nullptr};

// Everything a file's extraction depends on besides its bytes.
std::string memo_key(char kind, std::string_view file, std::string_view head,
                     std::string_view crate_dir, bool mod_rs,
                     const std::vector<std::string>& segments) {
  std::string key;
  key.reserve(file.size() + head.size() + crate_dir.size() + 8);
  key.push_back(kind);
  // The NUL after each part keeps the boundaries distinct: without it, "ab" then "c" and "a" then
  // "bc" would give the same key.
  for (std::string_view part : {file, head, crate_dir}) {
    key.append(part);
    key.push_back('\0');
  }
  key.push_back(mod_rs ? '1' : '0');
  // The segments come last, each led by a NUL, so their varying number cannot blur the fixed parts
  // before them.
  for (const std::string& segment : segments) {
    key.push_back('\0');
    key.append(segment);
  }
  return key;
}

// The memo's result for the key and bytes, or parse(collector, follow) kept there.
template <class Parse>
SymbolCollector extract_with_memo(const std::string& key, std::string&& bytes,
                                  std::vector<RustModuleFile>& follow, const Parse& parse) {
  // Loaded once, so the lookup and the later store use the same memo.
  SymbolParseMemo* memo = active_memo.load();
  if (memo)
    if (std::optional<SymbolParseMemo::Entry> kept = memo->find(key, bytes)) {
      // The follow list is part of the result: if a hit dropped it, the modules this file names
      // would not be queued by the caller.
      follow = std::move(kept->follow);
      return std::move(kept->collector);
    }
  SymbolCollector collector;
  // The counter is per thread and parse runs on this thread, so other workers cannot disturb the
  // comparison. If it reads 5 before and 5 after, the result is kept; at 6 it is not.
  const uint64_t lookups = included_lookups_on_this_thread();
  parse(collector, std::string_view(bytes));
  // A parse that followed an include depends on other files' bytes too,
  // which the key does not hold: it is not kept.
  if (memo && included_lookups_on_this_thread() == lookups) {
    // Sealed before the copy, since entries hold sealed collectors. build_symbol_tables seals each
    // collector again after a hit or a store, so seal must accept one already sealed.
    collector.seal();
    memo->keep(key, {std::move(bytes), collector, follow});
  }
  return collector;
}

// An included file as the working tree holds it, never through a link that
// leads out of the repository.
IncludeReader working_tree_reader(const fs::path& root) {
  // Captures root by value, so the reader does not depend on the caller's path staying alive.
  return [root](const std::string& file) -> std::optional<std::string> {
    // Comes before the file test, because is_regular_file follows links and would accept a target
    // outside the repository.
    if (find_link_out(root, file)) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(root / file, ec)) return std::nullopt;
    Result<std::string> bytes = read_file_bytes(root / file);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  };
}

SymbolCollector extract_file(SyntaxParser& parser, const fs::path& root, const FileJob& job,
                             const std::string& crate_dir, IncludedFiles& includes,
                             std::vector<RustModuleFile>& follow) {
  const PackageSources& package = *job.package;
  const fs::path& path = *job.path;
  const bool rust = is_rust_package(package.package.kind);
  // Declaration files also end in .ts, so the whole suffix is checked. The empty collector still
  // fills the job's slot.
  if (!rust && path.native().ends_with(".d.ts")) return {};
  Result<std::string> bytes = read_file_bytes(path);
  if (!bytes) return {};
  const std::string file = to_repo_relative(root, path);
  if (rust) {
    RustFileInfo info{package.head, {},        file,     is_mod_rs(package, path),
                      false,        crate_dir, &includes};
    // The crate root keeps empty segments whatever its name. A root at src/engine.rs would
    // otherwise be read as module engine instead of the crate.
    if (path != package.crate_root) info.segments = rust_segments(package.segments_dir, path);
    return extract_with_memo(
        memo_key('r', file, package.head, crate_dir, info.mod_rs, info.segments), std::move(*bytes),
        follow, [&](SymbolCollector& collector, std::string_view text) {
          collect_rust_file(collector, parser, drop_byte_order_mark(text), info, &follow);
        });
  }
  // TypeScript and TSX read angle brackets differently: `<T>x` is a type assertion in .ts but
  // starts an element in .tsx, so each needs its own grammar.
  const Grammar grammar = path.extension() == ".tsx" ? Grammar::Tsx : Grammar::TypeScript;
  const std::vector<std::string> segments = typescript_segments(package.segments_dir, path);
  return extract_with_memo(
      memo_key(grammar == Grammar::Tsx ? 'x' : 't', file, package.head, "", false, segments),
      std::move(*bytes), follow, [&](SymbolCollector& collector, std::string_view text) {
        collect_typescript_file(collector, parser, grammar, drop_byte_order_mark(text),
                                package.head, segments, file);
      });
}

// A file that a `mod` declaration names, read as that module.
struct FollowJob {
  const PackageSources* package;
  const std::string* crate_dir;
  RustModuleFile module;
};

// Unlike extract_file, takes the segments and mod_rs from the `mod` declaration rather than from
// the path. The key kind 'f' keeps these results apart from 'r' ones, because `followed` changes
// which files are appended to follow.
SymbolCollector extract_followed_file(SyntaxParser& parser, const fs::path& root,
                                      const FollowJob& job, IncludedFiles& includes,
                                      std::vector<RustModuleFile>& follow) {
  Result<std::string> bytes = read_file_bytes(root / job.module.file);
  if (!bytes) return {};
  RustFileInfo info{job.package->head,
                    job.module.segments,
                    job.module.file,
                    job.module.mod_rs,
                    true,
                    *job.crate_dir,
                    &includes};
  return extract_with_memo(
      memo_key('f', job.module.file, job.package->head, *job.crate_dir, job.module.mod_rs,
               job.module.segments),
      std::move(*bytes), follow, [&](SymbolCollector& collector, std::string_view text) {
        collect_rust_file(collector, parser, drop_byte_order_mark(text), info, &follow);
      });
}

// One parser for each thread of the pool, kept for the thread's life.
SyntaxParser& thread_parser() {
  // Workers never share a parser, so parsing needs no lock.
  thread_local SyntaxParser parser;
  return parser;
}

}  // namespace

void walk_source_files(const fs::path& directory, std::span<const std::string_view> extensions,
                       const fs::path& root, const ExcludedPathTest& excluded,
                       const LayoutConfig& layout, std::vector<fs::path>& files, WorkerPool& pool) {
  WalkRules rules;
  rules.links = LinkMode::Follow;
  rules.step = [&](const WalkEntry& entry) {
    // Tested before the directory case, so an excluded directory is skipped with all below it. An
    // empty `excluded` is checked first because calling an empty std::function throws.
    if ((excluded && excluded(fs::path(entry.path))) || layout.is_in_state_dir(entry.rel))
      return WalkStep::Skip;
    if (entry.type == EntryType::Directory) return WalkStep::Enter;
    std::string_view extension = file_extension(entry.name());
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end()
               ? WalkStep::Take
               : WalkStep::Skip;
  };
  for (WalkEntry& entry :
       walk_tree(directory.string(), to_repo_relative(root, directory), rules, pool))
    files.emplace_back(std::move(entry.path));
}

std::vector<PackageSources> collect_symbol_sources(const fs::path& root,
                                                   std::span<const PackageRecord> packages,
                                                   const ExcludedPathTest& excluded,
                                                   const LayoutConfig& layout, WorkerPool& pool) {
  // The walks inside these tasks use the same pool, so it has to allow work started from within
  // its own tasks.
  return pool.map(packages.size(), [&](size_t i) {
    const PackageRecord& package = packages[i];
    // These values suit an npm package; the Rust branch replaces the head and directory and sets
    // the crate root.
    PackageSources sources{package, {}, package.name, package_dir(root, package), std::nullopt};
    if (is_rust_package(package.kind)) {
      CrateLibrary library = read_crate_library(root, package);
      sources.head = std::move(library.crate_name);
      sources.segments_dir = std::move(library.source_dir);
      sources.crate_root = std::move(library.root_file);
      walk_source_files(sources.segments_dir, kRustExtensions, root, excluded, layout,
                        sources.files, pool);
    } else {
      walk_source_files(sources.segments_dir, kTypeScriptExtensions, root, excluded, layout,
                        sources.files, pool);
    }
    // This order becomes the job order and so the merge order.
    std::sort(sources.files.begin(), sources.files.end());
    return sources;
  });
}

SymbolTables build_symbol_tables(const fs::path& root, std::span<const PackageSources> packages,
                                 WorkerPool& pool) {
  std::vector<FileJob> jobs;
  std::vector<std::string> crate_dirs;
  // job_crate_dirs keeps addresses of these strings, so the vector must not reallocate while it is
  // filled. One string is pushed per package, which this capacity covers.
  crate_dirs.reserve(packages.size());
  std::vector<const std::string*> job_crate_dirs;
  for (const PackageSources& package : packages) {
    crate_dirs.push_back(is_rust_package(package.package.kind) ? crate_dir_of(root, package)
                                                               : std::string());
    for (const fs::path& path : package.files) {
      jobs.push_back(FileJob{&package, &path});
      job_crate_dirs.push_back(&crate_dirs.back());
    }
  }
  IncludedFiles includes(working_tree_reader(root));
  // Each job writes only its own slot here and in follows, so the threads need no lock and the
  // order does not depend on which finishes first.
  std::vector<SymbolCollector> collectors(jobs.size());
  std::vector<std::vector<RustModuleFile>> follows(jobs.size());
  pool.for_each(jobs.size(), [&](size_t i) {
    collectors[i] =
        extract_file(thread_parser(), root, jobs[i], *job_crate_dirs[i], includes, follows[i]);
    collectors[i].seal();
  });

  // The files that `mod` declarations name beyond the walk's ids, read in
  // rounds, each file once per module; the rounds are bounded like inline
  // modules, so a chain of `#[path]`s cannot grow without end, and a file
  // is read as at most as many modules, so that a file naming itself many
  // times cannot multiply the reads from round to round.
  std::set<std::pair<std::string, std::string>> seen;
  // Counts the distinct modules each file is queued as: the 32nd is still read, the 33rd is
  // dropped.
  std::map<std::string, unsigned, std::less<>> reads;
  std::vector<FollowJob> round;
  // Runs only on the calling thread, between the parallel loops, so seen, reads and round need no
  // lock.
  auto queue = [&](const PackageSources* package, const std::string* crate_dir,
                   std::vector<RustModuleFile>& found) {
    for (RustModuleFile& module : found) {
      // The id starts with the crate name, so two crates with different names that name one shared
      // file each get their own read of it.
      std::string id = compose_symbol_id(package->head, module.segments, "");
      if (!seen.emplace(module.file, std::move(id)).second) continue;
      if (++reads[module.file] > kMaxModuleDepth) continue;
      // The move comes last because both checks above still use module.file.
      round.push_back(FollowJob{package, crate_dir, std::move(module)});
    }
  };
  for (size_t i = 0; i < jobs.size(); ++i) queue(jobs[i].package, job_crate_dirs[i], follows[i]);
  for (unsigned level = 0; level < kMaxModuleDepth && !round.empty(); ++level) {
    // Taken out first, because queue appends the next round to `round` while `current` is still in
    // use.
    std::vector<FollowJob> current = std::move(round);
    round.clear();
    const size_t first = collectors.size();
    // Grown before the parallel loop, so no slot moves while threads write. With 10 collectors and
    // 2 jobs, first is 10 and the jobs fill slots 10 and 11.
    collectors.resize(first + current.size());
    std::vector<std::vector<RustModuleFile>> found(current.size());
    pool.for_each(current.size(), [&](size_t i) {
      collectors[first + i] =
          extract_followed_file(thread_parser(), root, current[i], includes, found[i]);
      collectors[first + i].seal();
    });
    // What a followed file names belongs to the same crate, so the package and crate directory
    // carry over.
    for (size_t i = 0; i < current.size(); ++i)
      queue(current[i].package, current[i].crate_dir, found[i]);
  }
  return merge_symbol_collectors(std::move(collectors), pool);
}

SymbolTables build_symbol_tables(const fs::path& root, std::span<const PackageSources> packages,
                                 unsigned threads) {
  PoolFor pool(threads);
  return build_symbol_tables(root, packages, *pool);
}

std::optional<SymbolParseMemo::Entry> SymbolParseMemo::find(const std::string& key,
                                                            std::string_view bytes) const {
  const std::shared_lock hold(lock_);
  auto found = entries_.find(key);
  // Changed bytes count as a miss; the parse that follows may then replace the entry.
  if (found == entries_.end() || found->second.bytes != bytes) return std::nullopt;
  // Copied under the lock, since keep could replace the entry once it is released. The bytes stay
  // empty because the caller already holds them, and the caller may move from the copy.
  return Entry{{}, found->second.collector, found->second.follow};
}

void SymbolParseMemo::keep(std::string key, Entry entry) {
  const std::unique_lock hold(lock_);
  // Holds one entry per key, the latest. Two threads that miss on the same key both parse, and the
  // later store wins.
  entries_.insert_or_assign(std::move(key), std::move(entry));
}

size_t SymbolParseMemo::size() const {
  const std::shared_lock hold(lock_);
  return entries_.size();
}

// Stores only a pointer, so the memo must outlive this object.
ScopedSymbolParseMemo::ScopedSymbolParseMemo(SymbolParseMemo& memo)
    : previous_(active_memo.exchange(&memo)) {}

ScopedSymbolParseMemo::~ScopedSymbolParseMemo() {
  // Puts back the earlier memo, or null, so nested scopes work when they end in reverse order.
  active_memo.store(previous_);
}

}  // namespace brackwell
