#pragma once
// The rules that judge one spec's own declarations against its source: its
// obligations, impacts and conflicts, interface references, intent, moves,
// relocations and trace declarations. Every finding is an error on the
// spec's path. They need the body, so they run only in a full compilation.

#include <optional>
#include <string_view>
#include <vector>

#include "core/compile/heading_counts.h"
#include "core/decl/interface.h"
#include "core/decl/obligations.h"
#include "core/decl/relocations.h"
#include "core/decl/trace.h"
#include "core/refs/moves.h"
#include "core/spec/frontmatter.h"
#include "core/support/violation.h"

namespace brackwell {

struct DeclaringSpec {
  std::string_view id;
  std::string_view spec_path;
  std::string_view body;
  // The body's heading titles already found, so that the body need not be
  // kept: each heading opens one section, anchored at its title's slug.
  const HeadingList* headings = nullptr;

  // How many sections carry each anchor of `named`.
  void count_anchors(NamedAnchorCounts& named) const {
    if (headings)
      count_named_title_anchors(*headings, named);
    else
      count_named_anchors(body, named);
  }
};

// V-021 to V-024.
void check_obligations(const DeclaringSpec& spec, const std::vector<Obligation>& obligations,
                       std::vector<Violation>& out);
// V-025 to V-027: every impact, then every conflict.
void check_impacts_and_conflicts(const DeclaringSpec& spec,
                                 const std::vector<Obligation>& obligations,
                                 const std::vector<Impact>& impacts,
                                 const std::vector<Conflict>& conflicts,
                                 std::vector<Violation>& out);
// V-032 to V-038.
void check_interface_references(const DeclaringSpec& spec,
                                const std::vector<InterfaceReference>& references,
                                std::vector<Violation>& out);
// V-039.
void check_intent(const DeclaringSpec& spec, const std::optional<IntentDeclaration>& intent,
                  std::vector<Violation>& out);
// V-040.
void check_moves(const DeclaringSpec& spec, const std::vector<MoveDeclaration>& moves,
                 std::vector<Violation>& out);
// V-042.
void check_relocations(const DeclaringSpec& spec, const std::vector<Relocation>& relocations,
                       std::vector<Violation>& out);
// V-044; a cross-corpus interface target is matched against the spec's own
// interface references.
void check_trace_declarations(const DeclaringSpec& spec,
                              const std::vector<TraceDeclaration>& declarations,
                              const std::vector<InterfaceReference>& interface_references,
                              std::vector<Violation>& out);

// Every check above over one spec's frontmatter, in that order.
void check_declarations(const DeclaringSpec& spec, const Frontmatter& frontmatter,
                        std::vector<Violation>& out);

}  // namespace brackwell
