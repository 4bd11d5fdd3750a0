#pragma once
// The JSON value type and its canonical text, free of std::expected so that
// code the fuzz build compiles with clang can write JSON too (json_write.h
// gives the same text as a Result).

#include <string>

#include <nlohmann/json.hpp>

namespace brackwell {

using Json = nlohmann::json;

// Pretty canonical text: members bytewise by key, two-space indent, one
// trailing "\n". Throws Json::exception on a string that is not UTF-8.
std::string dump_pretty_json(const Json& value);

}  // namespace brackwell
