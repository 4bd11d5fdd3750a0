/*
 * Compiles a glob pattern, then tests path texts against it or walks the file system for the
 * entries it fits. Compiling leaves two forms: one flat token list for the whole path, which the
 * matching functions use, and a list of components, which the expansion follows one directory
 * level at a time. Both end in match_tokens, the expansion calling it on single entry names for
 * wildcard components only. Characters are decoded from UTF-8 throughout, so a wildcard takes a
 * whole character and not one byte of it.
 */
#include "core/support/glob.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/support/dir_entries.h"
#include "core/support/text.h"

namespace brackwell {
namespace {

// One UTF-8 character at text[pos]; a stray byte stands for itself.
std::pair<char32_t, size_t> decode(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(pos);
  size_t length = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || pos + length > text.size()) return {c, 1};
  if (length == 1) return {c, 1};
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For C3 A9 that gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t cp = c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {c, 1};
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  return {cp, length};
}

// Follows links, so a link to a directory counts as one. An empty path stands for the current
// directory, here and in entry_exists.
bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, so a link whose target is missing still exists.
bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// An empty dir adds no '/', which would turn a relative name into an absolute one; the root's own
// '/' is not doubled.
std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = std::string(pattern);

  std::vector<Component> components;
  for (std::string_view text : split_pieces(pattern, '/')) {
    Component component{Component::Kind::Literal, std::string(text), {}};
    if (text == "**") {
      component.kind = Component::Kind::Recursive;
      components.push_back(std::move(component));
      continue;
    }
    // Tested before classes are parsed, so "[**]" is refused as well.
    if (text.find("**") != std::string_view::npos)
      return std::unexpected(fmt::format("`**` must be a whole path component in '{}'", text));
    std::string literal;
    // Ends the current run of plain characters as one token, keeping it in order before the
    // wildcard that follows. The clear is needed because a moved-from string has no guaranteed
    // content.
    auto flush = [&] {
      if (!literal.empty()) component.tokens.push_back({Token::Kind::Literal, std::move(literal)});
      literal.clear();
    };
    for (size_t i = 0; i < text.size();) {
      char c = text[i];
      if (c == '*' || c == '?') {
        flush();
        component.tokens.push_back({c == '*' ? Token::Kind::AnyRun : Token::Kind::AnyChar});
        component.kind = Component::Kind::Wildcard;
        ++i;
      } else if (c == '[') {
        flush();
        Token token{Token::Kind::Class};
        size_t j = i + 1;
        if (j < text.size() && text[j] == '!') {
          token.negated = true;
          ++j;
        }
        bool closed = false;
        // A ']' in first place is a member: "[]a]" holds ']' and 'a', and "[]" alone is never
        // closed.
        for (bool first = true; j < text.size(); first = false) {
          if (text[j] == ']' && !first) {
            closed = true;
            ++j;
            break;
          }
          auto [low, low_length] = decode(text, j);
          j += low_length;
          char32_t high = low;
          // A '-' right before the closing ']' is an ordinary member, so "[a-]" holds 'a' and '-'.
          // A single character is stored as a range with equal ends; a reversed range such as
          // "z-a" matches nothing.
          if (j + 1 < text.size() && text[j] == '-' && text[j + 1] != ']') {
            auto [upper, upper_length] = decode(text, j + 1);
            high = upper;
            j += 1 + upper_length;
          }
          token.ranges.emplace_back(low, high);
        }
        if (!closed)
          return std::unexpected(
              fmt::format("the character class opened by `[` in '{}' is never closed", text));
        component.tokens.push_back(std::move(token));
        component.kind = Component::Kind::Wildcard;
        i = j;
      } else {
        literal.push_back(c);
        ++i;
      }
    }
    flush();
    components.push_back(std::move(component));
  }

  // The whole-text form: components joined by '/', each "**" taking one
  // neighbouring separator with it.
  bool need_separator = false;
  for (size_t i = 0; i < components.size(); ++i) {
    Component& component = components[i];
    if (component.kind == Component::Kind::Recursive) {
      bool last = i + 1 == components.size();
      bool after_prefix =
          !glob.whole_.empty() && glob.whole_.back().kind == Token::Kind::RecursivePrefix;
      if (last && (i == 0 || after_prefix)) {
        glob.whole_.push_back({Token::Kind::RecursiveAll});
      } else if (last) {
        glob.whole_.push_back({Token::Kind::RecursiveSuffix});
      } else {
        if (need_separator) glob.whole_.push_back({Token::Kind::Literal, "/"});
        glob.whole_.push_back({Token::Kind::RecursivePrefix});
        need_separator = false;
      }
      continue;
    }
    if (need_separator) glob.whole_.push_back({Token::Kind::Literal, "/"});
    if (component.kind == Component::Kind::Literal) {
      if (!component.text.empty()) glob.whole_.push_back({Token::Kind::Literal, component.text});
    } else {
      glob.whole_.insert(glob.whole_.end(), component.tokens.begin(), component.tokens.end());
    }
    need_separator = true;
  }

  // The leading '/' shows up as an empty first component. It goes only now, because the loop above
  // needs it to put the "/" at the front of whole_; the expansion starts at the root instead.
  if (!pattern.empty() && pattern[0] == '/') {
    glob.absolute_ = true;
    components.erase(components.begin());
  }
  glob.components_ = std::move(components);
  return glob;
}

// Backtracking match of all tokens against all of text: run(t, pos) tells whether the tokens from
// t on can consume the text from pos on. With literal_separator, single-character tokens and
// AnyRun stop at '/'; the recursive tokens cross it either way.
bool GlobPattern::match_tokens(const std::vector<Token>& tokens, std::string_view text,
                               bool literal_separator) {
  const size_t width = text.size() + 1;
  // Positions already known to fail, so backtracking stays polynomial.
  std::vector<uint8_t> failed;
  auto run = [&](auto& self, size_t t, size_t pos) -> bool {
    if (t == tokens.size()) return pos == text.size();
    const Token& token = tokens[t];
    switch (token.kind) {
      // pos never passes text.size(), since each step advances only over bytes it has matched;
      // compare would throw beyond the end.
      case Token::Kind::Literal:
        return text.compare(pos, token.literal.size(), token.literal) == 0 &&
               self(self, t + 1, pos + token.literal.size());
      case Token::Kind::AnyChar:
      case Token::Kind::Class: {
        if (pos >= text.size()) return false;
        auto [cp, length] = decode(text, pos);
        // Comes before the class test, so that a negated class such as "[!a]" cannot take a '/'.
        if (literal_separator && cp == U'/') return false;
        if (token.kind == Token::Kind::Class) {
          bool inside = false;
          for (auto [low, high] : token.ranges) inside = inside || (cp >= low && cp <= high);
          if (inside == token.negated) return false;
        }
        return self(self, t + 1, pos + length);
      }
      case Token::Kind::RecursiveSuffix:
        return pos == text.size() || text[pos] == '/';
      case Token::Kind::RecursiveAll:
        return true;
      case Token::Kind::AnyRun:
      case Token::Kind::RecursivePrefix:
        break;
    }
    // Allocated at the first token that can branch, so patterns without one pay nothing. It is
    // sized once, which keeps the reference below valid through the recursion. Each row has one
    // column more than the text has bytes, for the position at its end.
    if (failed.empty()) failed.assign((tokens.size() + 1) * width, 0);
    uint8_t& known = failed[t * width + pos];
    if (known) return false;
    if (token.kind == Token::Kind::AnyRun) {
      // Shortest run first, the empty one included, growing by whole characters; the end of the
      // text is tried too before giving up.
      for (size_t p = pos;;) {
        if (self(self, t + 1, p)) return true;
        if (p == text.size()) break;
        auto [cp, length] = decode(text, p);
        if (literal_separator && cp == U'/') break;
        p += length;
      }
    } else {
      if (self(self, t + 1, pos)) return true;
      for (size_t p = pos; p < text.size(); ++p)
        if (text[p] == '/' && self(self, t + 1, p + 1)) return true;
    }
    known = 1;
    return false;
  };
  return run(run, 0, 0);
}

bool GlobPattern::matches(std::string_view path) const {
  return match_tokens(whole_, path, true);
}

bool GlobPattern::matches_across_separators(std::string_view path) const {
  return match_tokens(whole_, path, false);
}

// path is the place reached so far and index the next component to apply to it. Results are
// appended to out, and a branch that leads nowhere adds nothing.
void GlobPattern::expand_from(std::string& path, size_t index,
                              std::vector<std::filesystem::path>& out) const {
  // Holds only for a pattern with no components, as the calls below pass index + 1 only when
  // another component follows.
  if (index == components_.size()) {
    out.emplace_back(path);
    return;
  }
  const Component& component = components_[index];
  const bool last = index + 1 == components_.size();
  // The last component accepts an entry of any kind; an earlier one must lead to a directory,
  // possibly through a link.
  auto descend = [&](std::string next) {
    if (last) {
      out.emplace_back(std::move(next));
    } else if (is_directory(next)) {
      expand_from(next, index + 1, out);
    }
  };

  switch (component.kind) {
    case Component::Kind::Literal:
      // Nothing is added to the path, so "src/./a" expands to "src/a", though the matching
      // functions compare the "." literally.
      if (component.text.empty() || component.text == ".") {
        // A doubled, trailing or "." separator: the same directory again.
        if (!last) {
          expand_from(path, index + 1, out);
        } else if (component.text.empty() ? is_directory(path) : entry_exists(path)) {
          out.emplace_back(path);
        }
      } else {
        std::string next = join(path, component.text);
        // Only a last component needs the existence test, since descend's directory test already
        // fails for a missing name. A dangling link is therefore still listed.
        if (!last || entry_exists(next)) descend(std::move(next));
      }
      return;
    case Component::Kind::Wildcard:
      for (const DirEntry& entry : read_dir_entries(path))
        if (match_tokens(component.tokens, entry.name, true)) descend(join(path, entry.name));
      return;
    // A last "**" yields directories only, the starting one included. Otherwise the remaining
    // components are tried from every directory found, so a pattern with two "**" can reach one
    // entry by several routes and repeat it.
    case Component::Kind::Recursive: {
      if (!is_directory(path)) return;
      // An explicit stack instead of recursion, so a deep tree does not deepen the call stack. The
      // start may be a link to a directory, but below it only entries typed as directories are
      // pushed.
      std::vector<std::string> pending{path};
      while (!pending.empty()) {
        std::string dir = std::move(pending.back());
        pending.pop_back();
        for (const DirEntry& entry : read_dir_entries(dir))
          if (entry.type == EntryType::Directory) pending.push_back(join(dir, entry.name));
        if (last) {
          out.emplace_back(dir);
        } else {
          expand_from(dir, index + 1, out);
        }
      }
      return;
    }
  }
}

std::vector<std::filesystem::path> GlobPattern::expand(const std::filesystem::path& base) const {
  std::vector<std::filesystem::path> out;
  // An absolute pattern ignores base. Trailing slashes are dropped from base, but a lone "/" must
  // stay, because an empty path would mean the current directory.
  std::string start = absolute_ ? "/" : base.string();
  while (start.size() > 1 && start.back() == '/') start.pop_back();
  expand_from(start, 0, out);
  return out;
}

std::vector<std::filesystem::path> expand_glob(const std::filesystem::path& base,
                                               std::string_view pattern) {
  auto glob = GlobPattern::compile(pattern);
  if (!glob) return {};
  return glob->expand(base);
}

}  // namespace brackwell
