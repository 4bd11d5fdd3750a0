#pragma once
// Qualified obligation references: "<spec-id>#<obligation-id>".

#include <optional>
#include <string_view>

namespace brackwell {

struct ObligationRef {
  std::string_view spec;
  std::string_view obligation;
};

// Exactly one '#', both parts non-empty and free of white space (the
// Unicode White_Space property); anything else gives nothing.
std::optional<ObligationRef> parse_obligation_ref(std::string_view text);

}  // namespace brackwell
