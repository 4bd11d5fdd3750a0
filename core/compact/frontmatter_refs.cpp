#include "core/compact/frontmatter_refs.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "core/compile/spec_references.h"
#include "core/spec/frontmatter.h"
#include "core/spec/frontmatter_split.h"
#include "core/spec/obligation_ref.h"
#include "core/spec/spec_ref_match.h"
#include "core/support/text.h"
#include "core/support/yaml_loader.h"

namespace brackwell {
namespace {

using Index = YamlDocument::Index;
constexpr Index kNoNode = static_cast<Index>(-1);

// Stands in for a candidate's text while the typed reader runs, so that
// where it lands tells what the compiler makes of that node.
constexpr char kMarker = '\x01';

// What a reference names, by the old ids.
struct Target {
  std::string_view old_id;
  const IdMapEntry* entry = nullptr;
  bool ordinal = false;   // written as the ordinal, not the id
  std::string_view spec;  // the spec part as written
};

std::optional<Target> resolve(std::string_view reference, SpecRefShape shape, const IdMap& map) {
  std::string_view spec = reference;
  if (shape == SpecRefShape::Obligation) {
    auto parsed = parse_obligation_ref(reference);
    if (!parsed) return std::nullopt;
    spec = parsed->spec;
  }
  if (auto found = map.find(std::string(spec)); found != map.end())
    return Target{found->first, &found->second, false, spec};
  if (spec.size() != 3 ||
      !std::all_of(spec.begin(), spec.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Old ordinals are unique: the first id at or after it is the only one.
  auto found = map.lower_bound(std::string(spec));
  if (found == map.end() || spec_ordinal(found->first) != spec) return std::nullopt;
  return Target{found->first, &found->second, true, spec};
}

// One past the character at pos.
size_t next_char(std::string_view text, size_t pos) {
  size_t next = pos;
  char32_t code_point = 0;
  return decode_utf8(text, next, code_point) ? next : pos + 1;
}

// The frontmatter block of the text, seen by the loader's marks: lines from
// 1, columns counted in characters.
class BlockPlaces {
 public:
  BlockPlaces(std::string_view text, std::string_view block)
      : text_(text), offset_(static_cast<size_t>(block.data() - text.data())) {
    starts_.push_back(0);
    for (size_t i = 0; i < block.size(); ++i)
      if (block[i] == '\n' && i + 1 < block.size()) starts_.push_back(i + 1);
    size_ = block.size();
  }

  // The offset in the text of a mark's character.
  std::optional<size_t> at(Mark mark) const {
    if (mark.line == 0 || mark.line > starts_.size() || mark.column == 0) return std::nullopt;
    size_t pos = offset_ + starts_[mark.line - 1];
    uint32_t column = 1;
    // Marks come mostly in order: a long line is walked once, not per mark.
    if (cached_.line == mark.line && cached_.column <= mark.column) {
      pos = cached_.pos;
      column = cached_.column;
    }
    const size_t stop = line_end(mark.line);
    for (; column < mark.column; ++column) {
      if (pos >= stop) return std::nullopt;
      pos = next_char(text_, pos);
    }
    if (pos >= stop) return std::nullopt;
    cached_ = {mark.line, column, pos};
    return pos;
  }
  // One past the character an end mark names.
  std::optional<size_t> after(Mark mark) const {
    auto pos = at(mark);
    if (!pos) return std::nullopt;
    return next_char(text_, *pos);
  }
  size_t line_start(uint32_t line) const { return offset_ + starts_[line - 1]; }
  // One past the line's break.
  size_t line_end(uint32_t line) const {
    return line < starts_.size() ? offset_ + starts_[line] : offset_ + size_;
  }
  uint32_t line_of(size_t pos) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), pos - offset_);
    return static_cast<uint32_t>(it - starts_.begin());
  }
  std::string_view bare_line(uint32_t line) const {
    std::string_view l = text_.substr(line_start(line), line_end(line) - line_start(line));
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
    return l;
  }
  // Only blanks lie between the line's start and pos.
  bool blank_before(size_t pos) const {
    for (size_t i = line_start(line_of(pos)); i < pos; ++i)
      if (text_[i] != ' ' && text_[i] != '\t') return false;
    return true;
  }
  // Only blanks or a comment follow pos on its line.
  bool blank_after(size_t pos) const {
    while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\t')) ++pos;
    return pos >= text_.size() || text_[pos] == '\n' || text_[pos] == '\r' || text_[pos] == '#';
  }
  char char_at(size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }

 private:
  std::string_view text_;
  size_t offset_;
  size_t size_ = 0;
  std::vector<size_t> starts_;
  struct Place {
    uint32_t line = 0;
    uint32_t column = 0;
    size_t pos = 0;
  };
  mutable Place cached_;
};

bool is_collection(const YamlDocument::Node& node) {
  return node.kind == ValueKind::Sequence || node.kind == ValueKind::Mapping;
}

class FrontmatterRefs {
 public:
  FrontmatterRefs(std::string_view text, std::string_view spec_id, const IdMap& map,
                  const YamlDocument& doc, const BlockPlaces& places)
      : text_(text),
        spec_id_(spec_id),
        own_(map.at(std::string(spec_id))),
        map_(map),
        doc_(doc),
        places_(places) {
    parent_.assign(doc.nodes.size(), kNoNode);
    slot_.assign(doc.nodes.size(), 0);
    shared_.assign(doc.nodes.size(), false);
    for (Index i = 0; i < doc.nodes.size(); ++i) {
      const auto& node = doc.nodes[i];
      if (!is_collection(node)) continue;
      auto children = doc.children_of(node);
      for (Index k = 0; k < children.size(); ++k) {
        Index child = children[k];
        if (parent_[child] != kNoNode) shared_[child] = true;
        parent_[child] = i;
        slot_[child] = k;
      }
    }
  }

  // One reference that the typed read put at `site`.
  void take(Index node, SpecRefSite site) {
    const std::string_view written = doc_.text(doc_.nodes[node]);
    auto target = resolve(written, site.shape, map_);
    // Where the compiler keeps the text, an ordinal names no spec.
    if (!target || (target->ordinal && !site.resolved)) return;
    if (site.relation && target->old_id != spec_id_ && target->entry->new_id == own_.new_id) {
      name_itself(node, *target);
      return;
    }
    if (site.resolved && target->ordinal) rewrite_ordinal(node, *target);
  }

  FrontmatterRefEdits finish() && {
    for (const auto& [sequence, removal] : removals_) {
      if (out_.refusal) break;
      remove_entries(sequence, removal);
    }
    if (out_.refusal) out_.edits.clear();
    return std::move(out_);
  }

 private:
  struct Removal {
    std::map<Index, Target> entries;  // with what each names
    Index key = kNoNode;
    Index mapping = kNoNode;
    Target target;  // of the first entry
  };

  CitationForm form_of(const Target& target) const {
    return target.ordinal ? CitationForm::ShortIdRef : CitationForm::FullId;
  }

  std::string key_text(Index key) const {
    return key == kNoNode ? std::string() : std::string(doc_.text(doc_.nodes[key]));
  }

  void refuse(std::string message) {
    if (!out_.refusal) out_.refusal = std::move(message);
  }

  void rewrite_ordinal(Index node, const Target& target) {
    auto pos = places_.at(doc_.nodes[node].start);
    if (!pos) return;
    char quote = places_.char_at(*pos);
    if (quote == '"' || quote == '\'') ++*pos;
    // A scalar spelled with escapes is left as written.
    if (text_.substr(*pos, target.spec.size()) != target.spec) return;
    out_.edits.push_back({target.entry->new_ordinal, *pos, *pos + target.spec.size(),
                          CitationForm::ShortIdRef, std::nullopt});
  }

  // The node's key when it is a mapping's value.
  Index key_of(Index node) const {
    Index parent = parent_[node];
    if (parent == kNoNode || doc_.nodes[parent].kind != ValueKind::Mapping || slot_[node] % 2 == 0)
      return kNoNode;
    return doc_.children[doc_.nodes[parent].first + slot_[node] - 1];
  }

  // The entry is the nearest node at or above the reference that is an item
  // of a list written under a key.
  void name_itself(Index node, const Target& target) {
    // What an alias repeats elsewhere cannot lose lines.
    for (Index at = node; at != kNoNode; at = parent_[at]) {
      if (!shared_[at]) continue;
      Removal aliased;
      aliased.target = target;
      for (Index up = node; up != kNoNode && aliased.key == kNoNode; up = parent_[up])
        aliased.key = key_of(up);
      return cannot_remove(aliased);
    }
    for (Index at = node; at != kNoNode; at = parent_[at]) {
      Index parent = parent_[at];
      if (parent == kNoNode || doc_.nodes[parent].kind != ValueKind::Sequence) continue;
      Index key = key_of(parent);
      if (key == kNoNode) continue;
      Removal& removal = removals_[parent];
      if (removal.entries.empty()) removal.target = target;
      removal.entries.emplace(at, target);
      removal.key = key;
      removal.mapping = parent_[parent];
      return;
    }
    Index key = kNoNode;
    for (Index at = node; at != kNoNode && key == kNoNode; at = parent_[at]) key = key_of(at);
    refuse(fmt::format(
        "compact: `{0}` answers for `{1}`, so its `{2}` would name `{0}` itself, and without "
        "`{2}` the spec would not validate. Change the plan, or edit `{0}` first.",
        spec_id_, target.old_id, key_text(key)));
  }

  void cannot_remove(const Removal& removal) {
    refuse(fmt::format(
        "compact: `{0}` answers for `{1}`, so an entry of its `{2}` would name `{0}` itself, and "
        "that entry is not written in a shape this rewrite can remove (a list item on lines of "
        "its own, or an item of a flow list). Remove it by hand first.",
        spec_id_, removal.target.old_id, key_text(removal.key)));
  }

  bool is_flow(Index node) const {
    auto pos = places_.at(doc_.nodes[node].start);
    return pos && (places_.char_at(*pos) == '[' || places_.char_at(*pos) == '{');
  }

  // One past the node's last character: block collections end where the
  // next token begins, so only what they hold counts.
  std::optional<size_t> last_end(Index node) const {
    const auto& n = doc_.nodes[node];
    if (!is_collection(n) || is_flow(node)) return places_.after(n.end);
    std::optional<size_t> last = places_.at(n.start);
    for (Index child : doc_.children_of(n)) {
      auto end = last_end(child);
      if (!end || !last) return std::nullopt;
      last = std::max(*last, *end);
    }
    return last;
  }

  // The last line of the node, when nothing but a comment follows it there.
  std::optional<uint32_t> last_line(Index node) const {
    auto end = last_end(node);
    if (!end || *end == 0 || !places_.blank_after(*end)) return std::nullopt;
    return places_.line_of(*end - 1);
  }

  void remove_lines(uint32_t first, uint32_t last, CitationForm form) {
    for (uint32_t line = first; line <= last; ++line)
      out_.edits.push_back({"", places_.line_start(line), places_.line_end(line), form,
                            std::string(places_.bare_line(line))});
  }

  void remove_entries(Index sequence, const Removal& removal) {
    const auto& seq = doc_.nodes[sequence];
    if (removal.entries.size() == seq.count) {
      // The list goes with its key, which only the top level can spare.
      if (removal.mapping != doc_.root) {
        refuse(fmt::format(
            "compact: `{0}` answers for `{1}`, so the `{2}` list in an entry of its frontmatter "
            "would name only `{0}` itself, and removing it would leave that entry without it. "
            "Change the plan, or edit `{0}` first.",
            spec_id_, removal.target.old_id, key_text(removal.key)));
        return;
      }
      auto key_pos = places_.at(doc_.nodes[removal.key].start);
      auto last = last_line(sequence);
      if (!key_pos || !last || !places_.blank_before(*key_pos)) return cannot_remove(removal);
      remove_lines(places_.line_of(*key_pos), *last, form_of(removal.target));
      return;
    }
    auto items = doc_.children_of(seq);
    const bool flow = is_flow(sequence);
    size_t last_kept = 0;
    for (Index k = 0; k < items.size(); ++k)
      if (!removal.entries.contains(items[k])) last_kept = k;
    for (Index k = 0; k < items.size(); ++k) {
      auto entry = removal.entries.find(items[k]);
      if (entry == removal.entries.end()) continue;
      const CitationForm form = form_of(entry->second);
      const auto& item = doc_.nodes[items[k]];
      auto start = places_.at(item.start);
      if (!start) return cannot_remove(removal);
      if (flow) {
        auto end = places_.after(item.end);
        if (!end) return cannot_remove(removal);
        // With the separator after it while a kept item follows, else with
        // the one before it.
        size_t from = *start, to = *end;
        if (k < last_kept) {
          auto next = places_.at(doc_.nodes[items[k + 1]].start);
          if (!next) return cannot_remove(removal);
          to = *next;
        } else {
          auto previous = places_.after(doc_.nodes[items[k - 1]].end);
          if (!previous) return cannot_remove(removal);
          from = *previous;
        }
        out_.edits.push_back(
            {"", from, to, form, std::string(text_.substr(*start, *end - *start))});
        continue;
      }
      // A block item: its "-" opens its first line and nothing follows it.
      size_t dash = *start;
      while (dash > 0 && (text_[dash - 1] == ' ' || text_[dash - 1] == '\t')) --dash;
      auto last = last_line(items[k]);
      if (dash == 0 || text_[dash - 1] != '-' || !places_.blank_before(dash - 1) || !last)
        return cannot_remove(removal);
      if (k + 1 < items.size()) {
        auto next = places_.at(doc_.nodes[items[k + 1]].start);
        if (!next || places_.line_of(*next) <= *last) return cannot_remove(removal);
      }
      remove_lines(places_.line_of(dash - 1), *last, form);
    }
  }

  std::string_view text_;
  std::string_view spec_id_;
  const IdMapEntry& own_;
  const IdMap& map_;
  const YamlDocument& doc_;
  const BlockPlaces& places_;
  std::vector<Index> parent_;
  std::vector<Index> slot_;
  std::vector<bool> shared_;  // reached through an alias as well
  std::map<Index, Removal> removals_;
  FrontmatterRefEdits out_;
};

}  // namespace

FrontmatterRefEdits find_frontmatter_ref_edits(std::string_view text, std::string_view spec_id,
                                               const IdMap& map) {
  if (!map.contains(std::string(spec_id))) return {};
  auto parts = locate_frontmatter(text);
  if (!parts) return {};
  std::string copied;
  std::string_view yaml = parts->block;
  if (yaml.find('\r') != std::string_view::npos) yaml = copied = with_lf_line_ends(yaml);
  YamlDocument doc;
  if (!load_yaml_document(yaml, doc) || doc.nodes.empty() ||
      doc.node(doc.root).kind != ValueKind::Mapping)
    return {};

  // Texts that may name a spec, each given a marker of its own in a copy.
  YamlDocument marked = doc;
  std::unordered_set<Index> candidates;
  for (Index i = 0; i < doc.nodes.size(); ++i) {
    const auto& node = doc.nodes[i];
    if (node.kind != ValueKind::String) continue;
    std::string_view written = doc.text(node);
    if (written.starts_with(kMarker)) return {};
    if (!resolve(written, SpecRefShape::Spec, map) &&
        !resolve(written, SpecRefShape::Obligation, map))
      continue;
    candidates.insert(i);
    std::string marker = kMarker + std::to_string(i);
    marked.nodes[i].text = marked.texts.size();
    marked.nodes[i].text_size = marker.size();
    marked.texts += marker;
  }
  if (candidates.empty()) return {};
  auto read = read_frontmatter_in_yaml(marked);
  if (!read) return {};

  const BlockPlaces places(text, parts->block);
  FrontmatterRefs refs(text, spec_id, map, doc, places);
  std::set<std::pair<Index, int>> seen;
  for_each_spec_reference(*read, [&](std::string& reference, SpecRefSite site) {
    if (reference.size() < 2 || reference[0] != kMarker) return;
    Index node = 0;
    for (size_t i = 1; i < reference.size(); ++i) {
      if (reference[i] < '0' || reference[i] > '9') return;
      node = node * 10 + static_cast<Index>(reference[i] - '0');
    }
    if (!candidates.contains(node)) return;
    int key = static_cast<int>(site.shape) * 4 + site.resolved * 2 + site.relation;
    if (seen.insert({node, key}).second) refs.take(node, site);
  });
  return std::move(refs).finish();
}

}  // namespace brackwell
