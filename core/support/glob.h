#pragma once
// Glob patterns over '/'-separated paths, one syntax for every caller:
// '*' any run of characters and '?' one character, '[...]' a character class
// ('!' right after '[' negates it, "a-z" is a range, a ']' right after the
// opening is literal), and a component that is exactly "**" for any number of
// directories. Everything else is literal: no braces, no escapes. Matching is
// case-sensitive, and wildcards match names that begin with '.'.
//
// The callers differ only in how wildcards treat '/': `matches` keeps them
// inside one component (the acceptance and path-selection patterns, and every
// expansion over the file system), `matches_across_separators` lets them
// cross (the allow-lists whose "vendor/*" means everything below vendor).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brackwell {

class GlobPattern {
 public:
  // The compiled pattern, or why it is not one.
  static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  // Whole-path matches; '*', '?' and classes never match '/'.
  bool matches(std::string_view path) const;
  // Whole-path matches; '*', '?' and classes also match '/'.
  bool matches_across_separators(std::string_view path) const;

  // The entries below base that the pattern (relative to base, or absolute)
  // matches, in no particular order and possibly repeated. base is taken
  // literally, never as a pattern, so a checkout path holding '[', '*' or '?'
  // changes nothing; a directory that cannot be read contributes nothing.
  // "**" does not descend into linked directories, so a link cycle cannot
  // make it loop; a named or wildcard component resolves through a link.
  std::vector<std::filesystem::path> expand(const std::filesystem::path& base) const;

  const std::string& text() const { return text_; }

 private:
  struct Token {
    enum class Kind : uint8_t {
      Literal,
      AnyChar,
      AnyRun,
      Class,
      // The forms of "**": a leading or inner component, the last component
      // after a separator, the whole pattern.
      RecursivePrefix,
      RecursiveSuffix,
      RecursiveAll,
    };
    Kind kind;
    std::string literal;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated = false;
  };
  struct Component {
    enum class Kind : uint8_t { Literal, Wildcard, Recursive } kind;
    std::string text;
    std::vector<Token> tokens;
  };

  static bool match_tokens(const std::vector<Token>& tokens, std::string_view text,
                           bool literal_separator);
  void expand_from(std::string& path, size_t index, std::vector<std::filesystem::path>& out) const;

  std::string text_;
  bool absolute_ = false;
  std::vector<Component> components_;
  std::vector<Token> whole_;
};

// compile followed by expand; an invalid pattern matches nothing.
std::vector<std::filesystem::path> expand_glob(const std::filesystem::path& base,
                                               std::string_view pattern);

}  // namespace brackwell
