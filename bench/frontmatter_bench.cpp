// What a compile spends on each spec, step by step, in this process on one
// thread: `frontmatter_bench REPO [RUNS]` reads REPO/specs/*/spec.md once,
// then times each step over every spec (median of RUNS passes, warm) beside
// libyaml's own event parse of the same blocks, which no reader of ours can
// go below.

#include <yaml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/compile/body_outline.h"
#include "core/compile/compiler.h"
#include "core/compile/shard_files.h"
#include "core/config/config.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/frontmatter_split.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"
#include "core/support/yaml_loader.h"

namespace {

using namespace brackwell;
namespace fs = std::filesystem;

// Pulls each event and drops it at once, so the time is libyaml's scanning and parsing with no
// tree built on top.
void yaml_events(std::string_view block) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(block.data()),
                               block.size());
  // Naming the encoding up front spares libyaml its own detection from the first bytes.
  yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
  for (bool done = false; !done;) {
    yaml_event_t event;
    // A failed parse leaves no event to free, so the loop can end here and still reach
    // yaml_parser_delete.
    if (!yaml_parser_parse(&parser, &event)) break;
    // The type has to be read before yaml_event_delete, which clears the event.
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: frontmatter_bench REPO [RUNS]\n");
    return 2;
  }
  const fs::path repo = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  auto config = load_repo_config(repo);
  if (!config) {
    std::fprintf(stderr, "frontmatter_bench: %s\n", format_command_error(config.error()).c_str());
    return 2;
  }
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(repo / config->layout.specs_dir))
    if (fs::is_regular_file(entry.path() / "spec.md")) paths.push_back(entry.path() / "spec.md");
  // Directory order is unspecified; sorting makes every invocation feed the specs in the same
  // order.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  std::vector<std::string> blocks;
  std::vector<std::string_view> bodies;
  size_t bytes = 0;
  size_t block_bytes = 0;
  for (const fs::path& path : paths) {
    auto text = read_utf8_file(path);
    if (!text) return 2;
    texts.push_back(std::move(*text));
    bytes += texts.back().size();
  }
  // A second loop, begun only once texts has stopped growing: bodies holds views, and another
  // push_back could reallocate texts and invalidate views into it. Leave texts untouched from here
  // on.
  for (const std::string& text : texts) {
    auto parts = locate_frontmatter(text);
    if (!parts) return 2;
    blocks.emplace_back(parts->block);
    bodies.push_back(parts->body);
    block_bytes += parts->block.size();
  }
  const std::vector<std::string>& declared = config->frontmatter.extra_known_keys;
  std::string buffer;
  // The closures capture main's locals by reference, so a Step must not outlive them. The
  // std::function call happens once per pass over all specs, so its cost does not show.
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"read spec files",
       [&] {
         // The same buffer is handed to every read and kept between passes.
         for (const fs::path& path : paths)
           if (!read_utf8_file_if_regular(path, buffer)) std::abort();
       }},
      {"file digests (SHA-256)",
       [&] {
         for (const std::string& text : texts) (void)digest_one_file("specs/x/spec.md", text);
       }},
      {"libyaml events only",
       [&] {
         for (const std::string& block : blocks) yaml_events(block);
       }},
      {"load flat documents",
       [&] {
         // One document serves all blocks of a pass, while the next step makes and destroys a
         // Value per block, so that teardown is part of its time.
         YamlDocument document;
         for (const std::string& block : blocks)
           if (!load_yaml_document(block, document)) std::abort();
       }},
      {"load values (old form)",
       [&] {
         for (const std::string& block : blocks) {
           Value value;
           if (!load_yaml(block, value)) std::abort();
         }
       }},
      {"parse_frontmatter",
       [&] {
         // Takes the whole text, not the block cut out earlier, so finding the block counts too.
         for (const std::string& text : texts)
           if (!parse_frontmatter(text, declared)) std::abort();
       }},
      {"body outlines",
       [&] {
         for (std::string_view body : bodies) (void)outline_spec_body("specs/x/spec.md", body);
       }},
      {"compile_corpus, 1 thread",
       [&] {
         // Starts from the repository path and uses none of the texts loaded above; one worker
         // keeps it comparable with the single-threaded steps.
         if (!compile_corpus(repo, *config,
                             {.workers = 1, .document_text = false, .document_specs = false}))
           std::abort();
       }},
  };
  std::printf("%zu specs, %.1f MB, of which %.1f MB frontmatter; median of %d passes\n",
              texts.size(), bytes / 1e6, block_bytes / 1e6, runs);
  std::printf("%-28s %9s %9s\n", "step", "ms", "ns/byte");
  for (const Step& step : steps) {
    const double ms = bench::median_ms(runs, step.run);
    // Divides by the size of the whole files even for steps that read only the frontmatter, so the
    // rows share one scale: 10 ms over 2,000,000 bytes is 10 * 1e6 / 2e6 = 5 ns/byte.
    std::printf("%-28s %9.2f %9.2f\n", step.name, ms, ms * 1e6 / static_cast<double>(bytes));
  }
  // Compiled once outside the timing, so that the last row measures rendering alone, over the same
  // shards in each pass.
  auto compiled = compile_corpus(repo, *config,
                                 {.workers = 1, .document_text = false, .document_specs = false});
  if (!compiled) return 2;
  const double render = bench::median_ms(runs, [&] {
    if (!render_shard_files(compiled->shards, 1)) std::abort();
  });
  std::printf("%-28s %9.2f %9.2f\n", "render shard files", render,
              render * 1e6 / static_cast<double>(bytes));
  return 0;
}
