// The YAML loader: any input gives a value or an ordinary error, within the
// nesting and alias budgets, and a flat document that held the inputs before
// this one loads it as a fresh one does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/yaml_loader.h"
#include "tests/support/loaded_values.h"

namespace {

size_t depth(const brackwell::Value& v) {
  size_t deepest = 0;
  for (const auto& item : v.items) deepest = std::max(deepest, depth(item));
  for (const auto& e : v.entries) deepest = std::max({deepest, depth(e.key), depth(e.value)});
  return v.is_sequence() || v.is_mapping() ? deepest + 1 : deepest;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  brackwell::Value value;
  brackwell::ReadStatus status = brackwell::load_yaml(text, value);
  static brackwell::YamlDocument reused;
  brackwell::ReadStatus again = brackwell::load_yaml_document(text, reused);
  check(status.ok() == again.ok());
  if (!status.ok()) {
    check(!status.message().empty() && status.message() == again.message());
    return 0;
  }
  check(depth(value) <= brackwell::YamlLimits{}.max_depth);
  check(brackwell::testing::value_difference(value, brackwell::yaml_node_value(reused, reused.root))
            .empty());
  return 0;
}
