// A record's declarations as the spec page shows them: markup made from the
// JSON text without a tree must be the markup made from the tree, and text
// that does not parse leaves the page as it was. Whatever the bytes, when
// they are JSON, their compact and pretty dumps give the tree's markup, and
// so do their values handed over as a writer is given them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/support/json_value.h"
#include "report/html_blocks.h"

namespace {

void same_as_tree(const brackwell::Json& value, const std::string& text) {
  std::string expected = "<p>";
  brackwell::report::append_json_html(value, expected);
  std::string got = "<p>";
  if (!brackwell::report::append_json_text_html(text, got)) {
    // Refusing is safe (the page then takes the tree's path), but only a
    // nesting deeper than the reader takes is a reason to.
    if (text.size() < 64) std::abort();
    if (got != "<p>") std::abort();
    return;
  }
  if (got != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string page = "kept";
  if (!brackwell::report::append_json_text_html(input, page) && page != "kept") std::abort();

  brackwell::Json value = brackwell::Json::parse(input, nullptr, false);
  if (value.is_discarded()) return 0;
  std::string compact, pretty;
  try {
    compact = value.dump();
    pretty = value.dump(2);
  } catch (const brackwell::Json::exception&) {
    return 0;  // text that is not UTF-8: the record writers refuse it first
  }
  same_as_tree(value, compact);
  same_as_tree(value, pretty);
  std::string expected = "<p>";
  brackwell::report::append_json_html(value, expected);
  std::string written = "<p>";
  if (!brackwell::report::append_written_json_html(
          [&](brackwell::JsonTextWriter& writer) { writer.json(value); }, written) ||
      written != expected)
    std::abort();
  return 0;
}
