/*
 * Holds the version axes in one compile-time table and serves them as a freshly built map or
 * through a linear search for one axis.
 */
#include "core/catalog/compatibility.h"

#include <array>
#include <utility>

namespace brackwell {
namespace {

// A new row needs the 13 raised too; otherwise there are too many initialisers and the array does
// not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kAxes{{
    {"attestation", "0.1.0"},
    {"build-meta", "0.1.0"},
    {"capabilities", "0.2.0"},
    {"catalog", "1.0.0"},
    {"config", "0.1.0"},
    {"context-packet", "1.0.0"},
    {"delta", "0.2.0"},
    {"index", "1.2.0"},
    {"read", "0.11.0"},
    {"registry", "1.10.0"},
    {"snapshot", "0.1.0"},
    {"spec-attestation", "0.1.0"},
    {"verdict", "1.1.0"},
}};

}  // namespace

std::map<std::string, std::string> compatibility() {
  std::map<std::string, std::string> table;
  for (const auto& [axis, version] : kAxes) table.emplace(axis, version);
  return table;
}

std::string axis_version(std::string_view axis) {
  for (const auto& [name, version] : kAxes) {
    if (name == axis) return std::string(version);
  }
  return {};
}

}  // namespace brackwell
