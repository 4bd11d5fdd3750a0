#pragma once
// Reading a whole file into memory.

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace brackwell {

// Links are followed; the error is the system's.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace brackwell
