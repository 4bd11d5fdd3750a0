/*
 * Finds a loop in the depends_on references between specs and turns it into one V-014 error.
 * find_depends_on_cycle walks the references depth first with an explicit stack of frames and
 * returns the ids along the first loop it meets, or an empty list. check_depends_on_cycles joins
 * those ids into the message and picks the spec to report it on. The records must be sorted by id,
 * since lookups search them that way.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

std::vector<std::string_view> find_depends_on_cycle(const std::vector<SpecRecord>& records) {
  enum class State : uint8_t { Unvisited, OnPath, Finished };
  // A spec is the first record of its id; its entries are those of the last
  // one. Lookups are binary searches over the sorted records, so the walk
  // allocates nothing for a spec or an entry.
  auto node_of = [&](std::string_view id) -> std::optional<size_t> {
    const SpecRecord* found = find_sorted_record(records, id);
    if (!found) return std::nullopt;
    return static_cast<size_t>(found - records.data());
  };
  auto entries_of = [&](size_t node) -> const std::vector<std::string>& {
    size_t last = node;
    while (last + 1 < records.size() && records[last + 1].id == records[node].id) ++last;
    return records[last].depends_on;
  };
  std::vector<State> state(records.size(), State::Unvisited);

  struct Frame {
    size_t node;
    const std::vector<std::string>* entries;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  for (size_t root = 0; root < records.size(); ++root) {
    // Records that share an id map to the first of them, so the later ones find that node already
    // visited.
    const size_t start = *node_of(records[root].id);
    if (state[start] != State::Unvisited) continue;
    state[start] = State::OnPath;
    stack.push_back({start, &entries_of(start)});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.entries->size()) {
        state[top.node] = State::Finished;
        stack.pop_back();
        continue;
      }
      // The index moves on before a child frame is pushed, so this frame resumes at its next
      // entry; the push may reallocate the stack, after which top must not be used.
      const std::optional<size_t> target = node_of((*top.entries)[top.next++]);
      if (!target) continue;
      if (state[*target] == State::Unvisited) {
        state[*target] = State::OnPath;
        stack.push_back({*target, &entries_of(*target)});
      } else if (state[*target] == State::OnPath) {
        // A node is OnPath exactly while its frame is on the stack, so this scan needs no bound.
        // With A -> B -> C -> B the stack is A, B, C, from becomes 1 and the chain is B, C, B.
        size_t from = 0;
        while (stack[from].node != *target) ++from;
        std::vector<std::string_view> chain;
        for (size_t i = from; i < stack.size(); ++i) chain.push_back(records[stack[i].node].id);
        chain.push_back(records[*target].id);
        return chain;
      }
    }
  }
  return {};
}

void check_depends_on_cycles(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  const std::vector<std::string_view> chain = find_depends_on_cycle(records);
  if (chain.empty()) return;
  // The spec closing the cycle; of two records of one id, the later.
  auto closing = std::find_if(records.rbegin(), records.rend(),
                              [&](const SpecRecord& r) { return r.id == chain.back(); });
  out.push_back({"V-014",
                 Severity::Error,
                 fmt::format("depends_on cycle: {}", fmt::join(chain, " -> ")),
                 closing->spec_path,
                 {}});
}

}  // namespace brackwell
