// The compaction over a small corpus beside files of arbitrary names and
// contents: spec 002 is removed and the others renumbered. The input is up
// to four entries, each a name and a content separated by NUL bytes; a name
// beginning with 'S' puts the file in the renumbered spec directory, so it
// moves, any other in docs/, where it is rewritten in place. A compaction
// that is computed writes only inside the repository and creates only
// portable paths, and applying it leaves every written file as computed.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "core/compact/apply.h"
#include "core/compact/compact.h"
#include "core/compact/plan.h"
#include "core/support/portable_path.h"

namespace {

namespace fs = std::filesystem;
using namespace brackwell;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string spec_text(const std::string& id) {
  return "---\nid: " + id + "\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n---\n# " +
         id.substr(0, 3) + ": T\n\nSee spec 002 and 003-c.\n";
}

struct Scratch {
  Scratch() {
    char pattern[] = "/tmp/brackwell-fuzz-compact-XXXXXX";
    base = ::mkdtemp(pattern);
  }
  ~Scratch() { fs::remove_all(base); }
  fs::path base;
};

// A file name of one segment that the file system takes, or nothing.
std::string file_name(std::string_view raw) {
  std::string name;
  for (char c : raw.substr(0, 64))
    if (c != '/' && c != '\0') name.push_back(c);
  if (name.empty() || name == "." || name == "..") return "";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  static const CompactPlan plan =
      *parse_compact_plan("remove: [{spec: 002-b, answered_by: 003-c}]\n");
  static const Config config;
  const fs::path root = scratch.base / "repo";
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* id : {"001-a", "002-b", "003-c"})
    write_file(root / "specs" / id / "spec.md", spec_text(id));

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < 4 && !input.empty(); ++i) {
    size_t nul = input.find('\0');
    std::string_view raw = input.substr(0, nul);
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    nul = input.find('\0');
    std::string_view text = input.substr(0, nul);
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const bool carried = raw.starts_with('S');
    const std::string name = file_name(carried ? raw.substr(1) : raw);
    if (name.empty()) continue;
    write_file(root / (carried ? "specs/001-a" : "docs") / name, text);
  }

  auto result = compact_corpus(config, root, plan);
  if (!result) return 0;
  std::set<std::string> targets;
  for (const RewrittenFile& file : result->writes) {
    if (!stays_in_repository(file.path) || !stays_in_repository(file.previous_path)) std::abort();
    if (file.path != file.previous_path && check_portable_path(file.path)) std::abort();
    if (!targets.insert(file.path).second) std::abort();
  }
  auto applied = apply_compaction(root, *result, "map/corpus-map.md");
  if (!applied) {
    // What the apply refuses, it refuses before the first change.
    if (applied.error().kind() == ErrorKind::Refused && !fs::exists(root / "specs/002-b/spec.md"))
      std::abort();
    return 0;
  }
  for (const RewrittenFile& file : result->writes)
    if (read_file(root / file.path) != file.content) std::abort();
  return 0;
}
