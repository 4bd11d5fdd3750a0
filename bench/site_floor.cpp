// The floor of the report's site in one process: the work no site of the
// same corpus can do without, timed as CPU (user and system) apart from the
// reading of its inputs.
//   site_floor markdown REPO        renders the body of every spec.md below
//                                   REPO (outside .git) with cmark-gfm alone
//                                   (safe mode, the report's five extensions)
//   site_floor write SITE_DIR OUT   writes every file of SITE_DIR anew below
//                                   OUT (which must not exist) and hashes
//                                   each with SHA-256, as a site is written
// Prints the CPU milliseconds of the timed part.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/spec/frontmatter_split.h"
#include "core/support/file_text.h"
#include "core/support/hash.h"

namespace fs = std::filesystem;

namespace {

double cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int markdown(const fs::path& repo) {
  std::vector<std::string> bodies;
  for (auto it = fs::recursive_directory_iterator(repo); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::directory_entry& entry = *it;
    if (entry.is_directory() && entry.path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file() || entry.path().filename() != "spec.md") continue;
    auto text = brackwell::read_utf8_file(entry.path());
    if (!text) {
      std::fprintf(stderr, "site_floor: cannot read %s\n", entry.path().c_str());
      return 2;
    }
    auto parts = brackwell::locate_frontmatter(*text);
    if (!parts) continue;  // the report renders no body it cannot find
    bodies.emplace_back(parts->body);
  }
  cmark_gfm_core_extensions_ensure_registered();
  size_t bytes = 0;
  const double start = cpu_ms();
  for (const std::string& body : bodies) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
      if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
    cmark_parser_feed(parser, body.data(), body.size());
    cmark_node* document = cmark_parser_finish(parser);
    char* html =
        cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    bytes += std::char_traits<char>::length(html);
    std::free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
  }
  std::printf("%.1f\n", cpu_ms() - start);
  std::fprintf(stderr, "site_floor: %zu bodies, %zu bytes of HTML\n", bodies.size(), bytes);
  return 0;
}

int write_site(const fs::path& site, const fs::path& out) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (!entry.is_regular_file()) continue;
    auto bytes = brackwell::read_file_bytes(entry.path());
    if (!bytes) {
      std::fprintf(stderr, "site_floor: cannot read %s\n", entry.path().c_str());
      return 2;
    }
    files.emplace_back(fs::relative(entry.path(), site), std::move(*bytes));
  }
  std::error_code ec;
  if (fs::exists(out, ec)) {
    std::fprintf(stderr, "site_floor: %s exists\n", out.c_str());
    return 2;
  }
  const double start = cpu_ms();
  fs::create_directories(out);
  std::vector<std::string> digests;
  for (const auto& [relative, bytes] : files) {
    const fs::path path = out / relative;
    fs::create_directories(path.parent_path());
    digests.push_back(brackwell::sha256_hex(bytes));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0) {
      std::fprintf(stderr, "site_floor: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  std::printf("%.1f\n", cpu_ms() - start);
  std::fprintf(stderr, "site_floor: %zu files\n", files.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "markdown" && argc == 3) return markdown(argv[2]);
  if (mode == "write" && argc == 4) return write_site(argv[2], argv[3]);
  std::fprintf(stderr, "usage: site_floor markdown SPECS_DIR | site_floor write SITE_DIR OUT\n");
  return 2;
}
