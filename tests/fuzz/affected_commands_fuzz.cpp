// The command-line scan of the affected-spec selection on arbitrary text:
// the first line is a command, the second a changed path. Every flag value
// is a non-empty run of the value characters found in the command, and the
// test-target answers never crash on any text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/gates/affected_commands.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool is_value_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brackwell;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view command = input.substr(0, newline);
  std::string_view path = newline == std::string_view::npos ? "" : input.substr(newline + 1);

  for (auto [long_flag, short_flag] :
       {std::pair<std::string_view, std::optional<std::string_view>>{"--package", "-p"},
        {"--test", std::nullopt}}) {
    for (const std::string& value : find_command_flag_values(command, long_flag, short_flag)) {
      check(!value.empty());
      for (char c : value) check(is_value_byte(c));
      check(command.find(value) != std::string_view::npos);
    }
  }
  std::optional<CargoTestTarget> target = test_target_of(path);
  if (target) {
    check(path.starts_with("crates/"));
    (void)command_runs_test_target(command, *target);
  }
  (void)command_runs_test_target(command, {"core", "api"});
  (void)command_runs_test_target(command, {"core", std::nullopt});
  return 0;
}
