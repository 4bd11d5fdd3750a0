// The name-status listing of git on arbitrary bytes: every entry it accepts
// has a status and a path, and a refusal is the "with no path" failure.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/git/name_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view output(reinterpret_cast<const char*>(data), size);
  std::vector<NameStatusEntry> entries;
  ReadStatus read = parse_name_status(output, entries);
  if (!read) {
    if (read.message().find("with no path") == std::string::npos) std::abort();
    return 0;
  }
  for (const NameStatusEntry& entry : entries) {
    if (entry.status.empty() || entry.path.empty()) std::abort();
    if (entry.path.find('\0') != std::string::npos) std::abort();
  }
  collect_entry_paths(entries);

  std::vector<NameStatusEntry> status;
  if (ReadStatus porcelain = parse_porcelain_status(output, status); !porcelain) {
    if (porcelain.message().find("has no path") == std::string::npos) std::abort();
    return 0;
  }
  for (const NameStatusEntry& entry : status)
    if (entry.status.size() != 2 || entry.path.empty()) std::abort();
  return 0;
}
