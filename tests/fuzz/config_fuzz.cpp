// The configuration reader on arbitrary text: brackwell.toml read into the
// typed sections and checked. It must refuse with a config error or accept,
// and what it accepts keeps every hashed glob and layout directory inside
// the repository.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/config/config.h"
#include "core/support/portable_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = parse_config(text);
  if (!config) {
    if (config.error().kind() != ErrorKind::Config) std::abort();
    return 0;
  }
  if (!validate_config(*config)) std::abort();
  for (const std::string& pattern : config->index.extra_hashed_inputs)
    if (!stays_in_repository(pattern)) std::abort();
  for (const auto& [name, globs] : config->index.slices) {
    if (globs.empty()) std::abort();
    for (const std::string& pattern : globs)
      if (!stays_in_repository(pattern)) std::abort();
  }
  if (check_portable_path(config->layout.derived_dir)) std::abort();
  return 0;
}
