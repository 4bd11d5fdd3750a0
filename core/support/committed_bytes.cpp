/*
 * Reads CR LF as LF across pieces cut at any point, and compares two whole texts under the same
 * rule. Whether the previous piece ended in CR is carried between calls, since the next byte
 * decides that CR's fate.
 */
#include "core/support/committed_bytes.h"

namespace brackwell {

std::string_view CommittedText::read_crlf_as_lf(std::string_view raw) {
  normal_.clear();
  if (raw.empty()) {
    if (held_cr_) normal_.push_back('\r');
    held_cr_ = false;
    return normal_;
  }
  if (held_cr_ && raw.front() != '\n') normal_.push_back('\r');
  held_cr_ = raw.back() == '\r';
  if (held_cr_) raw.remove_suffix(1);
  // Without a CR the caller's own bytes are returned uncopied. A piece of just "\r" yields an
  // empty view before the end, so the end must be judged by the raw piece.
  if (normal_.empty() && raw.find('\r') == std::string_view::npos) return raw;
  while (!raw.empty()) {
    const size_t cr = raw.find('\r');
    if (cr == std::string_view::npos) {
      normal_.append(raw);
      break;
    }
    normal_.append(raw.substr(0, cr));
    // A CR last of what is left is followed by the held one, not by LF.
    if (cr + 1 == raw.size() || raw[cr + 1] != '\n') normal_.push_back('\r');
    raw.remove_prefix(cr + 1);
  }
  return normal_;
}

bool committed_equals(LineEnds rule, std::string_view committed, std::string_view expected) {
  if (committed == expected) return true;
  if (rule == LineEnds::Exact || committed.find('\r') == std::string_view::npos) return false;
  bool given = false;
  CommittedComparison compared(rule, [&]() -> Result<std::string_view> {
    if (given) return std::string_view();
    given = true;
    return committed;
  });
  // Reading whole bytes cannot fail.
  return *compared.expect(expected) && *compared.ends();
}

}  // namespace brackwell
