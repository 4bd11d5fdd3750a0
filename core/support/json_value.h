#pragma once
// The system's JSON value: objects keep their members in bytewise key order.
// Apart from the writers, so that records can be built without the error type.

#include <nlohmann/json.hpp>

namespace brackwell {

using Json = nlohmann::json;

}  // namespace brackwell
