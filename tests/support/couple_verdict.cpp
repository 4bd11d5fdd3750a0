/*
 * Turns the exit status and JSON report of one run into a short text that a test can compare
 * whole.
 */
#include "tests/support/couple_verdict.h"

#include <nlohmann/json.hpp>

namespace brackwell::testing {

std::string describe_couple_verdict(const CliOutput& out) {
  if (out.status == 0) return "pass";
  if (out.status != 1) return "exit " + std::to_string(out.status) + ": " + out.out + out.err;
  std::string owners;
  // Exit 1 is the one status whose output must be JSON; parse throws on anything else.
  const nlohmann::json verdict = nlohmann::json::parse(out.out);
  for (const auto& violation : verdict["report"]["violations"])
    owners += violation["path"].get<std::string>() + " " + violation["owners"].dump() + "\n";
  return owners;
}

}  // namespace brackwell::testing
