#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

std::vector<std::string_view> find_depends_on_cycle(const std::vector<SpecRecord>& records) {
  enum class State : uint8_t { Unvisited, OnPath, Finished };
  struct Node {
    std::vector<std::string_view> edges;
    State state = State::Unvisited;
  };
  std::map<std::string_view, Node> nodes;
  for (const SpecRecord& record : records) nodes.try_emplace(record.id);
  for (const SpecRecord& record : records) {
    Node& node = nodes[record.id];
    node.edges.clear();
    for (const std::string& target : record.depends_on)
      if (nodes.contains(target)) node.edges.emplace_back(target);
  }

  struct Frame {
    std::map<std::string_view, Node>::iterator node;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  for (const SpecRecord& record : records) {
    auto start = nodes.find(record.id);
    if (start->second.state != State::Unvisited) continue;
    start->second.state = State::OnPath;
    stack.push_back({start});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.node->second.edges.size()) {
        top.node->second.state = State::Finished;
        stack.pop_back();
        continue;
      }
      auto target = nodes.find(top.node->second.edges[top.next++]);
      if (target->second.state == State::Unvisited) {
        target->second.state = State::OnPath;
        stack.push_back({target});
      } else if (target->second.state == State::OnPath) {
        size_t from = 0;
        while (stack[from].node != target) ++from;
        std::vector<std::string_view> chain;
        for (size_t i = from; i < stack.size(); ++i) chain.push_back(stack[i].node->first);
        chain.push_back(target->first);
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
