/*
 * Splits a reference at its '#' into two views of the caller's text, which must outlive the
 * result, after checking both halves for white space.
 */
#include "core/spec/obligation_ref.h"

#include "core/support/text.h"

namespace brackwell {

namespace {

bool has_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      // The ASCII white space, tested here rather than by a call per byte.
      if (byte == 0x20 || (byte >= 0x09 && byte <= 0x0D)) return true;
      ++pos;
      continue;
    }
    char32_t code_point = 0;
    // A byte that does not decode is stepped over and counts as no white space, so malformed UTF-8
    // alone does not reject a reference.
    if (!decode_utf8(text, pos, code_point)) {
      ++pos;
      continue;
    }
    if (is_white_space(code_point)) return true;
  }
  return false;
}

}  // namespace

std::optional<ObligationRef> parse_obligation_ref(std::string_view text) {
  size_t hash = text.find('#');
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == text.size()) return std::nullopt;
  std::string_view spec = text.substr(0, hash);
  std::string_view obligation = text.substr(hash + 1);
  // The split was at the first '#', so a second one can only be here: "a#b#c" is refused.
  if (obligation.find('#') != std::string_view::npos) return std::nullopt;
  if (has_white_space(spec) || has_white_space(obligation)) return std::nullopt;
  return ObligationRef{spec, obligation};
}

}  // namespace brackwell
