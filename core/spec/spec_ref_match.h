#pragma once
// Matching a spec reference (the full id, or the bare ordinal before the
// first '-') against a set of ids. Free of std::expected, so that code the
// fuzz build compiles with clang can resolve references too; spec_id.h turns
// a match into a Result.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace brackwell {

struct SpecRefResolved {
  std::string id;
  bool operator==(const SpecRefResolved&) const = default;
};
struct SpecRefAmbiguous {
  std::vector<std::string> ids;  // bytewise ascending, no id twice
  bool operator==(const SpecRefAmbiguous&) const = default;
};
struct SpecRefUnknown {
  bool operator==(const SpecRefUnknown&) const = default;
};
using SpecRefMatch = std::variant<SpecRefResolved, SpecRefAmbiguous, SpecRefUnknown>;

std::string_view spec_ordinal(std::string_view id);

// Collects the ids one by one; an exact id wins over every ordinal candidate.
class SpecRefMatcher {
 public:
  explicit SpecRefMatcher(std::string_view reference) : reference_(reference) {}
  void offer(std::string_view id);
  SpecRefMatch finish() &&;

 private:
  std::string_view reference_;
  bool exact_ = false;
  std::vector<std::string> candidates_;
};

SpecRefMatch match_spec_ref_in_list(std::string_view reference,
                                    const std::vector<std::string>& ids);

// Over any sequence of records with an `id` member.
template <class Records>
SpecRefMatch match_spec_ref(std::string_view reference, const Records& records) {
  SpecRefMatcher matcher(reference);
  for (const auto& record : records) matcher.offer(record.id);
  return std::move(matcher).finish();
}

// The same matching over a fixed set of ids, answered by lookup rather than
// by offering every id to each reference.
class SpecRefIndex {
 public:
  // The views must outlive the index.
  void add(std::string_view id);
  SpecRefMatch match(std::string_view reference) const;

 private:
  std::unordered_set<std::string_view> ids_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> by_ordinal_;
};

// The not-found message of a reference that did not resolve: "spec '{}'",
// or "spec '{}' is ambiguous: {} specs share that ordinal ({})".
std::string unresolved_spec_ref_message(std::string_view reference, const SpecRefMatch& match);

// The one id the reference names, or the reference itself.
template <class Map>
std::string match_spec_ref_in_map(std::string_view reference, const Map& by_id) {
  SpecRefMatcher matcher(reference);
  for (const auto& entry : by_id) matcher.offer(entry.first);
  SpecRefMatch match = std::move(matcher).finish();
  if (auto* resolved = std::get_if<SpecRefResolved>(&match)) return std::move(resolved->id);
  return std::string(reference);
}

}  // namespace brackwell
