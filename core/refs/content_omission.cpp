/*
 * Maps each reason for omitting content to the fixed word that reports it, as a view of a string
 * literal that stays valid for the whole run.
 */
#include "core/refs/content_omission.h"

namespace brackwell {

std::string_view content_omission_reason_name(ContentOmissionReason reason) {
  // There is no default case, so a compiler can warn when a new reason lacks a word. The return
  // after the switch serves only values outside the declared ones.
  switch (reason) {
    case ContentOmissionReason::MissingContent:
      return "missing-content";
    case ContentOmissionReason::UnsupportedSelector:
      return "unsupported-selector";
    case ContentOmissionReason::UnsupportedProjection:
      return "unsupported-projection";
    case ContentOmissionReason::BinaryContent:
      return "binary-content";
    case ContentOmissionReason::ItemExceedsByteBudget:
      return "item-exceeds-byte-budget";
  }
  return "missing-content";
}

}  // namespace brackwell
