// Symbol extraction over a source tree, beside a parse-only floor: the same
// files read and parsed by tree-sitter, nothing else. Both on one thread and
// on all cores; medians of repeated runs. Prints what the tables hold, so
// that a run over real sources reports its counts too.
//
// Usage: symbols_bench ROOT [RUNS]
// Packages are the directories ROOT/*/ and ROOT/*/*/ holding a Cargo.toml
// (a Rust library named after the directory) or a package.json (an npm
// package).

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_support.h"
#include "core/symbols/symbol_build.h"

namespace {

using namespace brackwell;
using bench::median_ms;
using bench::parse_only;
namespace fs = std::filesystem;

std::vector<PackageRecord> discover(const fs::path& root) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (const auto& a : fs::directory_iterator(root, ec)) {
    if (!a.is_directory()) continue;
    dirs.push_back(a.path());
    for (const auto& b : fs::directory_iterator(a.path(), ec))
      if (b.is_directory()) dirs.push_back(b.path());
  }
  std::sort(dirs.begin(), dirs.end());
  std::vector<PackageRecord> packages;
  for (const fs::path& dir : dirs) {
    PackageRecord record;
    record.name = dir.filename().string();
    record.path = dir.lexically_relative(root).string();
    if (fs::exists(dir / "Cargo.toml")) {
      record.kind = PackageKind::RustLib;
    } else if (fs::exists(dir / "package.json")) {
      record.kind = PackageKind::NpmPackage;
    } else {
      continue;
    }
    packages.push_back(record);
  }
  return packages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: symbols_bench ROOT [RUNS]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const LayoutConfig layout;
  const std::vector<PackageRecord> packages = discover(root);
  std::vector<PackageSources> sources = collect_symbol_sources(root, packages, nullptr, layout);
  const auto [files, bytes] = bench::list_source_files(sources);

  SymbolTables tables = build_symbol_tables(root, sources, cores);
  std::map<std::string, size_t> unsupported, reasons;
  for (const auto& [key, reason] : tables.unsupported) ++unsupported[std::string(reason)];
  for (const auto& [id, reason] : tables.scope_reasons) ++reasons[std::string(reason)];
  size_t locations = 0;
  for (const auto& [id, list] : tables.symbols) locations += list.size();
  fmt::print("packages {} files {} bytes {}\n", packages.size(), files.size(), bytes);
  fmt::print("parsed {}\n", parse_only(files, 1));
  fmt::print("symbols {} (locations {}) modules {} scopes {}\n", tables.symbols.size(), locations,
             tables.modules.size(), tables.scopes.size());
  for (const auto& [reason, count] : unsupported) fmt::print("unsupported {} {}\n", reason, count);
  for (const auto& [reason, count] : reasons) fmt::print("scope-reason {} {}\n", reason, count);

  double walk = median_ms(runs, [&] {
    std::vector<PackageSources> again = collect_symbol_sources(root, packages, nullptr, layout);
  });
  double floor1 = median_ms(runs, [&] { parse_only(files, 1); });
  double build1 = median_ms(runs, [&] { build_symbol_tables(root, sources, 1); });
  double floorn = median_ms(runs, [&] { parse_only(files, cores); });
  double buildn = median_ms(runs, [&] { build_symbol_tables(root, sources, cores); });
  fmt::print("ms walk {:.1f}\n", walk);
  fmt::print("ms parse-floor-1 {:.1f}\nms tables-1 {:.1f}  (x{:.2f} the floor)\n", floor1, build1,
             build1 / floor1);
  fmt::print("ms parse-floor-{} {:.1f}\nms tables-{} {:.1f}  (x{:.2f} the floor)\n", cores, floorn,
             cores, buildn, buildn / floorn);
  return 0;
}
