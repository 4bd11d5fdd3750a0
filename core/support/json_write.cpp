#include "core/support/json_write.h"

namespace brackwell {

Result<std::string> render_pretty_json(const Json& value) {
  try {
    return dump_pretty_json(value);
  } catch (const Json::exception& e) {
    return fail(CommandError::internal(e.what()));
  }
}

Result<std::string> render_compact_json(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return fail(CommandError::internal(e.what()));
  }
}

}  // namespace brackwell
