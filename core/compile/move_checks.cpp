#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/compile/declaration_checks.h"
#include "core/compile/heading_counts.h"
#include "core/compile/spec_violation.h"
#include "core/support/text.h"

namespace brackwell {

namespace {

bool counts_fit(MoveKind kind, size_t from, size_t to, bool to_present) {
  switch (kind) {
    case MoveKind::Relocated:
      return from == 1 && to == 1;
    case MoveKind::Split:
      return from == 1 && to >= 2;
    case MoveKind::Merged:
      return from >= 2 && to == 1;
    case MoveKind::Removed:
      return from == 1 && !to_present;
  }
  return false;
}

const char* path_fault(std::string_view path) {
  if (path.empty()) return "is empty";
  if (path.front() == '/') return "is absolute: paths are repo-relative";
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(pos, end - pos) == "..") return "carries a '..' segment";
    pos = end + 1;
  }
  return nullptr;
}

}  // namespace

void check_moves(const DeclaringSpec& spec, const std::vector<MoveDeclaration>& moves,
                 std::vector<Violation>& out) {
  for (const MoveDeclaration& move : moves) {
    std::string_view kind = move_kind_name(move.kind);
    std::vector<std::string_view> from = list_move_paths(move.from);
    std::vector<std::string_view> to;
    if (move.to) to = list_move_paths(*move.to);
    auto report = [&](std::string message) {
      out.push_back(spec_error("V-040", std::move(message), spec.spec_path));
    };
    if (!counts_fit(move.kind, from.size(), to.size(), move.to.has_value())) {
      report(fmt::format(
          "move (kind '{}') names {} 'from' path(s) and {} 'to' path(s), which does not match its "
          "kind: relocated is one to one, split is one to two or more, merged is two or more to "
          "one, and removed names one 'from' and 'to: null'",
          kind, from.size(), to.size()));
    }
    for (const auto* side : {&from, &to})
      for (std::string_view path : *side)
        if (const char* fault = path_fault(path))
          report(fmt::format("move path '{}' {}", path, fault));
    for (std::string_view path : from) {
      if (std::find(to.begin(), to.end(), path) != to.end())
        report(fmt::format("move (kind '{}') names '{}' on both sides of one entry", kind, path));
    }
    if (move.answered_by && move.kind != MoveKind::Removed) {
      report(fmt::format(
          "move (kind '{}') declares answered_by, which is meaningful only for a 'removed' entry",
          kind));
    }
  }
}

void check_relocations(const DeclaringSpec& spec, const std::vector<Relocation>& relocations,
                       std::vector<Violation>& out) {
  if (relocations.empty()) return;
  NamedAnchorCounts headings;
  for (const Relocation& relocation : relocations)
    headings.try_emplace(relocation.to ? *relocation.to : relocation.from, 0);
  spec.count_anchors(headings);
  for (const Relocation& relocation : relocations) {
    if (is_blank(relocation.from)) {
      out.push_back(spec_error(
          "V-042",
          fmt::format("relocation from '{}' names no section: 'from' is empty", relocation.spec),
          spec.spec_path));
      continue;
    }
    const std::string& section = relocation.to ? *relocation.to : relocation.from;
    const size_t sharing = headings.find(section)->second;
    if (sharing == 0) {
      out.push_back(spec_error("V-042",
                               fmt::format("relocation from '{}#{}' names receiving section '{}', "
                                           "which is no heading in this spec's body",
                                           relocation.spec, relocation.from, section),
                               spec.spec_path));
    } else if (sharing > 1) {
      out.push_back(spec_error(
          "V-042",
          fmt::format("relocation from '{}#{}' names receiving section '{}', which {} headings in "
                      "this spec's body share, so the text it names is ambiguous",
                      relocation.spec, relocation.from, section, sharing),
          spec.spec_path));
    }
  }
}

}  // namespace brackwell
