#include "core/workspace/path_bypass.h"

#include "core/config/bypass_prefixes.h"

namespace brackwell {

bool match_path_pattern(std::string_view pattern, std::string_view path) {
  if (path == pattern) return true;
  if (pattern.ends_with('/')) return path.starts_with(pattern);
  return path.size() > pattern.size() && path.starts_with(pattern) && path[pattern.size()] == '/';
}

bool match_bypass_pattern(std::string_view pattern, std::string_view path) {
  if (pattern.size() >= 3 && pattern.starts_with("**/")) {
    std::string_view rest = pattern.substr(3);
    return path == rest || (path.size() > rest.size() && path.ends_with(rest) &&
                            path[path.size() - rest.size() - 1] == '/');
  }
  if (pattern.ends_with('/')) return path.starts_with(pattern);
  return path == pattern ||
         (path.size() == pattern.size() + 1 && path.starts_with(pattern) && path.back() == '/');
}

namespace {

bool bypassed_by_pattern(const Config& config, std::string_view path) {
  for (std::string_view pattern : kBypassFloor) {
    if (match_bypass_pattern(pattern, path)) return true;
  }
  for (const std::string& pattern : config.coupling.bypass_prefixes) {
    if (match_bypass_pattern(pattern, path)) return true;
  }
  return false;
}

}  // namespace

bool is_bypassed_path(const Config& config, const CodebaseIndex& index, std::string_view path) {
  if (config.layout.is_in_state_dir(path) || config.layout.is_in_derived_dir(path)) return true;
  for (const TraceMapping& mapping : index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      if (!unit.ownership) continue;
      for (const ResolvedLocation& location : unit.locations) {
        if (match_path_pattern(location.file, path)) return false;
      }
    }
  }
  return bypassed_by_pattern(config, path);
}

bool is_bypassed_path(const Config& config, const OwningLocations& owning, std::string_view path) {
  if (config.layout.is_in_state_dir(path) || config.layout.is_in_derived_dir(path)) return true;
  // The patterns first: few paths match one, and then no claim need be looked up.
  return bypassed_by_pattern(config, path) && !owning.covers(path);
}

OwningLocations::OwningLocations(const CodebaseIndex& index) {
  for (const TraceMapping& mapping : index.traceability.mappings) {
    for (const ResolvedUnit& unit : mapping.resolved_units) {
      if (!unit.ownership) continue;
      for (const ResolvedLocation& location : unit.locations) files_.insert(location.file);
    }
    for (const ImplementingPath& implementing : mapping.implementing_paths)
      if (implementing.source == PathSource::CommentHeader ||
          implementing.source == PathSource::Multiple)
        headers_.insert(implementing.path);
  }
}

bool OwningLocations::covers(std::string_view path) const {
  bool found = false;
  for_each_matching_pattern(
      path, [&](std::string_view pattern) { found = found || files_.contains(pattern); });
  return found;
}

}  // namespace brackwell
