// The YAML loader: any input gives a value or an ordinary error, within the
// nesting and alias budgets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/yaml_loader.h"

namespace {

size_t depth(const brackwell::Value& v) {
  size_t deepest = 0;
  for (const auto& item : v.items) deepest = std::max(deepest, depth(item));
  for (const auto& e : v.entries) deepest = std::max({deepest, depth(e.key), depth(e.value)});
  return v.is_sequence() || v.is_mapping() ? deepest + 1 : deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  brackwell::Value value;
  brackwell::ReadStatus status = brackwell::load_yaml(text, value);
  if (!status.ok()) {
    if (status.message().empty()) std::abort();
    return 0;
  }
  if (depth(value) > brackwell::YamlLimits{}.max_depth) std::abort();
  return 0;
}
