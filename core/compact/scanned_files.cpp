#include "core/compact/scanned_files.h"

#include <array>

#include "core/support/file_text.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace {

constexpr std::array<std::string_view, 12> kScannedExtensions = {
    "md", "rs", "sh", "py", "js", "ts", "yml", "tsx", "txt", "toml", "yaml", "json"};

bool has_scanned_extension(std::string_view extension) {
  for (std::string_view known : kScannedExtensions)
    if (extension == known) return true;
  return false;
}

bool holds_plain_text(const std::filesystem::path& file) {
  auto bytes = read_unlinked_file_bytes(file);
  if (!bytes) return false;
  // The NUL test first: it is the cheaper one and decides most binaries.
  return bytes->find('\0') == std::string::npos && is_valid_utf8(*bytes);
}

}  // namespace

bool select_scanned_file(const std::filesystem::path& root, std::string_view path) {
  if (path.ends_with("Cargo.lock") || path.ends_with("package-lock.json")) return false;
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    std::string_view extension = name.substr(dot + 1);
    if (!extension.empty()) return has_scanned_extension(extension);
  }
  return holds_plain_text(root / std::filesystem::path(path));
}

std::vector<std::string> collect_scanned_files(const std::filesystem::path& root,
                                               const std::set<std::string>& walked) {
  std::vector<std::string> out;
  for (const std::string& path : walked)
    if (select_scanned_file(root, path)) out.push_back(path);
  return out;
}

}  // namespace brackwell
