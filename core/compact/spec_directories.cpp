/*
 * Works out which directories under the specs directory belong to specs, going by the three digits
 * their names start with. has_ordinal is the one test behind both spec_directory_of, which takes
 * the directory out of a path, and list_spec_directories, which reads the disk.
 * check_unique_ordinals expects names that have passed that test.
 */
#include "core/compact/spec_directories.h"

#include <map>

#include <fmt/format.h>

#include "core/compile/spec_sources.h"
#include "core/support/portable_path.h"

namespace brackwell {
namespace {

bool has_ordinal(std::string_view name) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // "012" alone is too short, while "012-parser" passes. The fourth byte may be anything, so
  // "0123" passes too.
  return name.size() >= 4 && digit(name[0]) && digit(name[1]) && digit(name[2]);
}

}  // namespace

std::string normalize_specs_dir(std::string_view specs_dir) {
  return drop_dot_segments(specs_dir);
}

std::string join_specs_path(std::string_view specs_dir, std::string_view rest) {
  // An empty directory adds no '/', as a leading one would make the path absolute.
  if (specs_dir.empty()) return std::string(rest);
  std::string out;
  out.reserve(specs_dir.size() + 1 + rest.size());
  out += specs_dir;
  out += '/';
  out += rest;
  return out;
}

std::optional<std::string_view> spec_directory_of(std::string_view specs_dir,
                                                  std::string_view path) {
  while (specs_dir.ends_with('/')) specs_dir.remove_suffix(1);
  if (!specs_dir.empty()) {
    // The '/' test keeps siblings apart: with "specs", the path "specs-old/012-a" gives nothing,
    // while "specs/012-a/spec.md" gives "012-a".
    if (path.size() <= specs_dir.size() || !path.starts_with(specs_dir) ||
        path[specs_dir.size()] != '/')
      return std::nullopt;
    path.remove_prefix(specs_dir.size() + 1);
  }
  std::string_view segment = path.substr(0, path.find('/'));
  if (!has_ordinal(segment)) return std::nullopt;
  return segment;
}

Result<void> check_unique_ordinals(const std::vector<std::string>& sorted_names) {
  // The keys and names are views into `sorted_names`. The map orders the ordinals, so the lowest
  // shared one is reported whatever the input order.
  std::map<std::string_view, std::vector<std::string_view>> groups;
  for (const std::string& name : sorted_names)
    groups[std::string_view(name).substr(0, 3)].push_back(name);
  for (const auto& [ordinal, names] : groups) {
    if (names.size() < 2) continue;
    return fail(
        CommandError::config(fmt::format("compact: ordinal {} is carried by more than one spec: {}",
                                         ordinal, fmt::join(names, ", "))));
  }
  return {};
}

std::vector<std::string> list_spec_directories(const std::filesystem::path& specs_dir) {
  auto entries = list_spec_entries(specs_dir);
  std::vector<std::string> names;
  if (!entries) return names;
  for (SpecEntry& entry : *entries)
    if (has_ordinal(entry.directory)) names.push_back(std::move(entry.directory));
  return names;
}

}  // namespace brackwell
