// The owners of one file with many claimed symbols, each under attributes
// that a bracket count blind to literals finds unbalanced, beside SHA-256
// over the same bytes (the floor: one pass that touches every byte).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/records/index_records.h"
#include "core/spec/lines.h"
#include "core/support/attached_lines.h"
#include "core/support/hash.h"
#include "core/workspace/path_ownership.h"

namespace {

using namespace brackwell;

constexpr uint64_t kSymbols = 16000;
constexpr uint64_t kLinesEach = 4;
constexpr const char* kPath = "src/lib.rs";

// Four lines for each symbol: a doc line, then two attributes whose literals
// hold more closing brackets than opening ones, then the item. A count blind
// to literals never comes back to zero and walks to the top from each item.
const std::string& source_text() {
  static const std::string text = [] {
    std::string out;
    for (uint64_t i = 0; i < kSymbols; ++i)
      out += fmt::format(
          "/// Item {0}.\n#[error(\"missing ')' in {0}\")]\n#[doc = \"rule ]] {0}\"]\n"
          "pub struct S{0};\n",
          i);
    return out;
  }();
  return text;
}

const CodebaseIndex& claimed_index() {
  static const CodebaseIndex index = [] {
    CodebaseIndex out;
    for (uint64_t i = 0; i < kSymbols; ++i) {
      const uint64_t line = (i + 1) * kLinesEach;
      out.traceability.mappings.push_back(
          {.spec_id = fmt::format("{:05}-s", i),
           .resolved_units = {{.unit = UnitRef::of_file(kPath),
                               .ownership = true,
                               .locations = {{kPath, LineSpan{line, line}}}}}});
    }
    return out;
  }();
  return index;
}

void BM_Sha256Source(benchmark::State& state) {
  const std::string& text = source_text();
  for (auto _ : state) benchmark::DoNotOptimize(sha256_hex(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_AttachedLineTable(benchmark::State& state) {
  const std::string& text = source_text();
  for (auto _ : state) {
    const std::vector<std::string_view> lines = split_lines(text);
    const AttachedLineTable table(lines, AttachedDialect::Rust);
    benchmark::DoNotOptimize(table.find(lines.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// What couple asks of a file with one change in its middle.
void BM_OwnersOfOneChange(benchmark::State& state) {
  const std::string& text = source_text();
  const CodebaseIndex& index = claimed_index();
  const uint64_t middle = kSymbols / 2 * kLinesEach + 1;
  for (auto _ : state) {
    const std::vector<std::string_view> lines = split_lines(text);
    benchmark::DoNotOptimize(
        find_owning_specs("specs", kPath, {{middle, middle}}, index, {}, lines));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Sha256Source);
BENCHMARK(BM_AttachedLineTable);
BENCHMARK(BM_OwnersOfOneChange);

}  // namespace

BENCHMARK_MAIN();
