// Each `registry` sub-verb, run in-process the way the frame runs it (its
// answer written to /dev/null), beside the floor of the same run: loading
// the configuration and the committed registry, which every sub-verb does
// first. `closure` also proves the registry fresh, which is timed on its own
// as a second floor. The repositories are named in REGISTRY_BENCH_REPOS (compiled
// corpora; bench/registry_bench.sh makes them).

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "cli/runners.h"
#include "core/compile/loader.h"
#include "core/config/config.h"
#include "core/queries/closure.h"
#include "core/queries/unit_keys.h"
#include "core/queries/work_plan.h"

namespace {

namespace fs = std::filesystem;
using brackwell::RegistryVerb;

// Standard output sent to /dev/null while a benchmark runs.
class QuietStdout {
 public:
  QuietStdout() : saved_(::dup(STDOUT_FILENO)) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

void load_floor(benchmark::State& state, fs::path root) {
  for (auto _ : state) {
    auto config = brackwell::load_repo_config(root);
    auto registry = brackwell::load_registry(*config, root);
    if (!registry) state.SkipWithError("registry does not load");
    benchmark::DoNotOptimize(registry);
  }
}

// What `closure` does beyond the load: compiling the corpus in memory and
// comparing its shards with the committed ones.
void freshness_check(benchmark::State& state, fs::path root) {
  auto config = brackwell::load_repo_config(root);
  for (auto _ : state) {
    auto hashes = brackwell::fresh_registry_shard_hashes(*config, root);
    if (!hashes) state.SkipWithError("registry is not fresh");
    benchmark::DoNotOptimize(hashes);
  }
}

// The queries alone over the loaded registry, with their edge counts, to
// show their cost per edge staying flat as the corpus grows.
void plan_query(benchmark::State& state, fs::path root) {
  auto config = brackwell::load_repo_config(root);
  auto registry = brackwell::load_registry(*config, root);
  size_t edges = 0;
  for (const brackwell::SpecRecord& record : registry->specs)
    edges += record.depends_on.size() + brackwell::collect_unit_keys(record).size() + 1;
  for (auto _ : state) benchmark::DoNotOptimize(brackwell::plan_work(*registry));
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["per_edge"] =
      benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void closure_resolution(benchmark::State& state, fs::path root, fs::path request_file) {
  auto config = brackwell::load_repo_config(root);
  auto registry = brackwell::load_registry(*config, root);
  auto hashes = brackwell::fresh_registry_shard_hashes(*config, root);
  auto request = brackwell::read_closure_request(request_file.string());
  const size_t edges =
      request->specs.size() + request->sections.size() + request->obligations.size();
  for (auto _ : state)
    benchmark::DoNotOptimize(brackwell::resolve_closure_members(*registry, *hashes, *request));
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["per_edge"] =
      benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void sub_verb(benchmark::State& state, fs::path root, RegistryVerb verb) {
  QuietStdout quiet;
  for (auto _ : state) {
    auto code = brackwell::run_registry(root, verb);
    if (!code || *code > 1) state.SkipWithError("sub-verb failed");
  }
}

// A request naming every tenth spec, the first section and the first
// obligation of each, so that it grows with the corpus.
fs::path write_closure_request(const fs::path& root) {
  auto config = brackwell::load_repo_config(root);
  auto registry = brackwell::load_registry(*config, root);
  std::vector<std::string> specs, sections, obligations;
  for (size_t i = 0; i < registry->specs.size(); i += 10) {
    const brackwell::SpecRecord& record = registry->specs[i];
    specs.push_back(fmt::format("\"{}\"", record.id));
    if (!record.section_digests.empty())
      sections.push_back(
          fmt::format("[\"{}\",\"{}\"]", record.id, record.section_digests.begin()->first));
    if (!record.obligations.empty())
      obligations.push_back(fmt::format("\"{}#{}\"", record.id, record.obligations.front().id));
  }
  fs::path path = root / "closure-request.json";
  std::ofstream(path) << fmt::format("[[{}],[{}],[{}]]", fmt::join(specs, ","),
                                     fmt::join(sections, ","), fmt::join(obligations, ","));
  return path;
}

void register_repo(const fs::path& root) {
  const std::string name = root.filename().string();
  const std::string request = write_closure_request(root).string();
  // A spec from the middle, and the first obligation declared.
  std::string some_id, obligation;
  {
    auto config = brackwell::load_repo_config(root);
    auto registry = brackwell::load_registry(*config, root);
    some_id = registry->specs[registry->specs.size() / 2].id;
    for (const brackwell::SpecRecord& record : registry->specs) {
      if (record.obligations.empty()) continue;
      obligation = record.id + "#" + record.obligations.front().id;
      break;
    }
  }
  benchmark::RegisterBenchmark(("load_registry/" + name).c_str(), load_floor, root);
  benchmark::RegisterBenchmark(("freshness_check/" + name).c_str(), freshness_check, root);
  benchmark::RegisterBenchmark(("plan_query/" + name).c_str(), plan_query, root);
  benchmark::RegisterBenchmark(("closure_resolution/" + name).c_str(), closure_resolution, root,
                               fs::path(request));
  const std::vector<std::pair<std::string, RegistryVerb>> verbs = {
      {"list", {RegistryVerb::List{}}},
      {"list_json", {RegistryVerb::List{std::nullopt, true, false}}},
      {"show", {RegistryVerb::Show{some_id, false}}},
      {"status_report", {RegistryVerb::StatusReport{}}},
      {"relationships", {RegistryVerb::Relationships{some_id, false}}},
      {"obligation", {RegistryVerb::Obligation{obligation, false}}},
      {"closure", {RegistryVerb::Closure{request, false}}},
      {"impacts", {RegistryVerb::Impacts{}}},
      {"moves", {RegistryVerb::Moves{}}},
      {"moves_path", {RegistryVerb::Moves{"crates/x/src/lib.rs", false}}},
      {"plan", {RegistryVerb::Plan{}}},
      {"plan_json", {RegistryVerb::Plan{true, false}}},
  };
  for (const auto& [verb_name, verb] : verbs)
    benchmark::RegisterBenchmark((verb_name + "/" + name).c_str(), sub_verb, root, verb);
}

}  // namespace

int main(int argc, char** argv) {
  const char* repos = std::getenv("REGISTRY_BENCH_REPOS");
  if (!repos) {
    fmt::print(stderr,
               "registry_bench: set REGISTRY_BENCH_REPOS to compiled corpora "
               "(bench/registry_bench.sh does)\n");
    return 2;
  }
  std::istringstream names(repos);
  for (std::string repo; names >> repo;) register_repo(repo);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
