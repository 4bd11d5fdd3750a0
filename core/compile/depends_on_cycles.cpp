#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

std::vector<std::string_view> find_depends_on_cycle(const std::vector<SpecRecord>& records) {
  enum class State : uint8_t { Unvisited, OnPath, Finished };
  struct Node {
    std::string_view id;
    std::vector<size_t> edges;
    State state = State::Unvisited;
  };
  // Hashed, so the walk costs one lookup per depends_on entry.
  std::unordered_map<std::string_view, size_t> index;
  std::vector<Node> nodes;
  for (const SpecRecord& record : records)
    if (index.try_emplace(record.id, nodes.size()).second) nodes.push_back({record.id});
  for (const SpecRecord& record : records) {
    Node& node = nodes[index.at(record.id)];
    node.edges.clear();
    for (const std::string& target : record.depends_on)
      if (auto found = index.find(target); found != index.end())
        node.edges.push_back(found->second);
  }

  struct Frame {
    size_t node;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  for (const SpecRecord& record : records) {
    const size_t start = index.at(record.id);
    if (nodes[start].state != State::Unvisited) continue;
    nodes[start].state = State::OnPath;
    stack.push_back({start});
    while (!stack.empty()) {
      Frame& top = stack.back();
      Node& node = nodes[top.node];
      if (top.next == node.edges.size()) {
        node.state = State::Finished;
        stack.pop_back();
        continue;
      }
      const size_t target = node.edges[top.next++];
      if (nodes[target].state == State::Unvisited) {
        nodes[target].state = State::OnPath;
        stack.push_back({target});
      } else if (nodes[target].state == State::OnPath) {
        size_t from = 0;
        while (stack[from].node != target) ++from;
        std::vector<std::string_view> chain;
        for (size_t i = from; i < stack.size(); ++i) chain.push_back(nodes[stack[i].node].id);
        chain.push_back(nodes[target].id);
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
