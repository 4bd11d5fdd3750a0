#pragma once
// What resolving one selector yields: text located in a file of the tree,
// or the reason it is served none.

#include <string>
#include <variant>

#include "core/records/location.h"
#include "core/refs/content_omission.h"

namespace brackwell {

struct LocatedContent {
  std::string path;     // repository-relative, '/'-separated
  std::string content;  // normalised (no byte-order mark, LF line ends)
  LineSpan span;        // 1-based, inclusive
  bool operator==(const LocatedContent&) const = default;
};

using ContentResolution = std::variant<LocatedContent, SelectorOmission>;

inline ContentResolution omit(ContentOmissionReason reason, std::string message) {
  return SelectorOmission{reason, std::move(message)};
}

}  // namespace brackwell
