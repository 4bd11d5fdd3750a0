// The compaction over a small corpus beside files of arbitrary names and
// contents: spec 002 is removed and the others renumbered. The input is a
// map path, then up to four entries, each a name and a content, all
// separated by NUL bytes. The map path is relative to the root, or, after a
// leading 'A', relative to a directory beside the repository (so `A../repo/x`
// names a repository file by an absolute path). A name of up to three
// segments beginning with 'S' puts the file in the renumbered spec directory,
// so it moves, one beginning with 'L' makes a link in docs/ whose target is
// the content, one beginning with 'G' puts it in docs/nest/, a repository of
// its own that nothing may be written into, and any other puts the file in
// docs/, where it is rewritten in place. A compaction that is computed writes only inside the
// repository and creates only portable paths; applying it leaves every written file as computed,
// nothing of a renumbered spec behind, and every other file as it was, but for the map, which
// replaces only an earlier map.
//
// An input that begins with 'R' instead builds four specs whose frontmatter
// relations the bytes choose (keys, targets, scalar spellings, comments
// with line breaks of every kind) and a plan of removals and renumbering.
// A refused plan writes nothing; an accepted one leaves a corpus that
// compiles without error, whose compiled references are the map applied to
// the references before: an id its new id (a removed one its successor's),
// an ordinal its new ordinal, an entry of a relation that comes to name its
// own spec gone, and a `supersedes` entry that comes to name the spec's
// `superseded_by` gone; and, with dependencies required to point back in
// filing order, a lint with no error the corpus did not have.
//
// An input that begins with 'K' builds three specs whose frontmatter
// delimiters the bytes choose (a byte order mark, blanks after `---`), with
// links between them and docs/guide.md (inline and reference definitions,
// to files and to heading anchors), a claimed path or section, and a plan
// that removes one spec. A refused plan writes nothing; an accepted one
// leaves a corpus that compiles, every link that resolved before resolving
// after (its anchor among the target's headings), every claimed path that
// existed existing, every claimed section that was found found, and each
// title heading that carried the old ordinal carrying the new one.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/compact/apply.h"
#include "core/compact/compact.h"
#include "core/compact/map_out.h"
#include "core/compact/markdown_links.h"
#include "core/compact/plan.h"
#include "core/compile/compiler.h"
#include "core/compile/spec_references.h"
#include "core/lint/lint.h"
#include "core/spec/frontmatter_split.h"
#include "core/spec/governed_sections.h"
#include "core/spec/obligation_ref.h"
#include "core/support/dir_fd.h"
#include "core/support/error_value.h"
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

constexpr const char* kIds[] = {"001-a", "002-b", "003-c", "004-d"};

struct Bytes {
  std::string_view rest;
  uint8_t next() {
    if (rest.empty()) return 0;
    const uint8_t byte = static_cast<uint8_t>(rest.front());
    rest.remove_prefix(1);
    return byte;
  }
};

// One spelling of a reference to the spec `id`.
std::string spelled(const std::string& id, uint8_t how, int anchor) {
  const std::string ordinal = id.substr(0, 3);
  switch (how % 10) {
    case 0:
      return id;
    case 1:
      return "\"" + ordinal + "\"";
    case 2:
      return "'" + ordinal + "'";
    case 3:
      return "!!str " + ordinal;
    case 4:
      return "&x" + std::to_string(anchor) + " \"" + ordinal + "\"";
    case 5:
      return "\"\\x3" + ordinal.substr(0, 1) + ordinal.substr(1) + "\"";
    case 6:
      return "|-\n      " + ordinal;
    case 7:
      return "\"" + id + "\"";
    case 8:
      return "!!str &y" + std::to_string(anchor) + " '" + ordinal + "'";
    default:
      return "\"" + ordinal + "\" # \x01";
  }
}

constexpr const char* kBreaks[] = {"\u2028", "\u2029", "\u0085", "\r", "\r\r", ""};

// The frontmatter of one spec: a few relation keys, each a list of
// references, between comments that may hold line breaks of every kind.
std::string relations_of(size_t self, Bytes& bytes, int& anchor) {
  std::string out;
  const uint8_t flags = bytes.next();
  if (flags & 1)
    out += "obligations:\n  - id: O\n    kind: requirement\n    text: t\n    anchor: rule\n";
  if (flags & 2) out += "status_note: \"\\x01\"\n";
  const int keys = bytes.next() % 4;
  for (int k = 0; k < keys; ++k) {
    const uint8_t pick = bytes.next();
    const std::string target = kIds[(self + 1 + pick % 3) % 4];
    if (pick & 0x80) {
      out += std::string("# c") + kBreaks[bytes.next() % std::size(kBreaks)] + "# d\n";
    }
    switch ((pick >> 2) % 6) {
      case 0:
      case 1:
      case 2: {
        const char* key = (pick >> 2) % 6 == 0   ? "depends_on"
                          : (pick >> 2) % 6 == 1 ? "supersedes"
                                                 : "amends";
        out += std::string(key) + ":\n";
        const int items = 1 + bytes.next() % 3;
        for (int i = 0; i < items; ++i) {
          const std::string item = kIds[bytes.next() % 4];
          out += "  - " + spelled(item, bytes.next(), anchor++) + "\n";
        }
        break;
      }
      case 3:
        out += "superseded_by: " + spelled(target, bytes.next(), anchor++) + "\n";
        break;
      case 4:
        out += "impacts:\n  - obligation: \"" + target.substr(0, 3 + (bytes.next() & 1) * 3) +
               "#O\"\n    nature: informs\n";
        break;
      default:
        out +=
            "extends:\n  - spec: " + spelled(target, bytes.next(), anchor++) + "\n    unit: a.rs\n";
        break;
    }
  }
  return out;
}

std::optional<std::string_view> id_with_ordinal(std::string_view ordinal,
                                                const std::vector<std::string>& ids) {
  for (const std::string& id : ids)
    if (id.compare(0, 3, ordinal) == 0 && ordinal.size() == 3) return id;
  return std::nullopt;
}

struct Named {
  std::string key;
  std::string text;
  bool names = false;
};

// What the map makes of one spec's references, worked out on its own here.
std::vector<Named> expected_references(SpecRecord record, const IdMap& map,
                                       const std::vector<std::string>& ids) {
  const std::string own = map.at(record.id).new_id;
  auto target = [&](std::string_view reference, bool obligation) -> std::optional<std::string> {
    std::string_view spec = reference;
    if (obligation) {
      auto parsed = parse_obligation_ref(reference);
      if (!parsed) return std::nullopt;
      spec = parsed->spec;
    }
    if (map.contains(std::string(spec))) return std::string(spec);
    if (auto id = id_with_ordinal(spec, ids)) return std::string(*id);
    return std::nullopt;
  };
  auto image = [&](const std::string& reference, bool obligation, const std::string& old) {
    const IdMapEntry& entry = map.at(old);
    const size_t hash = reference.find('#');
    std::string spec = obligation ? reference.substr(0, hash) : reference;
    std::string now = spec.size() == 3 ? entry.new_ordinal : entry.new_id;
    return obligation ? now + reference.substr(hash) : now;
  };
  std::optional<std::string> successor;
  if (record.superseded_by) successor = target(*record.superseded_by, false);
  std::vector<Named> out;
  bool skip_settled = false;
  for_each_spec_reference(record, [&](std::string& reference, SpecRefSite site) {
    const bool obligation = site.shape == SpecRefShape::Obligation;
    if (site.key == "conflicts" && !obligation && std::exchange(skip_settled, false)) return;
    skip_settled = false;
    auto old = target(reference, obligation);
    if (!old) {
      out.push_back({std::string(site.key), reference, false});
      return;
    }
    const std::string& now = map.at(*old).new_id;
    if ((site.relation && *old != record.id && now == own) ||
        (site.key == "supersedes" && successor && *old != *successor &&
         now == map.at(*successor).new_id)) {
      skip_settled = site.key == "conflicts";
      return;
    }
    out.push_back({std::string(site.key), image(reference, obligation, *old), true});
  });
  return out;
}

std::vector<Named> compiled_references(SpecRecord record, const std::vector<std::string>& ids) {
  std::vector<Named> out;
  for_each_spec_reference(record, [&](std::string& reference, SpecRefSite site) {
    std::string_view spec = reference;
    if (site.shape == SpecRefShape::Obligation) {
      auto parsed = parse_obligation_ref(reference);
      spec = parsed ? parsed->spec : std::string_view();
    }
    const bool names = std::find(ids.begin(), ids.end(), spec) != ids.end() ||
                       id_with_ordinal(spec, ids).has_value();
    out.push_back({std::string(site.key), reference, names});
  });
  return out;
}

int relations_case(const fs::path& base, Bytes bytes) {
  static const Config config;
  const fs::path root = base / "repo";
  std::error_code ec;
  fs::remove_all(root, ec);
  int anchor = 0;
  for (size_t i = 0; i < std::size(kIds); ++i) {
    const std::string id = kIds[i];
    write_file(root / "specs" / id / "spec.md",
               "---\nid: " + id + "\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n" +
                   relations_of(i, bytes, anchor) + "---\n## Rule\n\nSee " + id + ".\n");
  }
  const uint8_t shape = bytes.next();
  std::string plan_text = (shape & 1) ? "renumber: none\n" : "";
  const int removals = 1 + (shape >> 1) % 2;
  plan_text += "remove:\n";
  for (int r = 0; r < removals; ++r) {
    const uint8_t pick = bytes.next();
    const size_t gone = pick % 4;
    plan_text += std::string("  - {spec: ") + kIds[gone] +
                 ", answered_by: " + kIds[(gone + 1 + (pick >> 2) % 3) % 4] + "}\n";
  }
  auto plan = parse_compact_plan(plan_text);
  if (!plan) std::abort();
  // Now and then dependencies must point back in filing order, so that the
  // plan can give the lint an error the corpus does not have.
  static const Config monotonic = [] {
    Config c;
    c.lint.require_ordinal_monotonic_depends_on = true;
    return c;
  }();
  const Config& used = (shape & 8) ? monotonic : config;
  auto before = compile_corpus(root, used);
  if (!before || !before->passed) return 0;
  auto linted_before = run_lint_rules(root, used, 1);
  if (!linted_before) std::abort();
  const std::map<fs::path, std::string> files = snapshot(root);
  auto result = compact_corpus(used, root, *plan);
  if (!result) {
    if (exit_code(result.error()) != 2 || snapshot(root) != files) std::abort();
    return 0;
  }
  if (!apply_compaction(root, *result, "docs/corpus-map.md")) std::abort();
  auto after = compile_corpus(root, used);
  if (!after || !after->passed) std::abort();
  IdMap map;
  std::vector<std::string> old_ids, new_ids;
  for (const CorpusMapRow& row : result->map) {
    map[row.was] = IdMapEntry{row.is, row.is.substr(0, 3), row.removed};
    old_ids.push_back(row.was);
    if (!row.removed) new_ids.push_back(row.is);
  }
  // No lint error the corpus did not have, a spec's errors counted under
  // its new id.
  std::map<std::pair<std::string, std::string>, int> lint_errors;
  for (const Violation& finding : *linted_before) {
    if (finding.severity != Severity::Error || !finding.path) continue;
    for (const SpecRecord& record : before->document.specs)
      if (record.spec_path == *finding.path && !map.at(record.id).removed)
        ++lint_errors[{map.at(record.id).new_id, finding.code}];
  }
  auto linted_after = run_lint_rules(root, used, 1);
  if (!linted_after) std::abort();
  for (const Violation& finding : *linted_after) {
    if (finding.severity != Severity::Error) continue;
    std::string spec = finding.path.value_or("");
    for (const SpecRecord& record : after->document.specs)
      if (finding.path && record.spec_path == *finding.path) spec = record.id;
    if (--lint_errors[{spec, finding.code}] < 0) std::abort();
  }
  std::map<std::string, const SpecRecord*> by_id;
  for (const SpecRecord& record : after->document.specs) by_id[record.id] = &record;
  for (const SpecRecord& record : before->document.specs) {
    const IdMapEntry& entry = map.at(record.id);
    if (entry.removed) continue;
    auto now = by_id.find(entry.new_id);
    if (now == by_id.end()) std::abort();
    std::vector<Named> want = expected_references(record, map, old_ids);
    std::vector<Named> got = compiled_references(*now->second, new_ids);
    if (want.size() != got.size()) std::abort();
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i].key != got[i].key || want[i].names != got[i].names ||
          (want[i].names && want[i].text != got[i].text))
        std::abort();
  }
  return 0;
}

// The path a link in `file` names, as a path below the root, or nothing.
std::optional<std::string> link_path(const std::string& file, std::string_view destination,
                                     std::string& anchor, bool& has_anchor) {
  LinkTarget target;
  if (!local_link_target(destination, target)) return std::nullopt;
  anchor = std::string(target.anchor);
  has_anchor = target.has_anchor;
  if (target.path.empty()) return file;
  if (target.path.starts_with('/')) return std::nullopt;
  std::string joined =
      (fs::path(file).parent_path() / std::string(target.path)).lexically_normal().string();
  if (joined.starts_with("..")) return std::nullopt;
  return joined;
}

bool link_resolves(const fs::path& root, const std::string& file, std::string_view destination) {
  std::string anchor;
  bool has_anchor = false;
  auto path = link_path(file, destination, anchor, has_anchor);
  if (!path) return false;
  std::error_code ec;
  if (!fs::exists(root / *path, ec)) return false;
  if (!has_anchor) return true;
  const std::string text = read_file(root / *path);
  const bool spec = path->ends_with("/spec.md") && path->starts_with("specs/");
  for (const std::string& slug : survey_markdown(text, spec).anchors)
    if (slug == anchor) return true;
  return false;
}

constexpr const char* kOpenings[] = {"---", "--- ", "\xEF\xBB\xBF---", "---\t"};
constexpr const char* kClosings[] = {"---", "--- ", "---\t", "---  "};
constexpr const char* kDestinations[] = {
    "../003-c/spec.md",
    "../002-b/spec.md#002-b",
    "../002-b/notes.md",
    "../001-a/spec.md#relation-to-spec-003",
    "#relation-to-spec-003",
    "../003-c/spec.md#003-c",
    "../../docs/guide.md#guide",
    "../specs/003-c/spec.md",
    "../specs/001-a/spec.md#001-a",
    "../specs/002-b/notes.md",
};
constexpr const char* kClaims[] = {
    "specs/002-b/notes.md",
    "docs/guide.md",
    "specs/003-c/spec.md",
    "{kind: section, file: specs/002-b/spec.md, anchor: 002-b}",
    "{kind: section, file: docs/guide.md, anchor: guide}",
    "{kind: section, file: specs/001-a/spec.md, anchor: relation-to-spec-003}",
};

int links_case(const fs::path& base, Bytes bytes) {
  static const Config config;
  const fs::path root = base / "repo";
  std::error_code ec;
  fs::remove_all(root, ec);
  auto links = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      const uint8_t pick = bytes.next();
      const char* destination = kDestinations[pick % std::size(kDestinations)];
      out += (pick & 0x80) ? std::string("[l") + std::to_string(i) + "]: " + destination + "\n"
                           : std::string("See [l](") + destination + ").\n";
    }
    return out;
  };
  std::map<std::string, std::string> titles;
  for (const char* id : {"001-a", "002-b", "003-c"}) {
    const uint8_t shape = bytes.next();
    std::string extra;
    if (std::string_view(id) == "001-a" && (shape & 0x40))
      extra = std::string("establishes: [") + kClaims[(shape >> 4) % std::size(kClaims)] + "]\n";
    if (shape & 0x80) extra += "# " + std::string(id).substr(0, 3) + ": a comment\n";
    // "# 001: A" has the anchor 001-a, which the full-id form rewrites.
    std::string body = "# " + std::string(id).substr(0, 3) + ": " +
                       static_cast<char>(std::toupper(static_cast<unsigned char>(id[4]))) + "\n\n";
    if (std::string_view(id) == "001-a") body += "## Relation to spec 003\n\n";
    body += links(bytes.next() % 3);
    write_file(root / "specs" / id / "spec.md",
               std::string(kOpenings[shape % 4]) + "\nid: " + id +
                   "\ntitle: T\nstatus: draft\ncreated: 2024-01-01\nsummary: S\n" + extra +
                   kClosings[(shape >> 2) % 4] + "\n" + body);
  }
  write_file(root / "specs/002-b/notes.md", "# Notes\n");
  write_file(root / "docs/guide.md", "# Guide\n\n" + links(1 + bytes.next() % 3));
  const uint8_t shape = bytes.next();
  const size_t gone = shape % 3;
  const char* ids[] = {"001-a", "002-b", "003-c"};
  std::string plan_text = (shape & 8) ? "renumber: none\n" : "";
  plan_text += std::string("remove: [{spec: ") + ids[gone] +
               ", answered_by: " + ids[(gone + 1 + (shape >> 2) % 2) % 3] + "}]\n";
  auto plan = parse_compact_plan(plan_text);
  if (!plan) std::abort();
  auto before = compile_corpus(root, config);
  if (!before || !before->passed) return 0;
  const std::map<fs::path, std::string> files = snapshot(root);

  // What resolved before, file by file.
  struct Seen {
    std::string path;
    std::vector<MarkdownLink> links;
    std::vector<bool> resolved;
  };
  std::vector<Seen> seen;
  for (const auto& [path, text] : files) {
    const std::string relative = path.lexically_relative(root).string();
    if (!relative.ends_with(".md")) continue;
    const bool spec = relative.ends_with("/spec.md");
    Seen file{relative, survey_markdown(text, spec).links, {}};
    for (const MarkdownLink& link : file.links)
      file.resolved.push_back(link_resolves(root, relative, link.destination));
    seen.push_back(std::move(file));
  }

  auto result = compact_corpus(config, root, *plan);
  if (!result) {
    if (exit_code(result.error()) != 2 || snapshot(root) != files) std::abort();
    return 0;
  }
  if (!result->survivors.empty()) return 0;
  if (!apply_compaction(root, *result, "docs/corpus-map.md")) std::abort();
  auto after = compile_corpus(root, config);
  if (!after || !after->passed) std::abort();

  std::map<std::string, std::string> moved;
  for (const RewrittenFile& file : result->writes) moved[file.previous_path] = file.path;
  for (const Seen& file : seen) {
    std::string now = file.path;
    if (auto to = moved.find(now); to != moved.end()) now = to->second;
    if (!fs::exists(root / now, ec)) continue;  // a removed spec's file
    const bool spec = now.ends_with("/spec.md");
    const std::vector<MarkdownLink> links = survey_markdown(read_file(root / now), spec).links;
    if (links.size() != file.links.size()) std::abort();
    for (size_t i = 0; i < links.size(); ++i)
      if (file.resolved[i] && !link_resolves(root, now, links[i].destination)) std::abort();
  }
  std::map<std::string, std::string> new_id;
  for (const CorpusMapRow& row : result->map)
    if (!row.removed) new_id[row.was] = row.is;
  for (const SpecRecord& record : before->document.specs) {
    auto entry = new_id.find(record.id);
    if (entry == new_id.end()) continue;  // removed
    const SpecRecord* now = nullptr;
    for (const SpecRecord& candidate : after->document.specs)
      if (candidate.id == entry->second) now = &candidate;
    if (!now) std::abort();
    if (now->id != entry->second) std::abort();
    if (record.establishes.size() == now->establishes.size())
      for (size_t i = 0; i < record.establishes.size(); ++i) {
        const UnitRef& was = record.establishes[i];
        const UnitRef& is = now->establishes[i];
        if (was.kind != UnitKind::Section) {
          if (files.contains(root / was.path) && !fs::exists(root / is.path, ec)) std::abort();
          continue;
        }
        // A section the index finds before, it finds after.
        auto old_text = files.find(root / was.file);
        if (old_text == files.end() || !find_file_section(old_text->second, was.file, was.anchor))
          continue;
        if (!find_file_section(read_file(root / is.file), is.file, is.anchor)) std::abort();
      }
    // The title follows the spec's ordinal, wherever its block ends.
    // The body is a view into the text, which must outlive it.
    const std::string spec_text = read_file(root / now->spec_path);
    auto body = markdown_after_frontmatter(spec_text);
    if (!body || body->substr(0, 2) != "# ") std::abort();
    if (record.id.substr(0, 3) != now->id.substr(0, 3) &&
        body->substr(2, 3) != now->id.substr(0, 3))
      std::abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size > 0 && data[0] == 'K')
    return links_case(scratch.base,
                      Bytes{std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)});
  if (size > 0 && data[0] == 'R')
    return relations_case(
        scratch.base, Bytes{std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)});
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
    if (kind == 'G') {
      // A repository of its own, whose files cite the plan's specs.
      write_file(root / "docs/nest/.git/HEAD", "ref: refs/heads/002-b\n");
      const std::string inner = file_name(raw.substr(1));
      write_file(root / "docs/nest" / (inner.empty() ? std::string("n.md") : inner), text);
      continue;
    }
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
    // Nothing below a directory that holds a `.git` is read for writing.
    for (fs::path dir = fs::path(file.previous_path).parent_path(); !dir.empty();
         dir = dir.parent_path())
      if (fs::symlink_status(root / dir / ".git", ec).type() != fs::file_type::not_found)
        std::abort();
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
