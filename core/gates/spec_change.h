#pragma once
// What a change does to one spec document, from its bytes at the merge base
// and at the head: whether its acceptance plan, its requirement text, its
// lifecycle fields, its relations to other specs or its `unamendable`
// marking moved, whether it only lost sections proven to live elsewhere
// now, and whether it is unreadable at one revision. Pure functions of the
// texts; nothing is read from disk.

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/gates/delta_records.h"
#include "core/spec/frontmatter.h"
#include "core/support/command_error.h"
#include "core/support/yaml_document.h"

namespace brackwell {

struct SpecChangeAnalysis {
  // Drawn from authority, constitutional, lifecycle, relocation,
  // requirement, unknown and verification.
  ChangeClasses classes;
  std::optional<VerificationChange> verification;
  std::map<std::string, LifecycleChange> lifecycle;
  RelationEdges edges_added;
  RelationEdges edges_removed;
};

// One revision's document as the analysis reads it; each member is absent
// when its reading fails. The block is loaded once, for both readings.
struct ParsedSpecText {
  std::optional<Frontmatter> frontmatter;
  // The block as generic YAML, when its root is a mapping (the root's tag
  // removed); kept flat, so that a block of many keys costs one load.
  std::optional<YamlDocument> mapping;
  std::optional<std::string> body;  // after the block, line ends made LF
};

ParsedSpecText parse_spec_text(std::string_view text,
                               std::span<const std::string> extra_known_keys);

// SHA-256 over the commands written as a pretty JSON array and one "\n".
Result<std::string> plan_hash(const std::vector<std::string>& commands);

// An entry for each of the nine relation kinds, its items in frontmatter order.
RelationEdges collect_relation_edges(const Frontmatter& frontmatter);

// Either side's mapping holds `unamendable` with a value that is neither
// null nor an empty sequence.
bool read_unamendable_flag(const ParsedSpecText* base, const ParsedSpecText* head);

// A spec document's two revisions as the analysis takes them: the bytes of
// each side (absent where the document does not exist) and, when both sides
// are UTF-8, each side parsed.
struct SpecDocumentSides {
  std::optional<std::string> base, head;
  bool utf8 = true;  // neither side holds bytes that are not UTF-8
  std::optional<ParsedSpecText> was, is;
};

// Parsing is most of what the analysis costs, so a caller can do it apart,
// for instance while it builds something else.
SpecDocumentSides read_spec_document_sides(std::optional<std::string> base,
                                           std::optional<std::string> head,
                                           std::span<const std::string> extra_known_keys);

// An absent side is a document that does not exist at that revision. Fails
// (internal) only when a command list or a relation item cannot be written as JSON.
Result<SpecChangeAnalysis> analyse_spec_change(std::string_view spec_id,
                                               const SpecDocumentSides& sides,
                                               const std::set<std::string>& relocated_anchors);
Result<SpecChangeAnalysis> analyse_spec_change(std::string_view spec_id,
                                               const std::optional<std::string>& base,
                                               const std::optional<std::string>& head,
                                               std::span<const std::string> extra_known_keys,
                                               const std::set<std::string>& relocated_anchors);

}  // namespace brackwell
