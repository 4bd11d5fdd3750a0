// The names a directory holds, on arbitrary bytes: a name is taken for a
// writer's temporary file only when it is exactly one that the writer makes,
// so that no other file is ever a candidate for removal.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/support/dir_fd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view name(reinterpret_cast<const char*>(data), size);
  std::optional<pid_t> maker = temp_file_maker(name);
  if (!maker) return 0;
  if (*maker <= 0) std::abort();
  const std::string head = fmt::format(".brackwell-{}-", *maker);
  if (!name.starts_with(head) || !name.ends_with(".tmp") || name.size() < head.size() + 5)
    std::abort();
  std::string_view counter = name.substr(head.size(), name.size() - head.size() - 4);
  unsigned n = 0;
  auto [end, error] = std::from_chars(counter.data(), counter.data() + counter.size(), n);
  if (error != std::errc() || end != counter.data() + counter.size()) std::abort();
  if (temp_file_name(*maker, n) != name) std::abort();
  return 0;
}
