// The dependency-only comparers over manifests from a pull request: any two
// texts give an answer, and the answer does not depend on which side is the
// base.
//
// The first byte picks the comparer (0 package.json, 1 Cargo.toml, 2 a
// workflow); the rest is the base text and the head text, split at the
// first NUL.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/gates/dep_only.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const int kind = static_cast<unsigned char>(input[0]) % 3;
  input.remove_prefix(1);
  size_t nul = input.find('\0');
  std::string_view base = input.substr(0, nul);
  std::string_view head = nul == std::string_view::npos ? base : input.substr(nul + 1);
  auto compare = [&](std::string_view a, std::string_view b) {
    switch (kind) {
      case 0:
        return brackwell::compare_dependency_tables(a, b);
      case 1:
        return brackwell::compare_cargo_manifests(a, b);
      default:
        return brackwell::compare_workflow_files(a, b);
    }
  };
  if (compare(base, head) != compare(head, base)) std::abort();
  return 0;
}
