#pragma once
// Which walked files the compaction reads as text and rewrites: those with
// a text extension, and extensionless ones whose content is UTF-8 without a
// NUL byte. Lock files are never touched.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

// Decided by the extension without touching the disk; only a name without
// one is read (never through a link).
bool select_scanned_file(const std::filesystem::path& root, std::string_view path);

// The walked paths that select_scanned_file accepts, in the same order.
std::vector<std::string> collect_scanned_files(const std::filesystem::path& root,
                                               const std::set<std::string>& walked);

}  // namespace brackwell
