// The compaction over a small corpus beside files of arbitrary names and
// contents: spec 002 is removed and the others renumbered. The input is a
// map path, then up to four entries, each a name and a content, all
// separated by NUL bytes. The map path is relative to the root, or, after a
// leading 'A', relative to a directory beside the repository (so `A../repo/x`
// names a repository file by an absolute path). A name of up to three
// segments beginning with 'S' puts the file in the renumbered spec directory,
// so it moves, one beginning with 'L' makes a link in docs/ whose target is
// the content, and any other puts the file in docs/, where it is rewritten in
// place. A compaction that is computed writes only inside the repository
// and creates only portable paths; applying it leaves every written file as
// computed, nothing of a renumbered spec behind, and every other file as it
// was, but for the map, which replaces only an earlier map.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/compact/apply.h"
#include "core/compact/compact.h"
#include "core/compact/map_out.h"
#include "core/compact/plan.h"
#include "core/support/dir_fd.h"
#include "core/support/portable_path.h"

namespace {

namespace fs = std::filesystem;
using namespace brackwell;

void write_file(const fs::path& path, std::string_view text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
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

// A relative path of one to three plain segments, or nothing.
std::string file_name(std::string_view raw) {
  std::string name;
  int segments = 0;
  std::string segment;
  auto end_segment = [&] {
    if (segment.empty()) return true;
    if (segment == "." || segment == ".." || ++segments > 3) return false;
    if (!name.empty()) name += '/';
    name += segment;
    segment.clear();
    return true;
  };
  for (char c : raw.substr(0, 64)) {
    if (c == '\0') continue;
    if (c != '/') {
      segment.push_back(c);
    } else if (!end_segment()) {
      return "";
    }
  }
  if (!end_segment()) return "";
  return name;
}

std::string_view next_field(std::string_view& input) {
  size_t nul = input.find('\0');
  std::string_view field = input.substr(0, nul);
  input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  return field;
}

// Every file and link below dir, links not followed: a file by its bytes, a
// link by an arrow and its target.
std::map<fs::path, std::string> snapshot(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status))
      out[it->path()] = "-> " + fs::read_symlink(it->path(), ec).string();
    else if (fs::is_regular_file(status))
      out[it->path()] = read_file(it->path());
  }
  return out;
}

bool begins_map(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line == kCorpusMapHeading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  static const CompactPlan plan =
      *parse_compact_plan("remove: [{spec: 002-b, answered_by: 003-c}]\n");
  static const Config config;
  const fs::path root = scratch.base / "repo";
  const fs::path beside = scratch.base / "beside";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::remove_all(beside, ec);
  for (const char* id : {"001-a", "002-b", "003-c"})
    write_file(root / "specs" / id / "spec.md", spec_text(id));
  write_file(root / "docs/guide.md", "See spec 002.\n");
  write_file(beside / "notes.txt", "mine\n");

  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view map_field = next_field(input).substr(0, 64);
  fs::path map_out = "map/corpus-map.md";
  if (map_field.starts_with('A')) {
    map_out = beside / std::string(map_field.substr(1));
    // Never a file elsewhere on the machine.
    if (!map_out.lexically_normal().string().starts_with(scratch.base.string() + "/")) return 0;
  } else if (!map_field.empty()) {
    map_out = std::string(map_field);
  }
  for (int i = 0; i < 4 && !input.empty(); ++i) {
    std::string_view raw = next_field(input);
    std::string_view text = next_field(input);
    const char kind = raw.empty() ? 'D' : raw.front();
    const std::string name = file_name(kind == 'S' || kind == 'L' ? raw.substr(1) : raw);
    if (name.empty()) continue;
    if (kind == 'L') {
      fs::create_directories((root / "docs" / name).parent_path(), ec);
      fs::create_symlink(std::string(text.substr(0, 64)), root / "docs" / name, ec);
      continue;
    }
    write_file(root / (kind == 'S' ? "specs/001-a" : "docs") / name, text);
  }

  auto result = compact_corpus(config, root, plan);
  if (!result) return 0;
  std::set<std::string> targets;
  for (const RewrittenFile& file : result->writes) {
    if (!stays_in_repository(file.path) || !stays_in_repository(file.previous_path)) std::abort();
    if (file.path != file.previous_path && check_portable_path(file.path)) std::abort();
    if (!targets.insert(file.path).second) std::abort();
  }
  const std::map<fs::path, std::string> before = snapshot(scratch.base);
  auto map = check_map_out(root, config.layout, *result, map_out);
  if (!map) {
    if (map.error().kind() != ErrorKind::Refused) std::abort();
    return 0;
  }
  auto applied = apply_compaction(root, *result, map_out);
  if (!applied) {
    // What the apply refuses, it refuses before the first change.
    if (applied.error().kind() == ErrorKind::Refused && snapshot(scratch.base) != before)
      std::abort();
    return 0;
  }
  const fs::path map_file = map->relative.empty() ? map->outside : root / map->relative;
  if (read_file(map_file) != result->map_text) std::abort();
  if (auto was = before.find(map_file); was != before.end() && !begins_map(was->second))
    std::abort();
  std::set<fs::path> changed = {map_file};
  for (const RewrittenFile& file : result->writes) {
    changed.insert(root / file.path);
    changed.insert(root / file.previous_path);
    if (root / file.path != map_file && read_file(root / file.path) != file.content) std::abort();
  }
  // A renumbered spec leaves nothing in its old directory.
  for (const char* old : {"specs/001-a", "specs/003-c"})
    if (fs::symlink_status(root / old, ec).type() != fs::file_type::not_found) std::abort();
  const std::map<fs::path, std::string> after = snapshot(scratch.base);
  for (const auto& [path, bytes] : before) {
    // A writer sweeps away what looks like a killed run's temporary file.
    if (changed.contains(path) || temp_file_maker(path.filename().string())) continue;
    const std::string under = path.lexically_relative(root).string();
    bool removed = false;
    for (const std::string& dir : result->removed_directories)
      removed = removed || under.starts_with(dir + "/");
    if (removed) continue;
    auto now = after.find(path);
    if (now == after.end() || now->second != bytes) std::abort();
  }
  return 0;
}
