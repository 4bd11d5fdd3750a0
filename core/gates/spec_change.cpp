/*
 * Compares two texts of one spec and sorts their differences into change classes, which add up.
 * Each present side is parsed first; then come the verification commands, the unamendable flag,
 * the body text and finally the frontmatter, key by key, where the kind of key decides the class.
 * Text that is not UTF-8, or a side without readable frontmatter, ends the analysis early with
 * Unknown added to what was already found. Relation edges are worked out only after a relation key
 * has proved to differ.
 */
#include "core/gates/spec_change.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/gates/verification_blocks.h"
#include "core/spec/frontmatter_parse.h"
#include "core/spec/frontmatter_split.h"
#include "core/spec/relocation.h"
#include "core/support/hash.h"
#include "core/support/json_write.h"
#include "core/support/utf8.h"
#include "core/support/value_equal.h"
#include "core/support/yaml_loader.h"
#include "core/support/yaml_source.h"

namespace brackwell {
namespace {

// A changed key listed here is recorded with its old and new value. A key that is neither here,
// nor a relation, nor "unamendable" counts as a requirement change.
constexpr std::array<std::string_view, 4> kLifecycleKeys = {
    "status", "superseded_by", "implementation", "retirement_rationale"};

// Item is deduced from both arguments, so the writer must take exactly the list's element type by
// const reference.
template <class Item>
std::vector<Json> items_to_json(const std::vector<Item>& items, Json (*write)(const Item&)) {
  std::vector<Json> out;
  out.reserve(items.size());
  for (const Item& item : items) out.push_back(write(item));
  return out;
}

Json write_text(const std::string& text) {
  return Json(text);
}

// The nine relation kinds in the order their edges are computed, each with
// its frontmatter key (the same name) and the writer of one item.
struct RelationList {
  std::string_view name;
  std::vector<Json> (*items)(const Frontmatter&);
};

const std::array<RelationList, 9>& relation_kinds() {
  // The lambdas capture nothing and so convert to plain function pointers, which lets the table be
  // constexpr.
  static constexpr std::array<RelationList, 9> kinds = {{
      {"establishes",
       [](const Frontmatter& f) { return items_to_json(f.establishes, &serialize_unit_ref); }},
      {"extends",
       [](const Frontmatter& f) { return items_to_json(f.extends, &serialize_extend_item); }},
      {"refines",
       [](const Frontmatter& f) { return items_to_json(f.refines, &serialize_refine_item); }},
      {"supersedes",
       [](const Frontmatter& f) {
         return items_to_json(f.supersedes, &serialize_supersede_scoped);
       }},
      {"amends", [](const Frontmatter& f) { return items_to_json(f.amends, &write_text); }},
      {"co_authority",
       [](const Frontmatter& f) {
         return items_to_json(f.co_authority, &serialize_unit_with_specs);
       }},
      {"constrains",
       [](const Frontmatter& f) { return items_to_json(f.constrains, &serialize_constrain_item); }},
      {"references",
       [](const Frontmatter& f) { return items_to_json(f.references, &serialize_reference_item); }},
      {"depends_on", [](const Frontmatter& f) { return items_to_json(f.depends_on, &write_text); }},
  }};
  return kinds;
}

bool is_relation_key(std::string_view key) {
  const auto& kinds = relation_kinds();
  return std::any_of(kinds.begin(), kinds.end(),
                     [&](const RelationList& kind) { return kind.name == key; });
}

bool is_lifecycle_key(std::string_view key) {
  return std::find(kLifecycleKeys.begin(), kLifecycleKeys.end(), key) != kLifecycleKeys.end();
}

// How many of a's items are left once each equal item of b has absorbed one.
uint64_t count_unmatched(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The keys are views into b, so nothing is copied. With a = {x, x, y} and b = {x}, one x is
  // absorbed and the result is 2.
  std::map<std::string_view, uint64_t> available;
  for (const std::string& item : b) ++available[item];
  uint64_t left = 0;
  for (const std::string& item : a) {
    auto found = available.find(item);
    if (found == available.end() || found->second == 0) {
      ++left;
    } else {
      --found->second;
    }
  }
  return left;
}

// The items of a that b does not match one to one by compact text, sorted by
// that text, repeats kept.
Result<std::vector<Json>> edge_difference(const std::vector<Json>& a, const std::vector<Json>& b) {
  // Keeps pointers into a, so an item is copied only if it ends up in the result.
  std::vector<std::pair<std::string, const Json*>> left;
  left.reserve(a.size());
  for (const Json& item : a) {
    auto text = render_compact_json(item);
    if (!text) return fail(std::move(text.error()));
    left.emplace_back(std::move(*text), &item);
  }
  std::map<std::string, uint64_t> available;
  for (const Json& item : b) {
    auto text = render_compact_json(item);
    if (!text) return fail(std::move(text.error()));
    ++available[std::move(*text)];
  }
  // Sorting first fixes the output order whatever the order in a. For texts B, A, A against a
  // single A, the first A is absorbed and A, B remain.
  std::stable_sort(left.begin(), left.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Json> out;
  for (const auto& [text, item] : left) {
    auto found = available.find(text);
    if (found != available.end() && found->second > 0) {
      --found->second;
    } else {
      out.push_back(*item);
    }
  }
  return out;
}

using Node = YamlDocument::Node;

// The value node under each string key of one side's mapping, the first
// where a key is repeated.
using Members = std::unordered_map<std::string_view, YamlDocument::Index>;

// The keys are views into the side's document, so the side must outlive the index. A missing side,
// or one whose root is no mapping, gives an empty index; emplace ignores a repeated key and so
// keeps the first.
Members index_members(const std::optional<ParsedSpecText>& side) {
  Members members;
  if (!side || !side->mapping) return members;
  const FlatYamlNode root(*side->mapping, side->mapping->root);
  members.reserve(root.size());
  for (size_t i = 0; i < root.size(); ++i)
    if (root.key(i).kind() == ValueKind::String)
      members.emplace(root.key(i).text(), root.entry_value(i).index());
  return members;
}

// One side's value under a key: no document when the key is missing there.
struct Member {
  const YamlDocument* document = nullptr;
  YamlDocument::Index node = 0;

  // A key missing on this side is compared and reported as a default Value.
  Value value() const { return document ? yaml_node_value(*document, node) : Value(); }
};

Member member_of(const std::optional<ParsedSpecText>& side, const Members& members,
                 std::string_view key) {
  auto found = members.find(key);
  if (found == members.end()) return {};
  // Dereferencing is sound only because a key can be found just when this side has a mapping;
  // `members` must therefore be the index of this same side.
  return {&*side->mapping, found->second};
}

// Sequences, mappings and date-times are left to values_equal.
bool is_flat_scalar(ValueKind kind) {
  return kind != ValueKind::Sequence && kind != ValueKind::Mapping && kind != ValueKind::DateTime;
}

// values_equal of the two values; two scalars are compared where they lie,
// without building either.
bool same_member_value(const Member& a, const Member& b) {
  if (a.document && b.document) {
    const Node& x = a.document->node(a.node);
    const Node& y = b.document->node(b.node);
    if (is_flat_scalar(x.kind) && is_flat_scalar(y.kind)) {
      // Kind and tag must agree before the contents are looked at, so the number 1 and the string
      // "1" differ.
      if (x.kind != y.kind || a.document->tag(x) != b.document->tag(y)) return false;
      // The callback receives only a node, so the node's address tells which of the two documents
      // holds its text.
      return same_scalar_contents(
          x, y, [&](const Node& n) { return (&n == &x ? *a.document : *b.document).text(n); });
    }
  }
  return values_equal(a.value(), b.value());
}

// A value that cannot be converted is replaced by its conversion error, so one odd value does not
// fail the whole analysis.
Json lifecycle_value(const Value& value) {
  auto converted = yaml_to_json(value);
  return converted ? std::move(*converted) : Json(std::move(converted.error()));
}

// An absent key, null and an empty list do not count; any other value does, even a plain false.
// The first "unamendable" key decides, the same one index_members keeps.
bool counts_as_unamendable(const ParsedSpecText* side) {
  if (!side || !side->mapping) return false;
  const FlatYamlNode root(*side->mapping, side->mapping->root);
  for (size_t i = 0; i < root.size(); ++i) {
    if (root.key(i).kind() != ValueKind::String || root.key(i).text() != "unamendable") continue;
    const FlatYamlNode value = root.entry_value(i);
    return value.kind() != ValueKind::Null &&
           !(value.kind() == ValueKind::Sequence && value.size() == 0);
  }
  return false;
}

std::vector<std::string> plan_commands(std::string_view spec_id, std::string_view text) {
  return collect_verify_blocks(spec_id, text).commands;
}

// Gives nullopt when neither side exists or both hold the same commands in the same order. A spec
// present on one side only is always a change, even without any commands.
Result<std::optional<VerificationChange>> compare_plans(std::string_view spec_id,
                                                        const std::optional<std::string>& base,
                                                        const std::optional<std::string>& head) {
  if (!base && !head) return std::nullopt;
  std::vector<std::string> base_commands, head_commands;
  if (base) base_commands = plan_commands(spec_id, *base);
  if (head) head_commands = plan_commands(spec_id, *head);
  if (base && head && base_commands == head_commands) return std::nullopt;
  VerificationChange change;
  // A hash is set only for a side that exists, so a missing hash means a missing document, not an
  // empty plan.
  if (base) {
    auto hash = plan_hash(base_commands);
    if (!hash) return fail(std::move(hash.error()));
    change.base_plan_hash = std::move(*hash);
  }
  if (head) {
    auto hash = plan_hash(head_commands);
    if (!hash) return fail(std::move(hash.error()));
    change.head_plan_hash = std::move(*hash);
  }
  // The counts ignore order while the comparison above does not: {a, b} turned into {b, a} is a
  // change with both counts 0.
  change.commands_only_in_base = count_unmatched(base_commands, head_commands);
  change.commands_only_in_head = count_unmatched(head_commands, base_commands);
  return change;
}

// nullopt means the document is missing; one without a located body gives empty text instead. The
// verification section is left out because compare_plans deals with its commands.
std::optional<std::string> requirement_text(const std::optional<ParsedSpecText>& side) {
  if (!side) return std::nullopt;
  return strip_verification_section(side->body ? std::string_view(*side->body) : "");
}

// Every present side must have its frontmatter, since it is dereferenced unchecked;
// analyse_spec_change returns before this call otherwise. A missing side counts as having no
// edges, so a new spec has all of its edges added.
Result<void> fill_edges(const std::optional<ParsedSpecText>& base,
                        const std::optional<ParsedSpecText>& head, SpecChangeAnalysis& out) {
  RelationEdges base_edges = base ? collect_relation_edges(*base->frontmatter) : RelationEdges{};
  RelationEdges head_edges = head ? collect_relation_edges(*head->frontmatter) : RelationEdges{};
  // Static, so that the reference the lambda returns for a missing kind stays valid.
  static const std::vector<Json> none;
  auto items = [](const RelationEdges& edges, std::string_view kind) -> const std::vector<Json>& {
    auto found = edges.find(std::string(kind));
    return found == edges.end() ? none : found->second;
  };
  for (const RelationList& kind : relation_kinds()) {
    const std::vector<Json>& was = items(base_edges, kind.name);
    const std::vector<Json>& is = items(head_edges, kind.name);
    // An edited item has a new compact text, so it shows up once as added and once as removed.
    auto added = edge_difference(is, was);
    if (!added) return fail(std::move(added.error()));
    auto removed = edge_difference(was, is);
    if (!removed) return fail(std::move(removed.error()));
    if (!added->empty()) out.edges_added.emplace(kind.name, std::move(*added));
    if (!removed->empty()) out.edges_removed.emplace(kind.name, std::move(*removed));
  }
  return {};
}

}  // namespace

// The three results are independent: the body is set as soon as the frontmatter is located, even
// if its YAML does not load, and the mapping can be present when the typed frontmatter was
// refused.
ParsedSpecText parse_spec_text(std::string_view text,
                               std::span<const std::string> extra_known_keys) {
  ParsedSpecText parsed;
  auto parts = locate_frontmatter(text);
  if (!parts) return parsed;
  parsed.body = with_lf_line_ends(parts->body);
  // Owns the text `block` views after the conversion, so it is declared outside the condition; a
  // block without '\r' is not copied.
  std::string copied;
  std::string_view block = parts->block;
  if (block.find('\r') != std::string_view::npos) block = copied = with_lf_line_ends(block);
  // What parse_frontmatter would load; a block that does not load gives
  // neither reading.
  YamlDocument document;
  if (!load_yaml_document(block, document)) return parsed;
  if (auto frontmatter = read_loaded_frontmatter(document, extra_known_keys))
    parsed.frontmatter = std::move(*frontmatter);
  if (document.node(document.root).kind == ValueKind::Mapping) {
    document.nodes[document.root].tagged = false;
    // Moving the document has to come after read_loaded_frontmatter, which reads from it.
    parsed.mapping = std::move(document);
  }
  return parsed;
}

// Hashes the commands as a JSON array, so their boundaries count: {"a b"} and {"a", "b"} differ.
// An empty plan has a hash too, that of the empty array.
Result<std::string> plan_hash(const std::vector<std::string>& commands) {
  auto text = render_pretty_json(Json(commands));
  if (!text) return fail(std::move(text.error()));
  return sha256_hex(*text);
}

// Each relation kind gets an entry, with an empty list when the spec has none.
RelationEdges collect_relation_edges(const Frontmatter& frontmatter) {
  RelationEdges edges;
  for (const RelationList& kind : relation_kinds())
    edges.emplace(kind.name, kind.items(frontmatter));
  return edges;
}

// One side is enough, so both adding and removing the flag count; a null side carries no flag.
bool read_unamendable_flag(const ParsedSpecText* base, const ParsedSpecText* head) {
  return counts_as_unamendable(base) || counts_as_unamendable(head);
}

namespace {

bool sides_are_utf8(const std::optional<std::string>& base,
                    const std::optional<std::string>& head) {
  return (!base || is_valid_utf8(*base)) && (!head || is_valid_utf8(*head));
}

}  // namespace

SpecDocumentSides read_spec_document_sides(std::optional<std::string> base,
                                           std::optional<std::string> head,
                                           std::span<const std::string> extra_known_keys) {
  SpecDocumentSides sides{std::move(base), std::move(head)};
  sides.utf8 = sides_are_utf8(sides.base, sides.head);
  // One bad side leaves both sides unparsed, so `utf8` has to be consulted before `was` and `is`,
  // where an unset value would otherwise read as a missing document.
  if (!sides.utf8) return sides;
  if (sides.base) sides.was = parse_spec_text(*sides.base, extra_known_keys);
  if (sides.head) sides.is = parse_spec_text(*sides.head, extra_known_keys);
  return sides;
}

Result<SpecChangeAnalysis> analyse_spec_change(std::string_view spec_id,
                                               const std::optional<std::string>& base,
                                               const std::optional<std::string>& head,
                                               std::span<const std::string> extra_known_keys,
                                               const std::set<std::string>& relocated_anchors) {
  // Copies both texts into the sides; a caller that already holds parsed sides can use the other
  // overload directly.
  return analyse_spec_change(spec_id, read_spec_document_sides(base, head, extra_known_keys),
                             relocated_anchors);
}

Result<SpecChangeAnalysis> analyse_spec_change(std::string_view spec_id,
                                               const SpecDocumentSides& sides,
                                               const std::set<std::string>& relocated_anchors) {
  const std::optional<std::string>& base = sides.base;
  const std::optional<std::string>& head = sides.head;
  SpecChangeAnalysis out;
  if (!sides.utf8) {
    out.classes.add(ChangeClass::Unknown);
    return out;
  }

  // Runs before the frontmatter is checked because it needs only the raw text: a spec with broken
  // frontmatter still reports its verification change.
  auto plans = compare_plans(spec_id, base, head);
  if (!plans) return fail(std::move(plans.error()));
  if (*plans) {
    out.classes.add(ChangeClass::Verification);
    out.verification = std::move(**plans);
  }

  const std::optional<ParsedSpecText>& was = sides.was;
  const std::optional<ParsedSpecText>& is = sides.is;
  // Depends on the flag being there, not on it having changed, so analysing a flagged spec adds
  // this class whatever else differs.
  if (read_unamendable_flag(was ? &*was : nullptr, is ? &*is : nullptr))
    out.classes.add(ChangeClass::Constitutional);
  // A missing side passes; only a present one without readable frontmatter stops here, keeping the
  // classes already added.
  if ((was && !was->frontmatter) || (is && !is->frontmatter)) {
    out.classes.add(ChangeClass::Unknown);
    return out;
  }

  std::optional<std::string> base_text = requirement_text(was);
  std::optional<std::string> head_text = requirement_text(is);
  // True when the spec exists on one side only, so creating or deleting it is a requirement
  // change.
  if (base_text.has_value() != head_text.has_value()) {
    out.classes.add(ChangeClass::Requirement);
  } else if (base_text && *base_text != *head_text) {
    out.classes.add(matches_without_relocated_sections(*base_text, *head_text, relocated_anchors)
                        ? ChangeClass::Relocation
                        : ChangeClass::Requirement);
  }

  // Indexed once: a branch can commit a document of any number of keys.
  const Members base_members = index_members(was);
  const Members head_members = index_members(is);
  std::vector<std::string_view> keys;
  keys.reserve(base_members.size() + head_members.size());
  for (const Members* members : {&base_members, &head_members})
    for (const auto& [key, node] : *members) keys.push_back(key);
  // A key on both sides is listed twice, and unique drops only neighbours, hence the sort.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  bool relations = false;
  for (std::string_view key : keys) {
    const Member before = member_of(was, base_members, key);
    const Member after = member_of(is, head_members, key);
    if (same_member_value(before, after)) continue;
    if (is_relation_key(key)) {
      relations = true;
    } else if (is_lifecycle_key(key)) {
      out.lifecycle.emplace(
          key, LifecycleChange{lifecycle_value(before.value()), lifecycle_value(after.value())});
    } else if (key == "unamendable") {
      // Catches edits that the flag test above ignores on both sides, such as null turned into an
      // empty list.
      out.classes.add(ChangeClass::Constitutional);
    } else {
      out.classes.add(ChangeClass::Requirement);
    }
  }
  if (!out.lifecycle.empty()) out.classes.add(ChangeClass::Lifecycle);
  // Done once after the loop, however many relation keys differ. The class rests on the raw
  // values, while edge_difference ignores order, so both edge maps can stay empty.
  if (relations) {
    out.classes.add(ChangeClass::Authority);
    if (auto filled = fill_edges(was, is, out); !filled) return fail(std::move(filled.error()));
  }
  return out;
}

}  // namespace brackwell
