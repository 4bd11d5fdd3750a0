/*
 * Judges and rewrites relative paths as text alone, without asking the file system. Two routes
 * refuse a path with a fixed phrase: check_portable_path applies the strict Windows-aware rules
 * and parse_repo_path passes the path on untouched, while plain_repo_path refuses less, normalizes
 * what remains and feeds parse_path_argument. The device name test serves both the strict check
 * and sanitize_file_stem, which repairs a name instead of refusing it.
 */
#include "core/support/portable_path.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell {
namespace {

// Each phrase reads on from a quoted path in a message. They have static storage, so the views
// handed to callers stay valid.
constexpr std::string_view kAbsolute = "is an absolute path";
constexpr std::string_view kColon =
    "contains a ':', a drive, drive-relative or stream form on Windows";
constexpr std::string_view kBackslash = "contains a '\\', which is a separator on Windows";
constexpr std::string_view kNul = "contains a NUL byte";
constexpr std::string_view kDotDot = "has a '..' segment";
constexpr std::string_view kReserved = "has a segment that is a reserved Windows device name";
constexpr std::string_view kTrailing =
    "has a segment ending in '.' or a space, which Windows strips";
constexpr std::string_view kEmpty = "is empty";
constexpr std::string_view kRoot = "names the repository root, not a path in it";

char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded, so `lower` must already be lower case. Bytes outside A-Z compare exactly.
bool equals_folded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (fold(text[i]) != lower[i]) return false;
  return true;
}

// Length in bytes of the UTF-8 character at the start of text (1 for stray bytes).
size_t char_length(std::string_view text) {
  unsigned char c = static_cast<unsigned char>(text[0]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return n <= text.size() ? n : 1;
}

// Superscript one, two and three count as digits here, each two bytes in UTF-8; '0' does not.
bool is_device_digit(std::string_view ch) {
  if (ch.size() == 1) return ch[0] >= '1' && ch[0] <= '9';
  return ch == "\u00b9" || ch == "\u00b2" || ch == "\u00b3";
}

}  // namespace

bool is_reserved_device_name(std::string_view segment) {
  // Extensions don't matter: "nul.tar.gz" is judged as "nul", and "con .txt" as "con" once its
  // space is stripped.
  std::string_view stem = segment.substr(0, segment.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  if (stem.size() == 3) {
    return equals_folded(stem, "con") || equals_folded(stem, "prn") || equals_folded(stem, "aux") ||
           equals_folded(stem, "nul");
  }
  // Four characters: three ASCII letters and one digit, which may be two bytes.
  if (stem.size() < 4) return false;
  std::string_view prefix = stem.substr(0, 3);
  if (!equals_folded(prefix, "com") && !equals_folded(prefix, "lpt")) return false;
  std::string_view rest = stem.substr(3);
  // The rest must be exactly one character: "com1" passes, while "com10" leaves two bytes whose
  // first character is one byte long, so it is not reserved.
  return char_length(rest) == rest.size() && is_device_digit(rest);
}

// An empty path breaks no rule here; a caller that needs a name must test for that itself.
std::optional<std::string_view> check_portable_path(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return kAbsolute;
  if (path.find(':') != std::string_view::npos) return kColon;
  if (path.find('\\') != std::string_view::npos) return kBackslash;
  if (path.find('\0') != std::string_view::npos) return kNul;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      // Tested before the trailing '.' rule, which would otherwise claim ".." with the wrong
      // phrase.
      if (segment == "..") return kDotDot;
      if (is_reserved_device_name(segment)) return kReserved;
      if (segment.back() == '.' || segment.back() == ' ') return kTrailing;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Purely textual: "a/../b" is refused although it would resolve inside, while "..a" is an ordinary
// name.
bool stays_in_repository(std::string_view path) {
  if (path.starts_with('/')) return false;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// A leading '/' is lost too ("/a" gives "a"), so absolute paths must be refused beforehand; ".."
// is kept.
std::string drop_dot_segments(std::string_view path) {
  std::string plain;
  for (std::string_view segment : split_pieces(path, '/')) {
    if (segment.empty() || segment == ".") continue;
    if (!plain.empty()) plain += '/';
    plain.append(segment);
  }
  return plain;
}

PlainRepoPath plain_repo_path(std::string_view path) {
  if (path.empty()) return {{}, kEmpty};
  if (path.starts_with('/')) return {{}, kAbsolute};
  // Absolute paths have already returned, so a false here can only mean a ".." segment.
  if (!stays_in_repository(path)) return {{}, kDotDot};
  std::string plain = drop_dot_segments(path);
  if (plain.empty()) return {{}, kRoot};
  // "a/b//" comes out as "a/b/".
  if (path.ends_with('/')) plain += '/';
  return {std::move(plain), std::nullopt};
}

#ifdef __cpp_lib_expected
std::expected<std::string, std::string> parse_path_argument(std::string_view path) {
  PlainRepoPath plain = plain_repo_path(path);
  if (plain.refusal) {
    return std::unexpected(
        fmt::format("'{}' {}; name a path relative to the repository root", path, *plain.refusal));
  }
  return std::move(plain.path);
}

std::expected<std::string, std::string> parse_repo_path(std::string_view path) {
  if (auto phrase = check_portable_path(path)) {
    std::string message = "'";
    message.append(path);
    message.append("' ");
    message.append(*phrase);
    return std::unexpected(std::move(message));
  }
  return std::string(path);
}
#endif

std::string sanitize_file_stem(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    char c = name[pos];
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    if (safe) {
      out.push_back(c);
      ++pos;
      continue;
    }
    char32_t code_point;
    if (!decode_utf8(name, pos, code_point)) ++pos;  // a stray byte is one character too
    out.push_back('_');
  }
  if (out.empty()) return "_";
  // The prefix breaks the match: "con.txt" becomes "_con.txt", and ".git" becomes "_.git".
  if (out.front() == '.' || is_reserved_device_name(out)) out.insert(out.begin(), '_');
  return out;
}

}  // namespace brackwell
