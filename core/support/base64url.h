#pragma once
// base64url (RFC 4648 section 5) without padding, decoded strictly: one text
// has exactly one decoding, so a token cannot be altered by re-spelling it.

#include <optional>
#include <string>
#include <string_view>

namespace brackwell {

std::string base64url_encode(std::string_view bytes);
// Base64 of RFC 4648 section 4, padded: the form of a content security
// policy's hash source.
std::string base64_encode(std::string_view bytes);

// None for a character outside the alphabet (padding included), a length
// that leaves remainder 1 when divided by 4, or a last character whose
// spare bits are not zero.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace brackwell
