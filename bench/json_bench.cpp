// Our JSON reader and the canonical writer on a generated 10 MB document,
// beside nlohmann's own parser and dump on the same bytes, and the typed
// reader going straight from text to records.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/json_reader.h"
#include "core/support/json_write.h"
#include "core/support/record_reader.h"
#include "core/support/violation.h"

namespace {

using brackwell::Json;

// About 10 MB of records shaped like registry shards: texts (some escaped,
// some non-ASCII), integers, floats, booleans, nulls, lists and nested maps.
const std::string& document() {
  // Built on the first call and shared by all benchmarks here. Each takes its reference before its
  // loop, so generation is never timed.
  static const std::string text = [] {
    std::string out = "[";
    // The size is tested before each record, so the text ends with the record that reaches
    // 10,000,000 bytes.
    for (int i = 0; out.size() < 10'000'000; ++i) {
      if (i) out += ",";
      out += fmt::format(
          R"({{"code":"V-{0:03}","severity":"{1}","message":"spec '{0}-x' names \"unit\" {0}\tin )"
          R"(caf\u00e9 – r\u00e9sum\u00e9","path":"specs/{0:03}-compile/spec.md",)"
          R"("owners":["team-{2}","ops"],"weight":{3}.25,"count":{0},"ok":{4},"extra":null,)"
          R"("detail":{{"anchors":["a-{0}","b-{0}"],"span":{{"startLine":{0},"endLine":{5}}}}}}})",
          i % 1000, i % 3 == 0 ? "error" : "warning", i % 17, i % 97, i % 2 ? "true" : "false",
          i + 12);
    }
    out += "]";
    return out;
  }();
  return text;
}

void BM_OurReadAndWrite(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    Json value;
    // SkipWithError marks the run as failed but does not leave the body; the rest of this
    // iteration still executes.
    if (!brackwell::parse_json_document(text, value)) state.SkipWithError("refused");
    auto written = brackwell::render_pretty_json(value);
    benchmark::DoNotOptimize(written);
  }
  // Counts input bytes only, also where output is written, so the rates of all benchmarks here
  // compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OurReadAndWrite)->Unit(benchmark::kMillisecond);

void BM_NlohmannReadAndWrite(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    Json value = Json::parse(text);
    // dump(2) indents by two spaces and ends without a newline, hence the push_back after it.
    std::string written = value.dump(2);
    written.push_back('\n');
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannReadAndWrite)->Unit(benchmark::kMillisecond);

void BM_OurRead(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // Declared inside the loop, so freeing the tree is timed along with building it.
    Json value;
    if (!brackwell::parse_json_document(text, value)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OurRead)->Unit(benchmark::kMillisecond);

void BM_NlohmannRead(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    Json value = Json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannRead)->Unit(benchmark::kMillisecond);

// The floor: checking the document without building anything.
void BM_OurSkip(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // A new parser for each iteration, so that each starts at the beginning of the text.
    brackwell::JsonParser parser(text);
    if (!parser.skip_value()) state.SkipWithError("refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OurSkip)->Unit(benchmark::kMillisecond);

// Text straight to typed records: what a shard loader does.
const brackwell::Record<brackwell::Violation>& violation_record() {
  using brackwell::Severity;
  using brackwell::Violation;
  // Static, like the record that uses it, so the description is built once, in the first timed
  // iteration of BM_TypedRead, and then reused. The generated document holds only error and
  // warning.
  static const brackwell::Enumeration<Severity> severities{
      {"error", Severity::Error}, {"warning", Severity::Warning}, {"info", Severity::Info}};
  // The document also carries weight, count, ok, extra and detail, which have no member here;
  // ignore_unknown_keys lets them pass.
  static const brackwell::Record<Violation> record =
      brackwell::Record<Violation>("Violation")
          .required("code", &Violation::code)
          .required("severity", &Violation::severity, severities)
          .required("message", &Violation::message)
          .optional("path", &Violation::path)
          .defaulted("owners", &Violation::owners)
          .ignore_unknown_keys();
  return record;
}

void BM_TypedRead(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // The outer array maps to the vector, one Violation for each element, with no Json value made
    // here in between.
    auto records = brackwell::read_json_text<std::vector<brackwell::Violation>>(
        text, brackwell::list_of(violation_record()));
    if (!records) state.SkipWithError(records.error().c_str());
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TypedRead)->Unit(benchmark::kMillisecond);

}  // namespace

// Runs the benchmarks that the BENCHMARK lines above registered during static initialization.
BENCHMARK_MAIN();
