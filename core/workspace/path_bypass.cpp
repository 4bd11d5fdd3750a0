#include "core/workspace/path_bypass.h"

#include <array>
#include <cstdint>

#include "core/config/bypass_prefixes.h"

namespace brackwell {

bool match_path_pattern(std::string_view pattern, std::string_view path) {
  if (path == pattern) return true;
  if (pattern.ends_with('/')) return path.starts_with(pattern);
  return path.size() > pattern.size() && path.starts_with(pattern) && path[pattern.size()] == '/';
}

namespace {

// A bypass pattern read once: "**/" and the rest, a folder ending in '/',
// or a path. Every path is asked of every pattern, so the form is not read
// again for each, and the first or last byte turns nearly all away.
struct BypassForm {
  enum class Kind : uint8_t { AnyDepth, Below, Path };
  Kind kind = Kind::Path;
  std::string_view text;  // the rest after "**/", or the pattern
};

constexpr BypassForm read_bypass_form(std::string_view pattern) {
  if (pattern.size() >= 3 && pattern.starts_with("**/"))
    return {BypassForm::Kind::AnyDepth, pattern.substr(3)};
  if (pattern.ends_with('/')) return {BypassForm::Kind::Below, pattern};
  return {BypassForm::Kind::Path, pattern};
}

bool matches(const BypassForm& form, std::string_view path) {
  const std::string_view text = form.text;
  switch (form.kind) {
    case BypassForm::Kind::AnyDepth:
      if (!text.empty() && (path.size() < text.size() || path.back() != text.back())) return false;
      return path == text || (path.size() > text.size() && path.ends_with(text) &&
                              path[path.size() - text.size() - 1] == '/');
    case BypassForm::Kind::Below:
      return !path.empty() && path.front() == text.front() && path.starts_with(text);
    case BypassForm::Kind::Path:
      if (!text.empty() && (path.empty() || path.front() != text.front())) return false;
      return path == text ||
             (path.size() == text.size() + 1 && path.starts_with(text) && path.back() == '/');
  }
  return false;
}

constexpr auto kFloorForms = [] {
  std::array<BypassForm, kBypassFloor.size()> forms{};
  for (size_t i = 0; i < kBypassFloor.size(); ++i) forms[i] = read_bypass_form(kBypassFloor[i]);
  return forms;
}();

bool bypassed_by_pattern(const Config& config, std::string_view path) {
  for (const BypassForm& form : kFloorForms) {
    if (matches(form, path)) return true;
  }
  for (const std::string& pattern : config.coupling.bypass_prefixes) {
    if (matches(read_bypass_form(pattern), path)) return true;
  }
  return false;
}

}  // namespace

bool match_bypass_pattern(std::string_view pattern, std::string_view path) {
  return matches(read_bypass_form(pattern), path);
}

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
