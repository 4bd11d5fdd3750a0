#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "core/config/config.h"

namespace brackwell {

Result<Config> parse_config(std::string_view) { return Config{}; }

Result<void> check_required_version(const Config&, std::string_view) { return {}; }

Config default_config() { return Config{}; }

Result<Config> load_repo_config(const std::filesystem::path& root) {
  std::filesystem::path file = root / "brackwell.toml";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return default_config();
    return fail(CommandError::io(fmt::format("read {}: {}", file.string(), std::strerror(errno))));
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse_config(text.str());
}

}  // namespace brackwell
