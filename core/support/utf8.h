#pragma once
// UTF-8 well-formedness.

#include <string_view>

namespace brackwell {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace brackwell
