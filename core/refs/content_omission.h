#pragma once
// Why a content selector is served no content: the reason and the message
// that content selection reports in place of the text, and that the
// traceability query reads back as the state of a documentation target.

#include <cstdint>
#include <string>
#include <string_view>

namespace brackwell {

// Declared order: the order omissions are named in.
enum class ContentOmissionReason : uint8_t {
  MissingContent,
  UnsupportedSelector,
  UnsupportedProjection,
  BinaryContent,
  ItemExceedsByteBudget,
};

// "missing-content", "unsupported-selector", ...
std::string_view content_omission_reason_name(ContentOmissionReason reason);

struct SelectorOmission {
  ContentOmissionReason reason = ContentOmissionReason::MissingContent;
  std::string message;
  bool operator==(const SelectorOmission&) const = default;
};

}  // namespace brackwell
