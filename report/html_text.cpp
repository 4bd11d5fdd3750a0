#include "report/html_text.h"

#include <fmt/format.h>

#include "core/support/text.h"

namespace brackwell::report {
namespace {

// Controls, the line and paragraph separators, zero-width and bidi
// formatting characters, and the byte-order mark.
bool is_hidden(char32_t c) {
  return (c < 0x20 && c != '\n' && c != '\t' && c != '\r') || (c >= 0x7F && c <= 0x9F) ||
         c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

template <class Escape>
std::string transform_text(std::string_view text, Escape escape) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t at = 0;
  while (at < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (is_hidden(byte))
        out += fmt::format("\u2039U+{:04X}\u203A", static_cast<unsigned>(byte));
      else
        escape(out, static_cast<char>(byte));
      ++at;
      continue;
    }
    size_t next = at;
    char32_t code_point = 0;
    if (!decode_utf8(text, next, code_point)) {
      out += "\uFFFD";
      ++at;
      continue;
    }
    if (is_hidden(code_point)) {
      out += fmt::format("\u2039U+{:04X}\u203A", static_cast<unsigned>(code_point));
    } else {
      out.append(text.substr(at, next - at));
    }
    at = next;
  }
  return out;
}

}  // namespace

std::string html_text(std::string_view text) {
  return transform_text(text, [](std::string& out, char c) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  });
}

std::string show_hidden_characters(std::string_view text) {
  return transform_text(text, [](std::string& out, char c) { out += c; });
}

std::string url_path(std::string_view path) {
  std::string out;
  for (char c : path) {
    unsigned char byte = static_cast<unsigned char>(c);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep)
      out += c;
    else
      out += fmt::format("%{:02X}", static_cast<unsigned>(byte));
  }
  return out;
}

std::string site_link(int depth, std::string_view target) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "../";
  out += target;
  return out;
}

}  // namespace brackwell::report
