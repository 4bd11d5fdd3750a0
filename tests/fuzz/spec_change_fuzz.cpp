// The spec document change analysis on arbitrary pairs of texts. The input
// is cut at the first NUL byte into the base and the head text; a leading
// byte 'A' or 'D' makes the document absent at the base or at the head, and
// 'F' makes each part the first frontmatter lines of a document that is
// valid without them, so that both sides often read and the keys they share
// lie at different places in the two texts.
// The analysis never fails on texts, its classes come from its own seven,
// its records agree with its classes, its lifecycle and authority findings
// are those of comparing each key's values as loaded values, and a text
// compared with itself changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/gates/spec_change.h"
#include "core/support/utf8.h"
#include "core/support/value_equal.h"

namespace {

using namespace brackwell;

void check(bool ok) {
  if (!ok) std::abort();
}

const std::set<std::string> kAnchors = {"moved", "scope"};
const std::string kDeclared[] = {"team"};

const std::set<std::string> kLifecycleKeys = {"status", "superseded_by", "implementation",
                                              "retirement_rationale"};
const std::set<std::string> kRelationKeys = {"establishes", "extends",    "refines",
                                             "supersedes",  "amends",     "co_authority",
                                             "constrains",  "references", "depends_on"};

// The first value of each string key, loaded in full.
std::map<std::string, Value> loaded_members(const std::optional<ParsedSpecText>& side) {
  std::map<std::string, Value> out;
  if (!side || !side->mapping) return out;
  Value mapping = yaml_node_value(*side->mapping, side->mapping->root);
  for (MapEntry& entry : mapping.entries)
    if (entry.key.is_string()) out.emplace(entry.key.text, std::move(entry.value));
  return out;
}

// The keys whose values differ, or nothing when the analysis does not
// compare keys (a side unreadable or without a typed frontmatter).
std::optional<std::set<std::string>> changed_keys(const std::optional<std::string>& base,
                                                  const std::optional<std::string>& head) {
  std::optional<ParsedSpecText> was, is;
  if (base) was = parse_spec_text(*base, kDeclared);
  if (head) is = parse_spec_text(*head, kDeclared);
  for (const std::optional<ParsedSpecText>* side : {&was, &is})
    if (*side && !(*side)->frontmatter) return std::nullopt;
  const std::map<std::string, Value> before = loaded_members(was), after = loaded_members(is);
  std::set<std::string> changed;
  auto compare = [&](const std::map<std::string, Value>& from,
                     const std::map<std::string, Value>& to) {
    for (const auto& [key, value] : from) {
      auto other = to.find(key);
      if (!values_equal(value, other == to.end() ? Value() : other->second)) changed.insert(key);
    }
  };
  compare(before, after);
  compare(after, before);
  return changed;
}

bool valid_utf8(const std::optional<std::string>& text) {
  return !text || is_valid_utf8(*text);
}

SpecChangeAnalysis analyse(const std::optional<std::string>& base,
                           const std::optional<std::string>& head) {
  auto analysis = analyse_spec_change("001-a", base, head, kDeclared, kAnchors);
  check(analysis.has_value());
  const SpecChangeAnalysis& a = *analysis;
  for (ChangeClass value : {ChangeClass::Bypassed, ChangeClass::Derived,
                            ChangeClass::Implementation, ChangeClass::Policy, ChangeClass::Unowned})
    check(!a.classes.contains(value));
  check(a.classes.contains(ChangeClass::Verification) == a.verification.has_value());
  check(a.classes.contains(ChangeClass::Lifecycle) == !a.lifecycle.empty());
  if (!a.classes.contains(ChangeClass::Authority))
    check(a.edges_added.empty() && a.edges_removed.empty());
  if (a.verification) {
    check(a.verification->base_plan_hash.has_value() == base.has_value());
    check(a.verification->head_plan_hash.has_value() == head.has_value());
  }
  for (const auto& [kind, items] : a.edges_added) check(!items.empty());
  (void)Json(a.edges_added).dump();
  for (const auto& [key, moved] : a.lifecycle) (void)moved.base.dump(), (void)moved.head.dump();
  if (valid_utf8(base) && valid_utf8(head)) {
    if (auto changed = changed_keys(base, head)) {
      std::set<std::string> lifecycle, relations;
      for (const std::string& key : *changed) {
        if (kLifecycleKeys.contains(key)) lifecycle.insert(key);
        if (kRelationKeys.contains(key)) relations.insert(key);
      }
      std::set<std::string> found;
      for (const auto& [key, moved] : a.lifecycle) found.insert(key);
      check(found == lifecycle);
      check(a.classes.contains(ChangeClass::Authority) == !relations.empty());
    }
  }
  return std::move(*analysis);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  char mode = input.empty() ? ' ' : input.front();
  if (mode == 'A' || mode == 'D' || mode == 'F') input.remove_prefix(1);
  size_t nul = input.find('\0');
  std::string base(input.substr(0, nul));
  std::string head(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));
  if (mode == 'F') {
    for (std::string* part : {&base, &head})
      *part = "---\n" + *part +
              "\nid: 001-a\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n---\n"
              "# T\n\n## Scope\n\nText.\n";
  }

  std::optional<std::string> was = base, is = head;
  if (mode == 'A') was.reset();
  if (mode == 'D') is.reset();
  analyse(was, is);

  SpecChangeAnalysis same = analyse(base, base);
  // Against itself a document can only be unreadable or marked unamendable.
  for (ChangeClass value : same.classes.list())
    check(value == ChangeClass::Unknown || value == ChangeClass::Constitutional);
  check(!same.verification && same.lifecycle.empty());
  return 0;
}
