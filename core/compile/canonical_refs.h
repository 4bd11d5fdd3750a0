#pragma once
// The canonical form of a reference to another spec while a corpus is
// compiled: the full id when the reference is an id or the ordinal of exactly
// one id, otherwise the reference as written.

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace brackwell {

using KnownIds = std::set<std::string, std::less<>>;

class CanonicalRefs {
 public:
  explicit CanonicalRefs(const KnownIds& ids);

  std::string spec(std::string_view reference) const;
  // The same as a view: of the reference itself or of a known id.
  std::string_view spec_view(std::string_view reference) const;
  // A qualified obligation reference with its spec part canonical; any other
  // text unchanged.
  std::string obligation(std::string_view reference) const;
  // The same in place: a reference already canonical, as most are, is left
  // untouched.
  void canonicalize_obligation(std::string& reference) const;

 private:
  struct Ordinal {
    std::string_view id;
    size_t count = 0;
  };
  const KnownIds& ids_;
  std::map<std::string_view, Ordinal, std::less<>> ordinals_;
};

std::string canonical_obligation_ref(std::string_view reference, const KnownIds& ids);

}  // namespace brackwell
