#pragma once
// `registry moves`: the derived path map of every declared move, and the
// lookup that follows every chain of moves from one path to where it ends.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/records/shard.h"
#include "core/refs/moves.h"
#include "core/support/json_value.h"

namespace brackwell {

struct MoveListEntry {
  std::string from;
  std::optional<std::string> to;  // absent for a removal
  MoveKind kind = MoveKind::Relocated;
  std::string declared_by;
  std::optional<std::string> answered_by;  // removed rows only
  bool operator==(const MoveListEntry&) const = default;
};

struct MoveHop {
  std::string from;
  std::optional<std::string> to;
  MoveKind kind = MoveKind::Relocated;
  std::vector<std::string> declared_by;  // bytewise, no repeats
  std::optional<std::string> answered_by;
  bool operator==(const MoveHop&) const = default;
};

// A chain's end: a path with no declared move, or a removal (no path).
struct MoveTerminal {
  std::optional<std::string> path;
  std::optional<std::string> answered_by;
  // Absent before present, then bytewise; path first.
  auto operator<=>(const MoveTerminal&) const = default;
};

struct MoveCandidate {
  std::string declared_by;
  std::optional<std::string> to;
  std::optional<std::string> answered_by;
  MoveKind kind = MoveKind::Relocated;
  bool operator==(const MoveCandidate&) const = default;
};

struct MoveUnmapped {
  bool operator==(const MoveUnmapped&) const = default;
};
struct MoveResolved {
  std::vector<MoveHop> hops;
  std::vector<MoveTerminal> terminals;
  bool operator==(const MoveResolved&) const = default;
};
struct MoveAmbiguous {
  std::string at;  // the path whose declarations disagree
  std::vector<MoveCandidate> candidates;
  bool operator==(const MoveAmbiguous&) const = default;
};
struct MoveCycle {
  std::vector<std::string> chain;  // ends with its first path again
  bool operator==(const MoveCycle&) const = default;
};

struct MoveLookup {
  std::string path;  // as the caller passed it
  std::variant<MoveUnmapped, MoveResolved, MoveAmbiguous, MoveCycle> outcome;
  bool operator==(const MoveLookup&) const = default;
};

// Sorted by from, to (absent first), declaring spec; ties keep declared order.
std::vector<MoveListEntry> list_moves(const RegistryDocument& registry);

// Paths are compared byte for byte, unnormalised. Every path is expanded at
// most once, so the walk ends on any input.
MoveLookup lookup_move(const RegistryDocument& registry, std::string_view path);

// Ambiguous and cycle are findings (exit 1).
bool is_move_finding(const MoveLookup& lookup);

Json move_list_json(const std::vector<MoveListEntry>& entries);
Json move_lookup_json(const MoveLookup& lookup);

std::vector<std::string> render_move_list(const std::vector<MoveListEntry>& entries);
std::vector<std::string> render_moves(const MoveLookup& lookup);

}  // namespace brackwell
