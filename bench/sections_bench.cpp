// Section extraction on large generated files, beside SHA-256 over the same
// bytes (the floor: one pass that touches every byte).

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/spec/governed_sections.h"
#include "core/spec/relocation.h"
#include "core/support/hash.h"

namespace {

// Shared by the three generators below, so each text holds the same number of items, though their
// sizes in bytes differ.
constexpr int kItems = 40000;

// About 4 MB of headings, prose and fenced code.
const std::string& markdown_text() {
  // Built on the first call and kept for the life of the process. That call happens while the
  // arguments of run are evaluated, before its loop, so building the text is not timed.
  static const std::string text = [] {
    std::string out;
    // Each item gives two headings, one nested in the other, and a fence whose "# not a heading"
    // line has to be passed over as code.
    for (int i = 0; i < kItems; ++i)
      out += fmt::format(
          "## {0}. Heading number {0}\n\nSome prose that runs on for a while, as specs do.  \n\n"
          "### {0}.1 Details\n\n```text\n# not a heading\n```\n\n",
          i);
    return out;
  }();
  return text;
}

const std::string& workflow_text() {
  static const std::string text = [] {
    std::string out = "name: ci\non:\n  push:\njobs:\n";
    for (int i = 0; i < kItems; ++i)
      out += fmt::format(
          "  job{0}:\n    runs-on: linux\n    steps:\n      - run: |\n          make {0}\n", i);
    return out;
  }();
  return text;
}

const std::string& package_json_text() {
  static const std::string text = [] {
    std::string out = "{\n";
    for (int i = 0; i < kItems; ++i)
      out += fmt::format("  \"key{0}\": {{\"a\": [1, 2, 3], \"b\": \"text {0}\"}},\n", i);
    // Every generated entry ends in a comma, so this last key is what lets the object close as
    // valid JSON.
    out += "  \"last\": true\n}\n";
    return out;
  }();
  return text;
}

// Handing the result to DoNotOptimize keeps the compiler from dropping a call whose value nobody
// reads.
void run(benchmark::State& state, const std::string& text, auto&& work) {
  for (auto _ : state) benchmark::DoNotOptimize(work(text));
  // Total bytes are passes times text size, which turns the times into a rate that can be set
  // beside the SHA-256 floor.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Sha256Markdown(benchmark::State& state) {
  run(state, markdown_text(), [](const std::string& t) { return brackwell::sha256_hex(t); });
}
void BM_MarkdownSections(benchmark::State& state) {
  run(state, markdown_text(),
      [](const std::string& t) { return brackwell::extract_file_sections(t, "spec.md"); });
}
void BM_RelevelSection(benchmark::State& state) {
  run(state, markdown_text(),
      [](const std::string& t) { return brackwell::relevel_section(t, true); });
}
// Calls the same function as the Markdown and package.json cases; only the text and the path given
// with it differ.
void BM_WorkflowSections(benchmark::State& state) {
  run(state, workflow_text(), [](const std::string& t) {
    return brackwell::extract_file_sections(t, ".github/workflows/ci.yml");
  });
}
void BM_PackageJsonSections(benchmark::State& state) {
  run(state, package_json_text(),
      [](const std::string& t) { return brackwell::extract_file_sections(t, "package.json"); });
}

BENCHMARK(BM_Sha256Markdown);
BENCHMARK(BM_MarkdownSections);
BENCHMARK(BM_RelevelSection);
BENCHMARK(BM_WorkflowSections);
BENCHMARK(BM_PackageJsonSections);

}  // namespace

BENCHMARK_MAIN();
