#pragma once
// Repository-relative paths that name the same file on every platform.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brackwell {

// The phrase of the first rule the path breaks, or nothing when portable.
std::optional<std::string_view> check_portable_path(std::string_view path);
#ifdef __cpp_lib_expected  // absent in the fuzz build's clang, which uses the check alone
// The path unchanged, or "'{path}' {phrase}".
std::expected<std::string, std::string> parse_repo_path(std::string_view path);
#endif
bool is_reserved_device_name(std::string_view segment);

// The path with its empty and "." segments dropped: "./a//b/." is "a/b".
std::string drop_dot_segments(std::string_view path);

// A repository path named by a person (a verb's argument, a line of a path
// list) in the one form it is asked about: `drop_dot_segments`, keeping a
// trailing '/' once, since a pattern ending in '/' names a directory.
// `refusal` is the phrase of the first fault when the path is empty or
// absolute, has a ".." segment, or names only the root; a '\\' is no
// separator here.
struct PlainRepoPath {
  std::string path;
  std::optional<std::string_view> refusal;
};
PlainRepoPath plain_repo_path(std::string_view path);
#ifdef __cpp_lib_expected
// The plain form, or "'{path}' {phrase}; name a path relative to the
// repository root".
std::expected<std::string, std::string> parse_path_argument(std::string_view path);
#endif

// Relative and without a ".." segment: joined to the root, it cannot lead
// out of the repository except through a link.
bool stays_in_repository(std::string_view path);

// A file stem that every platform can write, never empty: each character
// other than an ASCII letter, digit, '-', '.' or '_' becomes one '_', and a
// result that is empty, begins with '.' or is a device name gets a '_' in
// front. Distinct names may share a stem.
std::string sanitize_file_stem(std::string_view name);

}  // namespace brackwell
