/*
 * Renders a JSON tree as indented text, letting the library's strict-mode exceptions reach the
 * caller.
 */
#include "core/support/json_value.h"

namespace brackwell {

std::string dump_pretty_json(const Json& value) {
  std::string text = value.dump(2, ' ', false, Json::error_handler_t::strict);
  text.push_back('\n');
  return text;
}

}  // namespace brackwell
