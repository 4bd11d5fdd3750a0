#include "core/compact/frontmatter_refs.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "core/compile/spec_references.h"
#include "core/spec/frontmatter.h"
#include "core/spec/frontmatter_parse.h"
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
// where it lands tells what the compiler makes of that node. The run of it
// that opens a marker is longer than any run in the block's strings, so no
// text of the author's reads as a marker.
constexpr char kMarker = '\x01';

using Target = CorpusTarget;

std::optional<Target> resolve(std::string_view reference, SpecRefShape shape, const IdMap& map) {
  return resolve_corpus_target(reference, shape == SpecRefShape::Obligation, map);
}

// One past the character at pos.
size_t next_char(std::string_view text, size_t pos) {
  size_t next = pos;
  char32_t code_point = 0;
  return decode_utf8(text, next, code_point) ? next : pos + 1;
}

// The frontmatter block of the text, seen by the loader's marks: lines from
// 1, columns counted in characters, both over the text the loader read (the
// block with every CR LF made LF); places are answered in the text.
class BlockPlaces {
 public:
  BlockPlaces(std::string_view text, std::string_view block, std::string_view yaml)
      : text_(text),
        yaml_(yaml),
        offset_(static_cast<size_t>(block.data() - text.data())),
        size_(block.size()) {
    for (size_t i = 0, j = 0; i + 1 < block.size() && j < yaml.size(); ++i, ++j)
      if (block[i] == '\r' && block[i + 1] == '\n' && yaml[j] == '\n') {
        dropped_.push_back(j);
        ++i;
      }
    // Lines break where the loader breaks them, or its marks would name
    // other lines than these.
    starts_.push_back(0);
    for (size_t i = 0; i < yaml.size();) {
      const size_t width = yaml_line_break_at(yaml, i);
      if (width == 0) {
        ++i;
        continue;
      }
      i += width;
      if (i < yaml.size()) starts_.push_back(i);
    }
    for (size_t start : starts_) text_starts_.push_back(in_text(start));
  }

  // The offset in the text of a mark's character.
  std::optional<size_t> at(Mark mark) const {
    auto pos = read_at(mark);
    if (!pos) return std::nullopt;
    return in_text(*pos);
  }
  // One past the character an end mark names.
  std::optional<size_t> after(Mark mark) const {
    auto pos = read_at(mark);
    if (!pos) return std::nullopt;
    return in_text(next_char(yaml_, *pos));
  }
  size_t line_start(uint32_t line) const { return text_starts_[line - 1]; }
  // One past the line's break.
  size_t line_end(uint32_t line) const {
    return line < text_starts_.size() ? text_starts_[line] : offset_ + size_;
  }
  uint32_t line_of(size_t pos) const {
    auto it = std::upper_bound(text_starts_.begin(), text_starts_.end(), pos);
    return static_cast<uint32_t>(it - text_starts_.begin());
  }
  // The line without its break.
  std::string_view bare_line(uint32_t line) const {
    const size_t start = line_start(line);
    const std::string_view rest = text_.substr(0, line_end(line));
    size_t end = start;
    while (end < rest.size() && yaml_line_break_at(rest, end) == 0) ++end;
    return text_.substr(start, end - start);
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
    return pos >= text_.size() || yaml_line_break_at(text_, pos) != 0 || text_[pos] == '#';
  }
  char char_at(size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }

 private:
  // A mark's character in the text the loader read.
  std::optional<size_t> read_at(Mark mark) const {
    if (mark.line == 0 || mark.line > starts_.size() || mark.column == 0) return std::nullopt;
    size_t pos = starts_[mark.line - 1];
    uint32_t column = 1;
    // Marks come mostly in order: a long line is walked once, not per mark.
    if (cached_.line == mark.line && cached_.column <= mark.column) {
      pos = cached_.pos;
      column = cached_.column;
    }
    const size_t stop = mark.line < starts_.size() ? starts_[mark.line] : yaml_.size();
    for (; column < mark.column; ++column) {
      if (pos >= stop) return std::nullopt;
      pos = next_char(yaml_, pos);
    }
    if (pos >= stop) return std::nullopt;
    cached_ = {mark.line, column, pos};
    return pos;
  }
  // Where a place of the read text lies in the text: past every CR dropped
  // before it, and within the block.
  size_t in_text(size_t pos) const {
    const size_t shift = static_cast<size_t>(
        std::upper_bound(dropped_.begin(), dropped_.end(), pos) - dropped_.begin());
    return offset_ + std::min(pos + shift, size_);
  }

  std::string_view text_;
  std::string_view yaml_;
  size_t offset_;
  size_t size_;
  std::vector<size_t> dropped_;  // read-text offsets of the LFs that lost their CR
  std::vector<size_t> starts_;   // line starts in the read text
  std::vector<size_t> text_starts_;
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

  // One reference that the typed read put at `site`. An ordinal follows the
  // map also where the compiler keeps the text as written: kept, it would
  // name another spec once the corpus is renumbered.
  void take(Index node, SpecRefSite site) {
    const std::string_view written = doc_.text(doc_.nodes[node]);
    auto target = resolve(written, site.shape, map_);
    if (!target) return;
    if (site.relation && target->old_id != spec_id_ && target->entry->new_id == own_.new_id) {
      name_itself(node, *target, false, site.key);
      return;
    }
    if (!spelled_as_read(node, site, *target)) return;
    if (target->ordinal) rewrite_ordinal(node, *target);
    if (site.key == "superseded_by") successor_ = *target;
    if (site.key == "supersedes") superseded_.emplace_back(node, *target);
  }

  FrontmatterRefEdits finish() && {
    // A spec superseded by the one it supersedes says two opposite things;
    // an entry that comes to do so through the map goes, as a self entry does.
    if (successor_)
      for (const auto& [node, target] : superseded_)
        if (target.old_id != successor_->old_id &&
            target.entry->new_id == successor_->entry->new_id)
          name_itself(node, target, true, "supersedes");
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
    Target target;               // of the first entry
    bool contradiction = false;  // of the first entry: it names the spec's successor
    std::string_view relation;   // the relation that reads the entry, when known
  };

  CitationForm form_of(const Target& target) const {
    return target.ordinal ? CitationForm::ShortIdRef : CitationForm::FullId;
  }

  std::string key_text(Index key) const {
    return key == kNoNode ? std::string() : std::string(doc_.text(doc_.nodes[key]));
  }
  std::string key_text(const Removal& removal) const {
    return removal.relation.empty() ? key_text(removal.key) : std::string(removal.relation);
  }

  void refuse(std::string message) {
    if (!out_.refusal) out_.refusal = std::move(message);
  }

  // Where the scalar's own characters begin: past its tag and anchor and
  // an opening quote. Nothing for a block scalar.
  std::optional<size_t> scalar_text_at(Index node) const {
    auto pos = places_.at(doc_.nodes[node].start);
    if (!pos) return std::nullopt;
    size_t at = *pos;
    while (places_.char_at(at) == '!' || places_.char_at(at) == '&') {
      while (at < text_.size() && text_[at] != ' ' && text_[at] != '\t' &&
             yaml_line_break_at(text_, at) == 0)
        ++at;
      for (size_t width = 0; at < text_.size(); at += width) {
        width = text_[at] == ' ' || text_[at] == '\t' ? 1 : yaml_line_break_at(text_, at);
        if (width == 0) break;
      }
    }
    const char first = places_.char_at(at);
    if (first == '|' || first == '>') return std::nullopt;
    if (first == '"' || first == '\'') ++at;
    return at;
  }

  // Whether the text spells the reference as it is read, so that the edits
  // made on the text (a full id's, an ordinal's) reach what the compiler
  // reads. One that needs no change is spelled as it may be.
  bool spelled_as_read(Index node, SpecRefSite site, const Target& target) {
    const bool changes = target.ordinal ? target.entry->new_ordinal != target.spec
                                        : target.entry->new_id != target.old_id;
    if (!changes) return true;
    auto at = scalar_text_at(node);
    const std::string_view written = target.ordinal ? target.spec : target.old_id;
    if (at && text_.substr(*at, written.size()) == written) return true;
    refuse(fmt::format(
        "compact: `{}` names `{}` in its `{}` as a block scalar or with escapes, which this "
        "rewrite cannot follow to `{}`; write it as the plain or quoted `{}` first",
        spec_id_, target.old_id, site.key,
        target.ordinal ? target.entry->new_ordinal : target.entry->new_id, written));
    return false;
  }

  void rewrite_ordinal(Index node, const Target& target) {
    auto pos = scalar_text_at(node);
    if (!pos || text_.substr(*pos, target.spec.size()) != target.spec) return;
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
  void name_itself(Index node, const Target& target, bool contradiction,
                   std::string_view relation) {
    // What an alias repeats elsewhere cannot lose lines. The key above the
    // node may be the anchor's own (`x-ref: &r`), so the relation is named.
    for (Index at = node; at != kNoNode; at = parent_[at]) {
      if (!shared_[at]) continue;
      Removal aliased;
      aliased.target = target;
      aliased.contradiction = contradiction;
      aliased.relation = relation;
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
      if (removal.entries.empty()) {
        removal.target = target;
        removal.contradiction = contradiction;
      }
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
    if (removal.contradiction)
      return refuse(fmt::format(
          "compact: `{0}` supersedes `{1}`, which the plan answers by `{2}`, and is superseded by "
          "`{2}`; that entry of its `{3}` would contradict its `superseded_by`, and it is not "
          "written in a shape this rewrite can remove. Remove it by hand first.",
          spec_id_, removal.target.old_id, removal.target.entry->new_id, key_text(removal)));
    refuse(fmt::format(
        "compact: `{0}` answers for `{1}`, so an entry of its `{2}` would name `{0}` itself, and "
        "that entry is not written in a shape this rewrite can remove (a list item on lines of "
        "its own, or an item of a flow list). Remove it by hand first.",
        spec_id_, removal.target.old_id, key_text(removal)));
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
  std::optional<Target> successor_;
  std::vector<std::pair<Index, Target>> superseded_;
  FrontmatterRefEdits out_;
};

// The scalars of `interface_references`, kept as written: they pin another
// corpus's specs, whose ids are not this map's to change.
std::vector<CitationEdit> interface_pin_ranges(std::string_view text, std::string_view block,
                                               std::string_view yaml, const YamlDocument& doc) {
  std::vector<CitationEdit> kept;
  const auto& root = doc.node(doc.root);
  auto entries = doc.children_of(root);
  std::optional<Index> value;
  for (size_t k = 0; k + 1 < entries.size(); k += 2) {
    const auto& key = doc.nodes[entries[k]];
    if (key.kind == ValueKind::String && doc.text(key) == "interface_references")
      value = entries[k + 1];
  }
  if (!value) return kept;
  const BlockPlaces places(text, block, yaml);
  std::vector<Index> pending{*value};
  std::unordered_set<Index> seen;
  while (!pending.empty()) {
    Index at = pending.back();
    pending.pop_back();
    if (!seen.insert(at).second) continue;
    const auto& node = doc.nodes[at];
    if (is_collection(node)) {
      for (Index child : doc.children_of(node)) pending.push_back(child);
      continue;
    }
    auto start = places.at(node.start);
    if (!start) continue;
    std::optional<size_t> end = places.after(node.end);
    if (!end || *end < *start) end = places.line_end(places.line_of(*start));
    CitationEdit edit;
    edit.start = *start;
    edit.end = *end;
    edit.keep = true;
    kept.push_back(std::move(edit));
  }
  return kept;
}

}  // namespace

std::optional<CorpusTarget> resolve_corpus_target(std::string_view reference, bool obligation,
                                                  const IdMap& map) {
  std::string_view spec = reference;
  if (obligation) {
    auto parsed = parse_obligation_ref(reference);
    if (!parsed) return std::nullopt;
    spec = parsed->spec;
  }
  if (auto found = map.find(std::string(spec)); found != map.end())
    return CorpusTarget{found->first, &found->second, false, spec};
  if (spec.size() != 3 ||
      !std::all_of(spec.begin(), spec.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // Old ordinals are unique: the first id at or after it is the only one.
  auto found = map.lower_bound(std::string(spec));
  if (found == map.end() || spec_ordinal(found->first) != spec) return std::nullopt;
  return CorpusTarget{found->first, &found->second, true, spec};
}

namespace {

// The text with the edits made; nothing when two of them overlap, which the
// rewrite judges itself.
std::optional<std::string> with_edits(std::string_view text,
                                      const std::vector<CitationEdit>& edits) {
  std::vector<const CitationEdit*> order;
  for (const CitationEdit& edit : edits) order.push_back(&edit);
  std::stable_sort(order.begin(), order.end(), [](const CitationEdit* a, const CitationEdit* b) {
    return a->start < b->start;
  });
  std::string edited;
  size_t at = 0;
  for (const CitationEdit* edit : order) {
    if (edit->start < at || edit->end > text.size()) return std::nullopt;
    edited.append(text.substr(at, edit->start - at));
    edited += edit->replacement;
    at = edit->end;
  }
  edited.append(text.substr(at));
  return edited;
}

// A frontmatter that reads, and would not once the entries are taken out:
// what is left around them reads in a new context, where a line of blanks
// and a tab, say, no longer reads at all.
bool edits_break_frontmatter(std::string_view text, const std::vector<CitationEdit>& edits) {
  if (edits.empty()) return false;
  std::optional<std::string> edited = with_edits(text, edits);
  return edited && parse_frontmatter_plain(text) && !parse_frontmatter_plain(*edited);
}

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
  std::vector<CitationEdit> pins = interface_pin_ranges(text, parts->block, yaml, doc);

  // Texts that may name a spec, each given a marker of its own in a copy.
  YamlDocument marked = doc;
  std::unordered_set<Index> candidates;
  size_t longest_run = 0;
  for (const auto& node : doc.nodes) {
    if (node.kind != ValueKind::String) continue;
    size_t run = 0;
    for (char c : doc.text(node)) {
      run = c == kMarker ? run + 1 : 0;
      longest_run = std::max(longest_run, run);
    }
  }
  const std::string opening(longest_run + 1, kMarker);
  for (Index i = 0; i < doc.nodes.size(); ++i) {
    const auto& node = doc.nodes[i];
    if (node.kind != ValueKind::String) continue;
    std::string_view written = doc.text(node);
    if (!resolve(written, SpecRefShape::Spec, map) &&
        !resolve(written, SpecRefShape::Obligation, map))
      continue;
    candidates.insert(i);
    std::string marker = opening + std::to_string(i);
    marked.nodes[i].text = marked.texts.size();
    marked.nodes[i].text_size = marker.size();
    marked.texts += marker;
  }
  FrontmatterRefEdits none;
  none.edits = pins;
  if (candidates.empty()) return none;
  auto read = read_frontmatter_in_yaml(marked);
  if (!read) return none;

  const BlockPlaces places(text, parts->block, yaml);
  FrontmatterRefs refs(text, spec_id, map, doc, places);
  std::set<std::tuple<Index, int, std::string_view>> seen;
  for_each_spec_reference(*read, [&](std::string& reference, SpecRefSite site) {
    if (reference.size() <= opening.size() || !reference.starts_with(opening)) return;
    Index node = 0;
    for (size_t i = opening.size(); i < reference.size(); ++i) {
      if (reference[i] < '0' || reference[i] > '9') return;
      node = node * 10 + static_cast<Index>(reference[i] - '0');
    }
    if (!candidates.contains(node)) return;
    const int how = static_cast<int>(site.shape) * 4 + site.resolved * 2 + site.relation;
    if (seen.insert({node, how, site.key}).second) refs.take(node, site);
  });
  FrontmatterRefEdits out = std::move(refs).finish();
  if (!out.refusal && edits_break_frontmatter(text, out.edits)) {
    out.edits.clear();
    out.refusal = fmt::format(
        "compact: the frontmatter of `{}` would no longer load once its references to the specs "
        "this plan removes are taken out (what is left around them, such as a line of blanks "
        "and tabs, reads otherwise). Tidy the frontmatter by hand first.",
        spec_id);
  }
  if (!out.refusal) out.edits.insert(out.edits.end(), pins.begin(), pins.end());
  return out;
}

}  // namespace brackwell
