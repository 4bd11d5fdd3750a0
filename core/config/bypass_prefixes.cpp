/*
 * Lists the paths that bypass the change gates, as floor entries, then the derived directory, then
 * configured prefixes, with exact duplicates merged into the first entry.
 */
#include "core/config/bypass_prefixes.h"

#include <algorithm>

namespace brackwell {

std::string_view bypass_source_name(BypassSource source) {
  return source == BypassSource::BuiltIn ? "built-in" : "brackwell.toml";
}

std::vector<BypassPrefix> effective_bypass_prefixes(const Config& config) {
  std::vector<BypassPrefix> list;
  list.reserve(kBypassFloor.size() + 1 + config.coupling.bypass_prefixes.size());
  auto find = [&](std::string_view prefix) {
    return std::find_if(list.begin(), list.end(),
                        [&](const BypassPrefix& entry) { return entry.prefix == prefix; });
  };
  for (std::string_view floor : kBypassFloor)
    list.push_back({std::string(floor), {BypassSource::BuiltIn}});

  std::string_view derived = config.layout.derived_dir;
  while (derived.ends_with('/')) derived.remove_suffix(1);
  // One slash is put back, so ".derived" and ".derived//" both give ".derived/", already in the
  // floor; an empty directory gives "/" and adds nothing.
  std::string derived_entry = std::string(derived) + "/";
  if (derived_entry != "/" && find(derived_entry) == list.end()) {
    list.push_back({std::move(derived_entry), {BypassSource::BuiltIn}});
  }

  for (const std::string& configured : config.coupling.bypass_prefixes) {
    // Strings are compared as written: "docs/" adds ConfigFile to the floor entry, while "docs"
    // becomes an entry of its own.
    auto existing = find(configured);
    if (existing == list.end()) {
      list.push_back({configured, {BypassSource::ConfigFile}});
    } else if (std::find(existing->sources.begin(), existing->sources.end(),
                         BypassSource::ConfigFile) == existing->sources.end()) {
      existing->sources.push_back(BypassSource::ConfigFile);
    }
  }
  return list;
}

}  // namespace brackwell
