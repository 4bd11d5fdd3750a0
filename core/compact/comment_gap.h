#pragma once
// The gap between two words of a citation that a comment may wrap onto its
// next line: spaces, tabs and carriage returns, and at most one line feed
// after which the next line's indentation and one comment marker ("///",
// "//!", "//", "#", "*", ">") are passed too.

#include <cstddef>
#include <string_view>

namespace brackwell {

struct CommentGap {
  bool single = true;  // false when a second line feed breaks the gap
  size_t end = 0;      // the next word's first byte, the end of the text, or the second line feed
};

CommentGap strip_comment_prefix(std::string_view text, size_t pos);

}  // namespace brackwell
