// `index` and `index check` over a repository, beside the parse-only floor of
// the same sources (the files the symbol tables read, parsed by tree-sitter
// and nothing else): on one thread and on all cores, medians of repeated
// runs. `index` here is the verb's work (build, render, write); `index
// check` recomputes in memory, compares, and reads the committed tally and
// unwitnessed claims, as the verb does.
//
// Usage: index_bench ROOT [RUNS]
// ROOT is a repository as `index` sees it: its brackwell.toml, or defaults.

#include <cstdio>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "bench/bench_support.h"
#include "core/index/check_verdict.h"
#include "core/index/freshness.h"
#include "core/index/index_build.h"
#include "core/index/index_files.h"
#include "core/symbols/symbol_build.h"
#include "core/workspace/package_discovery.h"
#include "core/workspace/repo_paths.h"

namespace {

using namespace brackwell;
using bench::median_ms;
using bench::parse_only;
namespace fs = std::filesystem;

void index_once(const Config& config, const fs::path& root, unsigned threads) {
  auto build = build_codebase_index(config, root, threads);
  if (!build) throw std::runtime_error(format_command_error(build.error()));
  auto plan = plan_index_tree(config, root, *build);
  if (!plan) throw std::runtime_error(format_command_error(plan.error()));
  if (auto written = write_derived_tree(std::move(*plan)); !written)
    throw std::runtime_error(format_command_error(written.error()));
}

bool check_once(const Config& config, const fs::path& root, unsigned threads) {
  auto freshness = check_index_freshness(config, root, threads);
  if (!freshness) throw std::runtime_error(format_command_error(freshness.error()));
  (void)load_committed_index_or_empty(config, root);
  (void)count_unwitnessed_claims(config, root);
  return freshness->stale_files.empty() && freshness->blocked_files.empty();
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 2) {
    std::fprintf(stderr, "usage: index_bench ROOT [RUNS]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  auto config = load_repo_config(root);
  if (!config) throw std::runtime_error(format_command_error(config.error()));

  const PackageDiscovery discovery = discover_packages(*config, root);
  const auto& exclusions = config->index.resolver_exclusions;
  ExcludedPathTest excluded = [&](const fs::path& p) {
    return has_excluded_component(root, p, exclusions);
  };
  std::vector<fs::path> files;
  uint64_t bytes = 0;
  for (const PackageSources& package :
       collect_symbol_sources(root, discovery.packages, excluded, config->layout))
    for (const fs::path& file : package.files) {
      files.push_back(file);
      bytes += fs::file_size(file);
    }

  auto build = build_codebase_index(*config, root, cores);
  if (!build) throw std::runtime_error(format_command_error(build.error()));
  size_t claims = 0;
  for (const TraceMapping& m : build->index.traceability.mappings)
    claims += m.resolved_units.size();
  fmt::print("packages {} parsed-files {} bytes {} specs {} claims {} errors {} warnings {}\n",
             build->index.packages.size(), files.size(), bytes, build->spec_shards.size(), claims,
             build->index.diagnostics.errors.size(), build->index.diagnostics.warnings.size());
  index_once(*config, root, cores);
  if (!check_once(*config, root, cores)) throw std::runtime_error("index is not fresh after index");

  const double floor1 = median_ms(runs, [&] { parse_only(files, 1); });
  const double index1 = median_ms(runs, [&] { index_once(*config, root, 1); });
  const double check1 = median_ms(runs, [&] { check_once(*config, root, 1); });
  const double floorn = median_ms(runs, [&] { parse_only(files, cores); });
  const double indexn = median_ms(runs, [&] { index_once(*config, root, cores); });
  const double checkn = median_ms(runs, [&] { check_once(*config, root, cores); });
  for (auto [threads, floor, index, check] :
       {std::tuple{1u, floor1, index1, check1}, std::tuple{cores, floorn, indexn, checkn}}) {
    fmt::print("ms parse-floor-{} {:.1f}\n", threads, floor);
    fmt::print("ms index-{} {:.1f}  (x{:.2f} the floor)\n", threads, index, index / floor);
    fmt::print("ms index-check-{} {:.1f}  (x{:.2f} the floor, x{:.2f} index)\n", threads, check,
               check / floor, check / index);
  }
  // Flat across workspace sizes when the cost is linear.
  fmt::print("ns/byte parse-floor-1 {:.1f} index-1 {:.1f}\n", floor1 * 1e6 / bytes,
             index1 * 1e6 / bytes);
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "index_bench: %s\n", e.what());
  return 1;
}
