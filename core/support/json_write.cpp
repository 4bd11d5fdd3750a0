/*
 * Turns the library's dump exceptions into failed Results for pretty and compact text alike, and
 * re-indents finished pretty text for splicing into a larger document.
 */
#include "core/support/json_write.h"

namespace brackwell {

Result<std::string> render_pretty_json(const Json& value) {
  try {
    return dump_pretty_json(value);
  } catch (const Json::exception& e) {
    return fail(CommandError::internal(e.what()));
  }
}

void append_indented(std::string& out, std::string_view pretty_text, std::string_view indent) {
  std::string_view text = pretty_text;
  if (text.ends_with('\n')) text.remove_suffix(1);
  size_t start = 0;
  // With a two-space indent, "{\n}\n" becomes "{\n  }": the first line gets no indent, as it
  // continues whatever `out` already ends with.
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    out.append(text.substr(start, end + 1 - start));
    out.append(indent);
  }
  out.append(text.substr(start));
}

Result<std::string> render_compact_json(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return fail(CommandError::internal(e.what()));
  }
}

}  // namespace brackwell
