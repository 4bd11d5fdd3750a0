/*
 * Turns the move declarations of all specs into a flat list, and follows them from one path to its
 * ends. build_move_map indexes the declarations by source path, and MoveWalk then explores that
 * index depth first with its own stack instead of recursion. lookup_move must expand the starting
 * path before it calls run, which continues until the stack empties or a disagreement or cycle
 * settles the outcome. Results copy their text into strings, while the index and the walk work on
 * views into the registry. The JSON and text functions at the end each branch on the outcome
 * variant.
 */
#include "core/queries/move_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include <fmt/format.h>

namespace brackwell {
namespace {

// The walk keeps these by construction; no input reaches them.
[[noreturn]] void invariant_failed(const char* what) {
  std::fprintf(stderr, "brackwell: internal invariant failed: %s\n", what);
  std::abort();
}

// One declaration as seen from one source path. The declarer's id is a view into the registry,
// which must therefore outlive the map. A removal has an empty destination list, and a split may
// have several destinations.
struct MoveEdge {
  std::string_view declared_by;
  std::vector<std::string_view> to;
  std::optional<std::string_view> answered_by;
  MoveKind kind;
};

using MoveMap = std::map<std::string_view, std::vector<MoveEdge>, std::less<>>;

// Copies the text, so that results do not depend on the registry staying alive.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Several edges under one key mean several declarations about the same path; they are all kept
// here, and the walk decides whether they agree.
MoveMap build_move_map(const RegistryDocument& registry) {
  MoveMap map;
  for (const SpecRecord& record : registry.specs) {
    for (const MoveDeclaration& move : record.moves) {
      const std::vector<std::string_view> from = list_move_paths(move.from);
      const std::vector<std::string_view> to =
          move.to ? list_move_paths(*move.to) : std::vector<std::string_view>();
      // A merge has many sources, so each gets its own edge to the first destination. Merging a
      // and b into c indexes a -> c and b -> c.
      if (move.kind == MoveKind::Merged) {
        std::vector<std::string_view> first;
        if (!to.empty()) first.push_back(to.front());
        for (std::string_view source : from)
          map[source].push_back({record.id, first, std::nullopt, move.kind});
        continue;
      }
      // The other kinds are indexed by their first source path, so a declaration without one has
      // no key and is skipped.
      if (from.empty()) continue;
      if (move.kind == MoveKind::Removed)
        map[from.front()].push_back({record.id, {}, move.answered_by, move.kind});
      else
        map[from.front()].push_back({record.id, to, std::nullopt, move.kind});
    }
  }
  return map;
}

// Takes the list by value, so the edge keeps its declared order.
std::vector<std::string_view> sorted(std::vector<std::string_view> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The declaring spec is left out on purpose: two specs stating the same move do not conflict.
// Destination order is ignored too, so [a, b] agrees with [b, a], but repeats count, so [a, a]
// differs from [a].
bool agree(const MoveEdge& a, const MoveEdge& b) {
  return a.kind == b.kind && a.answered_by == b.answered_by && sorted(a.to) == sorted(b.to);
}

// Absent before present, then bytewise.
bool to_less(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a < b;
}

// Iterative depth-first walk, good for a single lookup because its results are moved out. A path
// on the stack is still being followed, and one in visited_ is finished; meeting the former is a
// cycle, while meeting the latter is just two branches joining.
class MoveWalk {
 public:
  explicit MoveWalk(const MoveMap& map) : map_(map) {}

  // Expands a key; false when its declarations disagree (the outcome is
  // then ambiguous at that path).
  bool expand(std::string_view path) {
    auto found = map_.find(path);
    if (found == map_.end()) invariant_failed("expanded only an indexed path");
    const std::vector<MoveEdge>& edges = found->second;
    const MoveEdge& reference = edges.front();
    // Comparing each edge with the first is enough, since agreement is plain equality of the same
    // normalised values.
    for (const MoveEdge& edge : edges) {
      if (!agree(edge, reference)) {
        ambiguous_ = MoveAmbiguous{std::string(path), candidates(edges)};
        return false;
      }
    }
    // The set gives the hop its declarers in byte order without repeats.
    std::set<std::string_view> declarers;
    for (const MoveEdge& edge : edges) declarers.insert(edge.declared_by);
    const std::vector<std::string> declared_by(declarers.begin(), declarers.end());
    // A removal ends its chain at once: it has no successors, so it is recorded as finished
    // without ever getting a stack frame.
    if (reference.kind == MoveKind::Removed) {
      hops_.push_back({std::string(path), std::nullopt, MoveKind::Removed, declared_by,
                       owned(reference.answered_by)});
      terminals_.insert({std::nullopt, owned(reference.answered_by)});
      visited_.insert(path);
      return true;
    }
    // Sorting fixes the order of exploration, so which cycle or disagreement is met first does not
    // depend on how destinations were listed.
    std::vector<std::string_view> successors = sorted(reference.to);
    for (std::string_view successor : successors)
      hops_.push_back(
          {std::string(path), std::string(successor), reference.kind, declared_by, std::nullopt});
    // These three containers change together here and again when the frame is popped in run; cycle
    // detection relies on them matching.
    on_stack_.push_back(path);
    on_stack_set_.insert(path);
    stack_.push_back({path, std::move(successors), 0});
    return true;
  }

  // Runs until the stack is empty or the outcome is decided.
  std::variant<MoveUnmapped, MoveResolved, MoveAmbiguous, MoveCycle> run() {
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      // All successors are done, so the path leaves the stack and becomes visited. Marking it any
      // earlier would blur a cycle with a harmless join.
      if (top.next == top.successors.size()) {
        on_stack_.pop_back();
        on_stack_set_.erase(top.path);
        visited_.insert(top.path);
        stack_.pop_back();
        continue;
      }
      // Advance the index and copy the successor before calling expand, whose push onto stack_ may
      // reallocate and leave top dangling.
      const std::string_view next = top.successors[top.next++];
      // This must come before the visited test: a path on the stack is not yet visited, so it
      // would otherwise be expanded again without end.
      if (on_stack_set_.contains(next)) return cycle_at(next);
      // A path that is not a key has no further move, so the chain ends there. The set keeps one
      // terminal when several branches reach the same path.
      if (!map_.contains(next)) {
        // With a split to b and c that both move to d, d is expanded on the first arrival and
        // skipped on the second, so its hops appear once.
        terminals_.insert({std::string(next), std::nullopt});
      } else if (!visited_.contains(next) && !expand(next)) {
        return std::move(*ambiguous_);
      }
    }
    return resolved();
  }

  // Valid only after expand has returned false; before that the optional is empty.
  MoveAmbiguous take_ambiguous() { return std::move(*ambiguous_); }

 private:
  // A path in progress; next is the index of the successor to follow when the walk returns to this
  // frame.
  struct Frame {
    std::string_view path;
    std::vector<std::string_view> successors;
    size_t next = 0;
  };

  // Lists all edges at the path, including those that agree with each other. A split contributes
  // one candidate per destination.
  static std::vector<MoveCandidate> candidates(const std::vector<MoveEdge>& edges) {
    std::vector<MoveCandidate> out;
    for (const MoveEdge& edge : edges) {
      if (edge.kind == MoveKind::Removed) {
        out.push_back(
            {std::string(edge.declared_by), std::nullopt, owned(edge.answered_by), edge.kind});
        continue;
      }
      for (std::string_view to : edge.to)
        out.push_back({std::string(edge.declared_by), std::string(to), std::nullopt, edge.kind});
    }
    std::stable_sort(out.begin(), out.end(), [](const MoveCandidate& a, const MoveCandidate& b) {
      if (a.declared_by != b.declared_by) return a.declared_by < b.declared_by;
      return to_less(a.to, b.to);
    });
    return out;
  }

  // Drops the lead-in before the repeated path: with a, b, c on the stack and b met again, the
  // chain is b, c, b. A path that moves to itself gives a, a.
  MoveCycle cycle_at(std::string_view path) const {
    auto start = std::find(on_stack_.begin(), on_stack_.end(), path);
    if (start == on_stack_.end()) invariant_failed("on_stack_set and on_stack agree");
    MoveCycle cycle;
    for (auto it = start; it != on_stack_.end(); ++it) cycle.chain.emplace_back(*it);
    cycle.chain.emplace_back(path);
    return cycle;
  }

  // Hops were recorded in walk order and are sorted here. Terminals come out of a set, already
  // ordered. Moving hops_ out leaves the walk spent.
  MoveResolved resolved() {
    std::stable_sort(hops_.begin(), hops_.end(), [](const MoveHop& a, const MoveHop& b) {
      if (a.from != b.from) return a.from < b.from;
      return to_less(a.to, b.to);
    });
    return {std::move(hops_), {terminals_.begin(), terminals_.end()}};
  }

  const MoveMap& map_;
  std::vector<Frame> stack_;
  std::vector<std::string_view> on_stack_;
  // The same paths as on_stack_, kept for quick membership tests; the vector supplies the order
  // that cycle_at needs.
  std::set<std::string_view> on_stack_set_;
  std::set<std::string_view> visited_;
  std::set<MoveTerminal> terminals_;
  std::vector<MoveHop> hops_;
  std::optional<MoveAmbiguous> ambiguous_;
};

std::string answered_suffix(const std::optional<std::string>& answered_by) {
  return answered_by ? "  answered_by=" + *answered_by : "";
}

std::string to_text(const std::optional<std::string>& to) {
  return to ? *to : "(removed)";
}

void put_optional(Json& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

}  // namespace

// Reports declarations as they stand, one row per source and destination pair, without following
// chains or checking for disagreement. Splitting a into b and c gives two rows.
std::vector<MoveListEntry> list_moves(const RegistryDocument& registry) {
  std::vector<MoveListEntry> rows;
  for (const SpecRecord& record : registry.specs) {
    for (const MoveDeclaration& move : record.moves) {
      const std::vector<std::string_view> from = list_move_paths(move.from);
      const std::vector<std::string_view> to =
          move.to ? list_move_paths(*move.to) : std::vector<std::string_view>();
      switch (move.kind) {
        case MoveKind::Relocated:
        case MoveKind::Split:
          if (from.empty() || !move.to) break;
          for (std::string_view destination : to)
            rows.push_back({std::string(from.front()), std::string(destination), move.kind,
                            record.id, std::nullopt});
          break;
        case MoveKind::Merged:
          // One row per source, each pointing at the first destination, matching how
          // build_move_map treats merges.
          for (std::string_view source : from)
            rows.push_back({std::string(source),
                            to.empty() ? std::nullopt : std::optional<std::string>(to.front()),
                            move.kind, record.id, std::nullopt});
          break;
        case MoveKind::Removed:
          if (from.empty()) break;
          rows.push_back(
              {std::string(from.front()), std::nullopt, move.kind, record.id, move.answered_by});
          break;
      }
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const MoveListEntry& a, const MoveListEntry& b) {
    if (a.from != b.from) return a.from < b.from;
    if (a.to != b.to) return to_less(a.to, b.to);
    return a.declared_by < b.declared_by;
  });
  return rows;
}

MoveLookup lookup_move(const RegistryDocument& registry, std::string_view path) {
  // Starts as unmapped, which is the answer for a path that is not a source in the index.
  MoveLookup lookup{std::string(path), MoveUnmapped{}};
  const MoveMap map = build_move_map(registry);
  if (!map.contains(path)) return lookup;
  MoveWalk walk(map);
  // A disagreement at the starting path shows up here, before run is involved. If the start is a
  // removal, the stack stays empty and run returns the resolved outcome immediately.
  if (!walk.expand(path)) {
    lookup.outcome = walk.take_ambiguous();
    return lookup;
  }
  lookup.outcome = walk.run();
  return lookup;
}

bool is_move_finding(const MoveLookup& lookup) {
  return std::holds_alternative<MoveAmbiguous>(lookup.outcome) ||
         std::holds_alternative<MoveCycle>(lookup.outcome);
}

Json move_list_json(const std::vector<MoveListEntry>& entries) {
  Json out = Json::array();
  for (const MoveListEntry& e : entries) {
    Json item{{"from", e.from}, {"kind", move_kind_name(e.kind)}, {"declaredBy", e.declared_by}};
    put_optional(item, "to", e.to);
    put_optional(item, "answeredBy", e.answered_by);
    out.push_back(std::move(item));
  }
  return out;
}

Json move_lookup_json(const MoveLookup& lookup) {
  Json out{{"path", lookup.path}};
  if (std::holds_alternative<MoveUnmapped>(lookup.outcome)) {
    out["outcome"] = "unmapped";
  } else if (const auto* resolved = std::get_if<MoveResolved>(&lookup.outcome)) {
    out["outcome"] = "resolved";
    Json hops = Json::array();
    for (const MoveHop& hop : resolved->hops) {
      Json item{
          {"from", hop.from}, {"kind", move_kind_name(hop.kind)}, {"declaredBy", hop.declared_by}};
      put_optional(item, "to", hop.to);
      put_optional(item, "answeredBy", hop.answered_by);
      hops.push_back(std::move(item));
    }
    Json terminals = Json::array();
    for (const MoveTerminal& terminal : resolved->terminals) {
      // Begins as an explicit object, so a removal with neither member is written as {} and not
      // null.
      Json item = Json::object();
      put_optional(item, "path", terminal.path);
      put_optional(item, "answeredBy", terminal.answered_by);
      terminals.push_back(std::move(item));
    }
    out["hops"] = std::move(hops);
    out["terminals"] = std::move(terminals);
  } else if (const auto* ambiguous = std::get_if<MoveAmbiguous>(&lookup.outcome)) {
    out["outcome"] = "ambiguous";
    out["at"] = ambiguous->at;
    Json candidates = Json::array();
    for (const MoveCandidate& c : ambiguous->candidates) {
      Json item{{"declaredBy", c.declared_by}, {"kind", move_kind_name(c.kind)}};
      put_optional(item, "to", c.to);
      put_optional(item, "answeredBy", c.answered_by);
      candidates.push_back(std::move(item));
    }
    out["candidates"] = std::move(candidates);
  } else {
    // The last alternative left, so std::get cannot throw here.
    out["outcome"] = "cycle";
    out["chain"] = std::get<MoveCycle>(lookup.outcome).chain;
  }
  return out;
}

std::vector<std::string> render_move_list(const std::vector<MoveListEntry>& entries) {
  if (entries.empty()) return {"(no declared moves)"};
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const MoveListEntry& e : entries)
    lines.push_back(fmt::format("{}  {} -> {}  ({}){}", e.declared_by, e.from, to_text(e.to),
                                move_kind_name(e.kind), answered_suffix(e.answered_by)));
  return lines;
}

std::vector<std::string> render_moves(const MoveLookup& lookup) {
  std::vector<std::string> lines;
  if (std::holds_alternative<MoveUnmapped>(lookup.outcome)) {
    lines.push_back(fmt::format("{}  unmapped", lookup.path));
  } else if (const auto* ambiguous = std::get_if<MoveAmbiguous>(&lookup.outcome)) {
    lines.push_back(fmt::format("{}  ambiguous at '{}'", lookup.path, ambiguous->at));
    for (const MoveCandidate& c : ambiguous->candidates)
      lines.push_back(fmt::format("  {} declares {}  ({}){}", c.declared_by, to_text(c.to),
                                  move_kind_name(c.kind), answered_suffix(c.answered_by)));
  } else if (const auto* cycle = std::get_if<MoveCycle>(&lookup.outcome)) {
    lines.push_back(fmt::format("{}  cycle: {}", lookup.path, fmt::join(cycle->chain, " -> ")));
  } else {
    const auto& resolved = std::get<MoveResolved>(lookup.outcome);
    lines.push_back(fmt::format("{}  resolved", lookup.path));
    for (const MoveHop& hop : resolved.hops)
      lines.push_back(fmt::format("  {} -> {}  ({}, declared by {}){}", hop.from, to_text(hop.to),
                                  move_kind_name(hop.kind), fmt::join(hop.declared_by, ", "),
                                  answered_suffix(hop.answered_by)));
    // Three forms: a surviving path, a removal with its answered_by, or a bare removal.
    for (const MoveTerminal& terminal : resolved.terminals) {
      if (terminal.path)
        lines.push_back(fmt::format("  terminal: {}", *terminal.path));
      else if (terminal.answered_by)
        lines.push_back(fmt::format("  terminal: removed, answered_by={}", *terminal.answered_by));
      else
        lines.push_back("  terminal: removed");
    }
  }
  return lines;
}

}  // namespace brackwell
