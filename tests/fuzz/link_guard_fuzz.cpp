// The link guard's judgement of link texts. The input is lines of a link's
// path and its text, separated by a tab. Each pair is judged lexically and
// checked against a climb count written apart from it, and where it is
// inside, the normalised target must stay under the root. The links are
// then made in a scratch tree (their directories plain ones), and the
// guard's walk down each link's path must find a link out whenever its own
// text leads out, and otherwise leave nothing the file system resolves
// outside the root.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/workspace/link_guard.h"

namespace {

namespace fs = std::filesystem;
using namespace brackwell;

// Reads the text byte by byte: a ".." segment takes one step up, any other
// segment but "." and the empty one a step down.
bool climbs_out(std::string_view place, std::string_view text) {
  if (!text.empty() && text[0] == '/') return true;
  long depth = 0;
  std::string segment;
  std::string joined = std::string(place) + "/" + std::string(text) + "/";
  for (char c : joined) {
    if (c != '/') {
      segment.push_back(c);
      continue;
    }
    if (segment == "..") {
      if (--depth < 0) return true;
    } else if (!segment.empty() && segment != ".") {
      ++depth;
    }
    segment.clear();
  }
  return false;
}

bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto at = path.begin();
  for (const fs::path& part : prefix) {
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return true;
}

struct Tree {
  Tree() {
    char pattern[] = "/tmp/brackwell-fuzz-links-XXXXXX";
    base = ::mkdtemp(pattern);
    root = base / "repo";
    fs::create_directories(base / "out");
    ::close(::creat((base / "out/x").c_str(), 0644));
  }
  ~Tree() { fs::remove_all(base); }
  fs::path base, root;
};

// Whether every existing component of dir below root is a plain directory,
// so that creating it writes nothing through a link.
bool plain_directories(const fs::path& root, const std::string& dir) {
  fs::path at = root;
  for (const fs::path& part : fs::path(dir)) {
    at /= part;
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

// A link's path usable in the scratch tree: plain segments only.
bool usable_path(std::string_view path) {
  if (path.empty() || path.size() > 64 || path.front() == '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> links;
  for (size_t start = 0; start < input.size() && links.size() < 8;) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    start = end + 1;
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    links.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }

  for (const auto& [at, text] : links) {
    // A link's place is relative to its tree's root.
    const std::string place =
        fs::path(at.substr(std::min(at.find_first_not_of('/'), at.size()))).parent_path().string();
    const bool out = link_text_leads_out(place, text);
    if (out != climbs_out(place, text)) std::abort();
    if (!out && !starts_with_components((fs::path("/r") / place / text).lexically_normal(), "/r"))
      std::abort();
  }

  fs::remove_all(tree.root);
  fs::create_directories(tree.root);
  std::vector<std::pair<std::string, std::string>> made;
  for (const auto& [at, text] : links) {
    if (!usable_path(at) || text.empty() || text.size() > 64 ||
        text.find('\0') != std::string::npos)
      continue;
    const std::string place = fs::path(at).parent_path().string();
    if (!plain_directories(tree.root, place)) continue;
    std::error_code ec;
    fs::create_directories(tree.root / place, ec);
    if (ec) continue;
    fs::create_symlink(text, tree.root / at, ec);
    if (!ec) made.emplace_back(at, text);
  }

  std::error_code ec;
  const fs::path resolved_root = fs::canonical(tree.root, ec);
  if (ec) std::abort();
  for (const auto& [at, text] : made) {
    struct stat st;
    // A later line may have replaced a directory on the way with a link.
    if (!plain_directories(tree.root, fs::path(at).parent_path().string()) ||
        ::lstat((tree.root / at).c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      continue;
    const std::optional<LinkOut> found = find_link_out(tree.root, at);
    if (link_text_leads_out(fs::path(at).parent_path().string(), text) && !found) std::abort();
    if (found) continue;
    const fs::path target = fs::canonical(tree.root / at, ec);
    if (!ec && !starts_with_components(target, resolved_root)) std::abort();
  }
  return 0;
}
