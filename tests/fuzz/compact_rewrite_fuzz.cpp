// Random file texts through the compaction's text rewrites with a fixed id
// map and retire list. The id and ordinal pass changes nothing but the
// citations it reports (each an old id or ordinal of the map, replaced by
// what the map says), in text order and on the lines it names; its result
// rewritten again with the identity map is unchanged. The heading, unit and
// retired-path rewrites must not crash and keep every line they do not name;
// the heading rewrite leaves the frontmatter block as the compiler cuts it
// (a byte order mark, blanks after `---`) and the unit edits its body. The
// link reader of the proof names lines the text has and texts it holds. A
// text whose pieces of whole lines the pre-scan passes over is one those
// rewrites leave alone, and its links read piece by piece are the same; read
// back from a file in pieces of a long line, the pre-scan flags some piece
// exactly when it flags the whole text.
// Half the inputs are also framed as the frontmatter of a spec that answers
// for a removed one, some relation lists of it given: its frontmatter
// references follow the map or leave, a refusal edits nothing, and a block
// that loaded before still loads after those edits. When the spec's
// frontmatter reads before and nothing was refused, it reads after, and
// each reference that named a spec of the map names the map's image of it
// (an entry that comes to name the spec itself, or a `supersedes` entry its
// `superseded_by`, gone); one that named none still names none.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/compact/frontmatter_refs.h"
#include "core/compact/id_citations.h"
#include "core/compact/markdown_links.h"
#include "core/compact/retired_paths.h"
#include "core/compact/rewrite_probe.h"
#include "core/compact/spec_dir_edits.h"
#include "core/compile/spec_references.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/frontmatter_split.h"
#include "core/spec/obligation_ref.h"
#include "core/support/line_blocks.h"
#include "core/support/utf8.h"
#include "core/support/yaml_loader.h"

namespace {

using namespace brackwell;

IdMap fixed_map() {
  IdMap map;
  auto add = [&](const char* old_id, const char* new_id, bool removed) {
    map[old_id] = IdMapEntry{new_id, std::string(new_id).substr(0, 3), removed};
  };
  add("001-a", "000-a", false);
  add("012-parser", "007-parser", false);
  add("012-parser-extra", "008-parser-extra", false);
  add("013-lexer", "009-lexer", false);
  add("020-lexer", "007-parser", true);
  add("100-x", "100-x", false);
  return map;
}

IdMap identity_of(const IdMap& map) {
  IdMap identity;
  for (const auto& [id, entry] : map) {
    identity[id] = IdMapEntry{id, id.substr(0, 3), false};
    identity[entry.new_id] = IdMapEntry{entry.new_id, entry.new_ordinal, false};
  }
  return identity;
}

std::vector<RetireEntry> fixed_retire() {
  RetireEntry doc;
  doc.path = "docs/old.md";
  doc.forms = {{"citation", "`docs/new.md`"}, {"path", "docs/new.md"}};
  doc.historical_sections = {"History"};
  doc.units = {
      UnitAction{"012-parser", "establishes", UnitActionKind::Withdraw, {}, false},
      UnitAction{"012-parser", "references", UnitActionKind::Retarget, "docs/new.md", false}};
  RetireEntry rules;
  rules.path = "rules/";
  rules.kind = RetireKind::Directory;
  rules.forms = {{"glob", std::nullopt}};
  rules.historical_files = {"CHANGELOG.md"};
  return {doc, rules};
}

bool block_loads(std::string_view text) {
  auto parts = locate_frontmatter(text);
  if (!parts) return false;
  YamlDocument document;
  return static_cast<bool>(load_yaml_document(with_lf_line_ends(parts->block), document));
}

// Relation lists and references of the spec 012-parser, which answers for
// 020-lexer; the first byte of the input picks which open its frontmatter.
constexpr std::string_view kFrontmatterParts[] = {
    "depends_on:\n  - \"020\"\n  - 013-lexer\n",
    "supersedes: [020-lexer, \"013\"]\n",
    "superseded_by: \"020\"\n",
    "impacts:\n  - obligation: \"020#o\"\n    nature: informs\n",
    "supersedes:\n  - spec: 020-lexer\n    scope: partial\n    unit: a.rs\n",
    "co_authority:\n  - unit: a.rs\n    with_specs: [020-lexer, '100']\n",
    "traceability:\n  - id: t\n    obligation: \"012#o\"\n    relation: implemented-by\n"
    "    target:\n      kind: unit\n      spec: \"020\"\n      unit: a.rs\n",
    "amends: [013-lexer,\n  020-lexer]\n",
};

std::string framed_spec(uint8_t pick, std::string_view rest) {
  std::string text = "---\nid: 012-parser\ntitle: T\nstatus: draft\ncreated: c\nsummary: s\n";
  for (size_t bit = 0; bit < std::size(kFrontmatterParts); ++bit)
    if (pick & (1u << bit)) text += kFrontmatterParts[bit];
  text += rest;
  text += "\n---\nBody of 020-lexer.\n";
  return text;
}

bool legitimate(const RewriteRecord& record, const IdMap& map) {
  if (auto found = map.find(record.before); found != map.end())
    return record.form == CitationForm::FullId && record.after == found->second.new_id;
  if (record.before.size() != 3 || record.form == CitationForm::FullId) return false;
  if (record.form == CitationForm::ShortIdRef) {
    for (const auto& [id, entry] : map)
      if (id.compare(0, 3, record.before) == 0 && record.after == entry.new_ordinal) return true;
    return false;
  }
  // Of two ids with one ordinal the later one's entry stands.
  const IdMapEntry* owner = nullptr;
  for (const auto& [id, entry] : map)
    if (id.compare(0, 3, record.before) == 0) owner = &entry;
  return owner && record.after == owner->new_ordinal;
}

// The output is the input with each record's text replaced, in order.
void check_explained(std::string_view in, std::string_view out, const TextRewrite& r,
                     const IdMap& map) {
  size_t ic = 0, oc = 0;
  for (const RewriteRecord& record : r.rewrites) {
    if (!legitimate(record, map) || record.before == record.after) std::abort();
    bool placed = false;
    for (size_t p = in.find(record.before, ic); p != std::string_view::npos;
         p = in.find(record.before, p + 1)) {
      size_t gap = p - ic;
      if (out.substr(oc, gap) != in.substr(ic, gap)) break;
      if (out.substr(oc + gap, record.after.size()) != record.after) continue;
      if (record.line != 1 + static_cast<size_t>(std::count(in.begin(), in.begin() + p, '\n')))
        continue;
      ic = p + record.before.size();
      oc += gap + record.after.size();
      placed = true;
      break;
    }
    if (!placed) std::abort();
  }
  if (in.substr(ic) != out.substr(oc)) std::abort();
}

// The spec part of a reference, and the id of the map it names.
std::optional<std::string> named_id(std::string_view reference, bool obligation, const IdMap& map) {
  if (obligation) {
    auto parsed = parse_obligation_ref(reference);
    if (!parsed) return std::nullopt;
    reference = parsed->spec;
  }
  if (map.contains(std::string(reference))) return std::string(reference);
  if (reference.size() != 3) return std::nullopt;
  for (const auto& [id, entry] : map)
    if (id.compare(0, 3, reference) == 0) return id;
  return std::nullopt;
}

struct Named {
  std::string key;
  std::string text;
  bool names = false;
  bool operator==(const Named&) const = default;
};

std::vector<Named> expected_references(Frontmatter fm, const IdMap& map) {
  const std::string own = map.at("012-parser").new_id;
  std::optional<std::string> successor;
  if (fm.superseded_by) successor = named_id(*fm.superseded_by, false, map);
  std::vector<Named> out;
  bool skip_settled = false;
  for_each_spec_reference(fm, [&](std::string& reference, SpecRefSite site) {
    const bool obligation = site.shape == SpecRefShape::Obligation;
    if (site.key == "conflicts" && !obligation && std::exchange(skip_settled, false)) return;
    skip_settled = false;
    auto old = named_id(reference, obligation, map);
    if (!old) return out.push_back({std::string(site.key), reference, false});
    const IdMapEntry& entry = map.at(*old);
    if ((site.relation && *old != "012-parser" && entry.new_id == own) ||
        (site.key == "supersedes" && successor && *old != *successor &&
         entry.new_id == map.at(*successor).new_id)) {
      skip_settled = site.key == "conflicts";
      return;
    }
    const size_t hash = obligation ? reference.find('#') : reference.size();
    const std::string now = hash == 3 ? entry.new_ordinal : entry.new_id;
    out.push_back({std::string(site.key), now + reference.substr(hash), true});
  });
  return out;
}

std::vector<Named> read_references(Frontmatter fm, const IdMap& now) {
  std::vector<Named> out;
  for_each_spec_reference(fm, [&](std::string& reference, SpecRefSite site) {
    const bool names = named_id(reference, site.shape == SpecRefShape::Obligation, now).has_value();
    out.push_back({std::string(site.key), names ? reference : std::string(), names});
  });
  return out;
}

// The text cut after every `every`-th line end, as the streaming reader
// hands a file over.
std::vector<std::string_view> line_pieces(std::string_view text, size_t every) {
  std::vector<std::string_view> pieces;
  size_t start = 0, lines = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n' || ++lines % every != 0) continue;
    pieces.push_back(text.substr(start, at + 1 - start));
    start = at + 1;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

// A text none of whose pieces the probe flags is one the id forms and the
// retired-path rewrite leave alone, so skipping it loses nothing; and the
// links read piece by piece are those read from the whole text.
void check_probe(std::string_view text, const TextRewrite& ids,
                 const std::vector<RetireEntry>& retire, const CitationIndex& index, size_t every) {
  static const RewriteProbe probe(index, retire);
  const std::vector<std::string_view> pieces = line_pieces(text, every);
  MarkdownLinkScanner scanner;
  bool flagged = false;
  for (std::string_view piece : pieces) {
    flagged = flagged || probe.may_rewrite(piece);
    scanner.scan(piece);
  }
  if (!flagged) {
    RetiredPathRewrite retired = rewrite_citations("docs/x.md", text, retire);
    if (!ids.rewrites.empty() || !retired.rewrites.empty() || !retired.left_alone.empty() ||
        !retired.survivors.empty())
      std::abort();
  }
  const std::vector<MarkdownLink> streamed = std::move(scanner).take();
  const std::vector<MarkdownLink> whole = survey_markdown(text, false).links;
  if (streamed.size() != whole.size()) std::abort();
  for (size_t i = 0; i < whole.size(); ++i)
    if (streamed[i].label != whole[i].label || streamed[i].destination != whole[i].destination ||
        streamed[i].line != whole[i].line)
      std::abort();
}

// The text read back from a file in pieces of `bytes` new bytes, as a
// long line is read: the fresh bytes of the pieces make the text, each is
// UTF-8 as the text is, the repeated bytes end the piece before, and the
// probe flags some piece exactly when it flags the whole text.
void check_pieces(std::string_view text, const std::vector<RetireEntry>& retire,
                  const CitationIndex& index, size_t bytes) {
  static const RewriteProbe probe(index, retire);
  // One scratch file for the run, named by the template and gone at exit.
  static char path[] = "/tmp/fuzz-pieces-XXXXXX";
  static const bool made = [] {
    const int fd = ::mkstemp(path);
    if (fd < 0) std::abort();
    ::close(fd);
    std::atexit([] { ::unlink(path); });
    return true;
  }();
  (void)made;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) std::abort();
  }
  auto reader = LineBlockReader::open(path, LinePieces{.overlap = probe.reach(), .bytes = bytes});
  if (!reader) std::abort();
  std::string joined, last;
  bool flagged = false;
  std::string_view block;
  while (reader->next(block)) {
    const size_t repeated = reader->repeated();
    if (repeated > block.size() || !std::string_view(last).ends_with(block.substr(0, repeated)))
      std::abort();
    if (!is_valid_utf8(block.substr(repeated))) std::abort();
    flagged = flagged || probe.may_rewrite(block, repeated > 0, reader->cut());
    joined += block.substr(repeated);
    last = block;
  }
  if (reader->failed() || joined != text || flagged != probe.may_rewrite(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const IdMap map = fixed_map();
  static const IdMap identity = identity_of(map);
  static const CitationIndex index(map, {"QRM"});
  static const CitationIndex same(identity, {"QRM"});
  static const std::vector<RetireEntry> retire = fixed_retire();
  static const std::vector<UnitPair> pairs = collect_compact_pairs(retire, "012-parser");

  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!is_valid_utf8(text)) return 0;  // the pass reads UTF-8 text only
  TextRewrite ids = rewrite_id_citations(text, index);
  check_explained(text, ids.text, ids, map);
  TextRewrite again = rewrite_id_citations(ids.text, same);
  if (again.text != ids.text || !again.rewrites.empty()) std::abort();

  TextRewrite title = rewrite_title_heading(ids.text, std::string_view("012-parser"), map);
  if (title.rewrites.size() > 1 || title.text.size() != ids.text.size()) std::abort();
  TextRewrite units = rewrite_frontmatter_units(title.text, pairs);
  if (units.text.size() > title.text.size()) std::abort();
  // Both read the frontmatter as the compiler cuts it: the title rewrite
  // leaves the block as it was, and the unit edits leave the body.
  if (auto was = locate_frontmatter(ids.text)) {
    auto now = locate_frontmatter(title.text);
    if (!now || now->block != was->block) std::abort();
    auto edited = locate_frontmatter(units.text);
    if (!edited || edited->body != now->body) std::abort();
  }
  RetiredPathRewrite retired = rewrite_citations("specs/012-parser/spec.md", units.text, retire);
  if (retired.rewrites.empty() && retired.text != units.text) std::abort();

  // The proof's link reader: every link it finds is written on the line it
  // names, and every anchor is a heading's slug.
  const bool as_spec = size > 0 && (data[0] & 2);
  const MarkdownSurvey survey = survey_markdown(text, as_spec);
  const size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  for (const MarkdownLink& link : survey.links) {
    if (link.line == 0 || link.line > lines || link.destination.empty() ||
        text.find(link.destination) == std::string_view::npos)
      std::abort();
    LinkTarget target;
    if (local_link_target(link.destination, target) &&
        link.destination.find(target.path) == std::string::npos)
      std::abort();
  }
  for (const std::string& anchor : survey.anchors)
    if (anchor.starts_with('-') || anchor.ends_with('-')) std::abort();

  check_probe(text, ids, retire, index, size > 1 ? 1 + data[1] % 7 : 1);
  check_pieces(text, retire, index, size > 2 ? 8 + data[2] % 57 : 8);

  if (size == 0 || (data[0] & 1) == 0) return 0;
  const std::string spec = framed_spec(data[1 % size], text.substr(1));
  FrontmatterRefEdits found = find_frontmatter_ref_edits(spec, "012-parser", map);
  if (found.refusal && !found.edits.empty()) std::abort();
  for (const CitationEdit& edit : found.edits)
    if (edit.start > edit.end || edit.end > spec.size()) std::abort();
  TextRewrite refs = rewrite_id_citations(spec, index, found.edits);
  for (const RewriteRecord& record : refs.rewrites) {
    if (record.after.empty() &&
        (record.form == CitationForm::FullId || record.form == CitationForm::ShortIdRef))
      continue;  // a removed entry's line or item
    if (!legitimate(record, map)) std::abort();
  }
  // What a spec that reads says after the rewrite is the map's image of
  // what it said.
  if (!found.refusal) {
    static const IdMap now = [] {
      IdMap out;
      for (const auto& [id, entry] : fixed_map())
        if (!entry.removed) out[entry.new_id] = entry;
      return out;
    }();
    auto was = parse_frontmatter_plain(spec);
    if (was && was->id == "012-parser") {
      auto is = parse_frontmatter_plain(refs.text);
      if (!is) std::abort();
      std::vector<Named> want = expected_references(std::move(*was), map);
      for (Named& named : want)
        if (!named.names) named.text.clear();
      if (read_references(std::move(*is), now) != want) std::abort();
    }
  }
  // Its own edits alone keep a block that loaded loadable.
  static const IdMap none;
  static const CitationIndex nothing(none, {});
  if (!found.edits.empty() && block_loads(spec) &&
      !block_loads(rewrite_id_citations(spec, nothing, found.edits).text))
    std::abort();
  return 0;
}
