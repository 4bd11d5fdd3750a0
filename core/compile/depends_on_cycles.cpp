#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/compile/corpus_checks.h"

namespace brackwell {

void check_depends_on_cycles(const std::vector<SpecRecord>& records, std::vector<Violation>& out) {
  enum class State : uint8_t { Unvisited, OnPath, Finished };
  struct Node {
    std::vector<std::string_view> edges;
    std::string_view spec_path;
    State state = State::Unvisited;
  };
  std::map<std::string_view, Node> nodes;
  for (const SpecRecord& record : records) nodes.try_emplace(record.id);
  for (const SpecRecord& record : records) {
    Node& node = nodes[record.id];
    node.edges.clear();
    for (const std::string& target : record.depends_on)
      if (nodes.contains(target)) node.edges.emplace_back(target);
    node.spec_path = record.spec_path;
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
        std::string cycle;
        for (size_t i = from; i < stack.size(); ++i) {
          cycle += stack[i].node->first;
          cycle += " -> ";
        }
        cycle += target->first;
        out.push_back({"V-014",
                       Severity::Error,
                       fmt::format("depends_on cycle: {}", cycle),
                       std::string(target->second.spec_path),
                       {}});
        return;
      }
    }
  }
}

}  // namespace brackwell
