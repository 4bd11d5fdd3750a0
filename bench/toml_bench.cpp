// The TOML reader on a large generated document, beside two references on
// equivalent data: a UTF-8 validation pass (the floor) and nlohmann's JSON
// parser (a library reading the same values).

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/support/toml_parser.h"
#include "core/support/utf8.h"

namespace {

constexpr int kTables = 40000;

// About 10 MB: tables with strings, integers, floats, booleans, arrays and
// inline tables, as manifests and configuration files hold them.
const std::string& toml_text() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; i < kTables; ++i) {
      out += fmt::format(
          "[package{0}.dependencies]\n"
          "name = \"crate-{0}\"\nversion = '1.{0}.0'\ncount = {0}\nratio = {0}.5\nenabled = true\n"
          "features = [\"std\", \"alloc\", \"serde\", \"derive-{0}\"]\n"
          "detail = {{ path = \"../crates/c{0}\", optional = false, level = 3 }}\n\n",
          i);
    }
    return out;
  }();
  return text;
}

const std::string& json_text() {
  static const std::string text = [] {
    std::string out = "{";
    for (int i = 0; i < kTables; ++i) {
      out += fmt::format(
          "{1}\"package{0}\":{{\"dependencies\":{{\"name\":\"crate-{0}\",\"version\":\"1.{0}.0\","
          "\"count\":{0},"
          "\"ratio\":{0}.5,\"enabled\":true,\"features\":[\"std\",\"alloc\",\"serde\",\"derive-{0}"
          "\"],"
          "\"detail\":{{\"path\":\"../crates/c{0}\",\"optional\":false,\"level\":3}}}}}}\n",
          i, i == 0 ? "" : ",");
    }
    return out + "}";
  }();
  return text;
}

void BM_ParseToml(benchmark::State& state) {
  const std::string& text = toml_text();
  for (auto _ : state) {
    brackwell::TomlDocument document = brackwell::parse_toml(text);
    if (!document.ok()) state.SkipWithError(document.error->message.c_str());
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Utf8Floor(benchmark::State& state) {
  const std::string& text = toml_text();
  for (auto _ : state) benchmark::DoNotOptimize(brackwell::is_valid_utf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannSameData(benchmark::State& state) {
  const std::string& text = json_text();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ParseToml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannSameData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
