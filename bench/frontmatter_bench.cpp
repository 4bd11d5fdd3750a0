#include <yaml.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <functional>
#include <algorithm>
#include "core/spec/frontmatter_parse.h"
#include "core/spec/frontmatter_split.h"
#include "core/support/yaml_loader.h"
#include "core/compile/body_outline.h"
#include "core/compile/compiler.h"
using namespace brackwell;
double ms(std::function<void()> f) {
  std::vector<double> t;
  for (int r = 0; r < 7; ++r) { auto a = std::chrono::steady_clock::now(); f(); auto b = std::chrono::steady_clock::now(); t.push_back(std::chrono::duration<double, std::milli>(b - a).count()); }
  std::sort(t.begin(), t.end()); return t[3];
}
int main(int argc, char** argv) {
  std::vector<std::string> texts, blocks;
  for (int i = 1; i < argc; ++i) { std::ifstream in(argv[i]); std::stringstream ss; ss << in.rdbuf(); texts.push_back(ss.str());
    auto p = locate_frontmatter(texts.back()); blocks.emplace_back(p->block); }
  printf("events   %.2f\n", ms([&] { for (auto& b : blocks) { yaml_parser_t p; yaml_parser_initialize(&p);
    yaml_parser_set_input_string(&p, (const unsigned char*)b.data(), b.size()); yaml_parser_set_encoding(&p, YAML_UTF8_ENCODING);
    for (;;) { yaml_event_t e; if (!yaml_parser_parse(&p, &e)) abort(); bool d = e.type == YAML_STREAM_END_EVENT; yaml_event_delete(&e); if (d) break; }
    yaml_parser_delete(&p);} }));
  printf("load     %.2f\n", ms([&] { for (auto& b : blocks) { Value v; (void)load_yaml(b, v); } }));
  printf("load+rd  %.2f\n", ms([&] { for (auto& b : blocks) { Value v; (void)load_yaml(b, v); auto r = read_frontmatter_in_yaml(v); } }));
  printf("parse_fm %.2f\n", ms([&] { for (auto& t : texts) { std::string_view body; auto r = parse_frontmatter(t, {}, body); } }));
  printf("outline  %.2f\n", ms([&] { for (auto& t : texts) { auto p = locate_frontmatter(t); auto o = outline_spec_body("specs/x/spec.md", p->body); } }));
  printf("digest   %.2f\n", ms([&] { for (auto& t : texts) { auto d = digest_one_file("specs/x/spec.md", t); } }));
}
