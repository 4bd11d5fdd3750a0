#pragma once
// Which walked files the compaction reads as text and rewrites: those with
// a text extension, and extensionless ones whose content is UTF-8 without a
// NUL byte. Lock files are never touched.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

// Decided by the extension without touching the disk; only a name without
// one is read (never through a link).
bool select_scanned_file(const std::filesystem::path& root, std::string_view path);

// The directories among the walked paths that are repositories of their
// own, as git's own walk stops at them: one holding a `.git` (a directory
// or a file), and every gitlink the index records. Bytewise, each once; a
// repository inside another is not listed apart.
std::vector<std::string> find_nested_repositories(const std::set<std::string>& walked,
                                                  const std::vector<std::string>& gitlinks);

// The walked paths with everything below those directories left out.
std::set<std::string> drop_nested_repositories(std::set<std::string> walked,
                                               const std::vector<std::string>& nested);

// The nested repository that `path` lies in (or is), or nothing.
std::optional<std::string_view> nested_repository_of(const std::vector<std::string>& nested,
                                                     std::string_view path);

// The walked paths that select_scanned_file accepts, in the same order.
std::vector<std::string> collect_scanned_files(const std::filesystem::path& root,
                                               const std::set<std::string>& walked);

}  // namespace brackwell
