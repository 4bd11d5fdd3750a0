// Random file texts through the compaction's text rewrites with a fixed id
// map and retire list. The id and ordinal pass changes nothing but the
// citations it reports (each an old id or ordinal of the map, replaced by
// what the map says), in text order and on the lines it names; its result
// rewritten again with the identity map is unchanged. The heading, unit and
// retired-path rewrites must not crash and keep every line they do not name.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/compact/id_citations.h"
#include "core/compact/retired_paths.h"
#include "core/compact/spec_dir_edits.h"
#include "core/support/utf8.h"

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

bool legitimate(const RewriteRecord& record, const IdMap& map) {
  if (auto found = map.find(record.before); found != map.end())
    return record.form == CitationForm::FullId && record.after == found->second.new_id;
  if (record.before.size() != 3 || record.form == CitationForm::FullId) return false;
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
  RetiredPathRewrite retired = rewrite_citations("specs/012-parser/spec.md", units.text, retire);
  if (retired.rewrites.empty() && retired.text != units.text) std::abort();
  return 0;
}
