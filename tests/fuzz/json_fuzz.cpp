// The JSON reader: both tree builders agree, an accepted document survives
// writing and reading back, and the skipping walk accepts what they accept.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/support/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  brackwell::Value tree;
  brackwell::ReadStatus as_tree = brackwell::parse_json_document(text, tree);
  nlohmann::json json;
  brackwell::ReadStatus as_json = brackwell::parse_json_document(text, json);
  if (as_tree.ok() != as_json.ok()) std::abort();
  if (!as_tree.ok()) {
    if (as_tree.message() != as_json.message()) std::abort();
    return 0;
  }
  brackwell::JsonParser walk(text);
  if (!walk.skip_value() || !walk.finish()) std::abort();
  // Every accepted string is valid UTF-8, so writing cannot throw.
  std::string written = json.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
  nlohmann::json again;
  if (!brackwell::parse_json_document(written, again) || again != json) std::abort();
  return 0;
}
