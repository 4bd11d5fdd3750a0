#pragma once
// The orderings in which a context packet's gathered members and requested
// members leave their maps, and so the order of the packet's arrays. The
// lowercase hex of a digest is to_hex (core/support/hash.h).

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/refs/content_selector.h"

namespace brackwell {

// (identity, projection name), each compared bytewise.
using PacketMemberKey = std::pair<std::string, std::string>;
template <class Member>
using PacketMemberMap = std::map<PacketMemberKey, Member>;

// Keyed by the canonical text of each requested member.
template <class MemberRequest>
using PacketRequestMap = std::map<std::string, MemberRequest>;

// Appends a copy of each entry's `selector`, in entry order.
template <class Entries>
void collect_member_selectors(const Entries& entries, std::vector<ContentSelector>& selectors) {
  for (const auto& entry : entries) selectors.push_back(entry.selector);
}

// The values in ascending key order.
template <class Key, class Value>
std::vector<Value> collect_map_values(std::map<Key, Value>&& map) {
  std::vector<Value> out;
  out.reserve(map.size());
  for (auto& [key, value] : map) out.push_back(std::move(value));
  map.clear();
  return out;
}

template <class Member>
std::vector<Member> collect_packet_members(PacketMemberMap<Member>&& members) {
  return collect_map_values(std::move(members));
}

template <class MemberRequest>
std::vector<MemberRequest> collect_packet_sections(PacketRequestMap<MemberRequest>&& requests) {
  return collect_map_values(std::move(requests));
}

}  // namespace brackwell
