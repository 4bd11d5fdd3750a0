#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/compile/declaration_checks.h"
#include "core/compile/heading_counts.h"
#include "core/compile/spec_id_shape.h"
#include "core/compile/spec_violation.h"
#include "core/spec/obligation_ref.h"
#include "core/support/text.h"

namespace brackwell {

void check_obligations(const DeclaringSpec& spec, const std::vector<Obligation>& obligations,
                       std::vector<Violation>& out) {
  if (obligations.empty()) return;
  NamedAnchorCounts headings;
  for (const Obligation& obligation : obligations) headings.try_emplace(obligation.anchor, 0);
  spec.count_anchors(headings);
  const KeyMarks repeated = repeated_relation_ids(obligations);
  for (size_t i = 0; i < obligations.size(); ++i) {
    const Obligation& obligation = obligations[i];
    const std::string& id = obligation.id;
    if (!is_relation_id(id)) {
      out.push_back(spec_error(
          "V-021",
          fmt::format("obligation id '{}' does not match ^[A-Za-z][A-Za-z0-9]*(-[A-Za-z0-9]+)*$",
                      id),
          spec.spec_path));
    } else if (repeated[i]) {
      out.push_back(spec_error(
          "V-021",
          fmt::format("obligation id '{}' is declared twice; an id is unique within its spec, and "
                      "a withdrawn obligation keeps its id (withdrawn: true), so it cannot be "
                      "reused",
                      id),
          spec.spec_path));
    }

    const size_t sharing = headings.find(obligation.anchor)->second;
    if (sharing == 0) {
      out.push_back(
          spec_error("V-022",
                     fmt::format("obligation '{}' anchor '{}' names no heading in this spec's body",
                                 id, obligation.anchor),
                     spec.spec_path));
    } else if (sharing > 1) {
      out.push_back(spec_error(
          "V-022",
          fmt::format("obligation '{}' anchor '{}' is ambiguous: {} headings in this spec's body "
                      "share it",
                      id, obligation.anchor, sharing),
          spec.spec_path));
    }

    bool verification = obligation.kind == ObligationKind::Verification;
    if (verification && obligation.inputs.empty()) {
      out.push_back(spec_error("V-023",
                               fmt::format("verification obligation '{}' declares no inputs; its "
                                           "evidence is declared, never inferred",
                                           id),
                               spec.spec_path));
    } else if (!verification && !obligation.inputs.empty()) {
      out.push_back(spec_error(
          "V-023",
          fmt::format("obligation '{}' declares inputs, and only a verification obligation may",
                      id),
          spec.spec_path));
    }

    if (is_blank(obligation.text)) {
      out.push_back(
          spec_error("V-024", fmt::format("obligation '{}' has empty text", id), spec.spec_path));
    }
  }
}

void check_impacts_and_conflicts(const DeclaringSpec& spec,
                                 const std::vector<Obligation>& obligations,
                                 const std::vector<Impact>& impacts,
                                 const std::vector<Conflict>& conflicts,
                                 std::vector<Violation>& out) {
  if (impacts.empty() && conflicts.empty()) return;
  // Sorted lists looked up by halving, not a tree node an id.
  std::vector<std::string_view> live;
  std::vector<std::string_view> withdrawn;
  for (const Obligation& obligation : obligations)
    (obligation.withdrawn ? withdrawn : live).push_back(obligation.id);
  std::sort(live.begin(), live.end());
  std::sort(withdrawn.begin(), withdrawn.end());
  auto holds = [](const std::vector<std::string_view>& ids, std::string_view id) {
    return std::binary_search(ids.begin(), ids.end(), id);
  };

  for (const Impact& impact : impacts) {
    const std::string& ref = impact.obligation;
    if (!parse_obligation_ref(ref)) {
      out.push_back(spec_error(
          "V-025",
          fmt::format("impact references '{}', which is not a qualified obligation reference "
                      "(<spec-id>#<obligation-id>): an unqualified reference is refused, never "
                      "resolved locally",
                      ref),
          spec.spec_path));
      continue;
    }
    if (impact.nature == ImpactNature::Supersedes) {
      if (!impact.successor) {
        out.push_back(spec_error(
            "V-026",
            fmt::format("impact on '{}' is nature 'supersedes' and names no successor: a "
                        "supersession with no successor is a deletion wearing a different word",
                        ref),
            spec.spec_path));
      } else if (!holds(live, *impact.successor)) {
        out.push_back(spec_error(
            "V-026",
            fmt::format("impact on '{}' names successor '{}', which {}", ref, *impact.successor,
                        holds(withdrawn, *impact.successor)
                            ? "is withdrawn"
                            : "is not an obligation this spec declares"),
            spec.spec_path));
      }
    } else if (impact.successor) {
      out.push_back(spec_error(
          "V-026",
          fmt::format("impact on '{}' names successor '{}', and only a 'supersedes' impact may: a "
                      "member that means nothing on any other nature is a member somebody will "
                      "misread",
                      ref, *impact.successor),
          spec.spec_path));
    }
  }

  for (const Conflict& conflict : conflicts) {
    const std::string& ref = conflict.obligation;
    if (!parse_obligation_ref(ref)) {
      out.push_back(spec_error(
          "V-025",
          fmt::format("conflict references '{}', which is not a qualified obligation reference "
                      "(<spec-id>#<obligation-id>): an unqualified reference is refused, never "
                      "resolved locally",
                      ref),
          spec.spec_path));
    }
    if (is_blank(conflict.reason)) {
      out.push_back(spec_error("V-027", fmt::format("conflict on '{}' has empty reason", ref),
                               spec.spec_path));
    }
  }
}

}  // namespace brackwell
