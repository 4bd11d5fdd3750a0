// Run markers and site manifests read from arbitrary bytes: a text is taken
// only when it is exactly what the writer makes, so that no directory and
// no file is ever taken for the system's own by a near miss. A manifest
// never names a path that could lead out of the site.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/git/run_marker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto marker = parse_run_marker(text)) {
    if (format_run_marker(*marker) != text) std::abort();
    const std::string name = run_dir_name(*marker);
    if (!name.starts_with("brackwell-" + marker->word + "-") || marker->attempt > 15) std::abort();
    if (name.find('/') != std::string::npos ||
        run_lock_name(*marker).find('/') != std::string::npos)
      std::abort();
  }
  if (auto files = parse_site_manifest(text)) {
    if (format_site_manifest(*files) != text) std::abort();
    for (const auto& [path, digest] : *files) {
      if (path.empty() || path.front() == '/' || path.back() == '/' || digest.size() != 64)
        std::abort();
      if (path == ".." || path.starts_with("../") || path.ends_with("/..") ||
          path.find("/../") != std::string::npos || path.find("//") != std::string::npos ||
          path.find('\0') != std::string::npos || path == std::string(kSiteManifestName))
        std::abort();
    }
  }
  return 0;
}
