#pragma once
// What a declared command line says about the tests it runs: the values of
// one flag, and whether it runs cargo's tests of a changed test target.
// Plain text scanning, free of std::expected so that the fuzz build compiles it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

// The values given to a flag, in order: "--flag=value", "--flag value" or,
// after white space, "-f value"; a value is a run of ASCII letters, digits,
// '-' and '_'. A flag inside a longer option ("--test-threads" for "--test")
// gives nothing.
std::vector<std::string> find_command_flag_values(std::string_view command,
                                                  std::string_view long_flag,
                                                  std::optional<std::string_view> short_flag = {});

// A changed path below crates/<crate>/tests/; the test name is set for a
// ".rs" file directly in that directory.
struct CargoTestTarget {
  std::string crate;
  std::optional<std::string> test;
  bool operator==(const CargoTestTarget&) const = default;
};

std::optional<CargoTestTarget> test_target_of(std::string_view path);

// True when the command runs `cargo test` (a toolchain such as "+stable"
// allowed in between) without a --package/-p that excludes the crate, and,
// for a named test, without a --test that excludes it.
bool command_runs_test_target(std::string_view command, const CargoTestTarget& target);

}  // namespace brackwell
