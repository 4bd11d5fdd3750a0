// Compaction plan documents: any text gives a plan or one config error that
// begins "compact plan: ".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/compact/plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto plan = brackwell::parse_compact_plan(text);
  if (!plan) {
    if (plan.error().kind() != brackwell::ErrorKind::Config) std::abort();
    if (!plan.error().message().starts_with("compact plan: ")) std::abort();
  }
  return 0;
}
