// Package discovery on generated workspaces (bench/gen_workspace.py), beside
// a floor measured in the same run: reading the bytes of every manifest that
// discovery returns a package for. Each directory given on the command line
// is one size; the per-package counters should stay flat as the size grows.
//
//   discovery_bench [benchmark flags] DIR...

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/config/config.h"
#include "core/workspace/package_discovery.h"

namespace {

namespace fs = std::filesystem;

void per_package(benchmark::State& state, size_t packages) {
  state.counters["packages"] = static_cast<double>(packages);
  state.counters["per_package"] = benchmark::Counter(
      static_cast<double>(packages),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Discover(benchmark::State& state, fs::path root) {
  const brackwell::Config config;
  size_t found = 0;
  for (auto _ : state) {
    brackwell::PackageDiscovery discovery = brackwell::discover_packages(config, root);
    found = discovery.packages.size();
    benchmark::DoNotOptimize(discovery);
  }
  per_package(state, found);
}

void BM_ReadManifests(benchmark::State& state, fs::path root) {
  std::vector<std::string> manifests;
  for (const auto& package : brackwell::discover_packages({}, root).packages)
    manifests.push_back((root / brackwell::package_manifest_path(package)).string());
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& path : manifests) {
      std::ifstream in(path, std::ios::binary);
      std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      bytes += text.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  per_package(state, manifests.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: discovery_bench [benchmark flags] DIR...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    fs::path root = argv[i];
    // Timing a discovery that misses packages would prove nothing.
    size_t expected = 0;
    std::ifstream(root / ".expected-packages") >> expected;
    size_t found = brackwell::discover_packages({}, root).packages.size();
    if (found != expected) {
      std::fprintf(stderr, "discovery_bench: %s: found %zu packages, expected %zu\n", root.c_str(),
                   found, expected);
      return 1;
    }
    std::string size = root.filename().string();
    benchmark::RegisterBenchmark(("BM_ReadManifests/" + size).c_str(), BM_ReadManifests, root)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_Discover/" + size).c_str(), BM_Discover, root)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
