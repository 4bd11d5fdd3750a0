#include "core/workspace/repo_paths.h"

#include <string_view>

#include "core/support/text.h"
#include "core/support/utf8.h"

namespace brackwell {
namespace fs = std::filesystem;

std::vector<std::string> collect_path_components(const fs::path& path) {
  std::string_view text = path.native();
  std::vector<std::string> out;
  size_t pos = 0;
  if (!text.empty() && text[0] == '/') {
    out.emplace_back("/");
    pos = 1;
  }
  while (pos < text.size()) {
    size_t end = text.find('/', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    if (part == "." && !out.empty()) continue;
    out.push_back(decode_utf8_lossy(part));
  }
  return out;
}

namespace {

// How many leading components of parts are the root's.
size_t root_prefix_length(const std::vector<std::string>& base,
                          const std::vector<std::string>& parts) {
  if (base.size() > parts.size()) return 0;
  for (size_t i = 0; i < base.size(); ++i) {
    if (base[i] != parts[i]) return 0;
  }
  return base.size();
}

}  // namespace

namespace {

// The components collect_path_components gives, one at a time, as views of
// a text that is UTF-8 (so decoding would keep each as it is).
class ComponentViews {
 public:
  explicit ComponentViews(std::string_view text) : text_(text) {}
  bool next(std::string_view& part) {
    if (pos_ == 0 && !text_.empty() && text_[0] == '/') {
      pos_ = 1;
      part = "/";
      emitted_ = true;
      return true;
    }
    while (pos_ < text_.size()) {
      size_t end = text_.find('/', pos_);
      if (end == std::string_view::npos) end = text_.size();
      part = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (part.empty() || (part == "." && emitted_)) continue;
      emitted_ = true;
      return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool emitted_ = false;
};

// to_repo_relative for texts that are UTF-8, the usual case: compared and
// joined in place, with no list of components.
std::string relative_of_utf8(std::string_view root, std::string_view path) {
  ComponentViews base(root);
  ComponentViews parts(path);
  std::string_view a;
  std::string_view b;
  bool below = true;
  while (base.next(a))
    if (!parts.next(b) || a != b) {
      below = false;
      break;
    }
  if (!below) parts = ComponentViews(path);
  std::string out;
  out.reserve(path.size());
  for (bool first = true; parts.next(b); first = false) {
    if (!first) out += '/';
    out += b;
  }
  return out;
}

}  // namespace

std::string to_repo_relative(const fs::path& root, const fs::path& path) {
  if (is_valid_utf8(root.native()) && is_valid_utf8(path.native()))
    return relative_of_utf8(root.native(), path.native());
  std::vector<std::string> parts = collect_path_components(path);
  size_t skip = root_prefix_length(collect_path_components(root), parts);
  std::string out;
  for (size_t i = skip; i < parts.size(); ++i) {
    if (i > skip) out += '/';
    out += parts[i];
  }
  return out;
}

bool has_excluded_component(const fs::path& root, const fs::path& path,
                            const std::vector<std::string>& names) {
  if (names.empty()) return false;
  std::vector<std::string> parts = collect_path_components(path);
  size_t skip = root_prefix_length(collect_path_components(root), parts);
  for (size_t i = skip; i < parts.size(); ++i) {
    for (const std::string& name : names) {
      if (parts[i] == name) return true;
    }
  }
  return false;
}

std::string normalize_path_text(std::string_view text) {
  std::string out(trim_white_space(text));
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  if (out.size() > 1 && out.starts_with("./")) out.erase(0, 2);
  return out;
}

bool is_within_directory(const std::filesystem::path& dir, const std::filesystem::path& path) {
  auto d = dir.begin();
  auto p = path.begin();
  for (; d != dir.end(); ++d, ++p)
    if (p == path.end() || *d != *p) return false;
  return true;
}

bool is_path_within(std::string_view dir, std::string_view path) {
  while (dir.ends_with('/')) dir.remove_suffix(1);
  if (dir.empty() || dir == ".") return true;
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

}  // namespace brackwell
