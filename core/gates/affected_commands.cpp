/*
 * Decides from a command's text whether it would run the cargo test target that a source path
 * belongs to. test_target_of turns the path into a crate and perhaps one test;
 * command_runs_test_target then looks for `cargo test` and narrows by the package and test flags.
 * A flag that is absent narrows nothing. The command is scanned as text, not split into shell
 * words, so flags are searched for over its whole length.
 */
#include "core/gates/affected_commands.h"

#include <algorithm>

#include "core/support/text.h"

namespace brackwell {
namespace {

// ASCII only: a byte of a longer UTF-8 character ends a word. '-' and '_' belong to it, so
// `my-crate` is one value.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The byte length of the White_Space character at pos, or 0 when there is none.
size_t white_space_at(std::string_view text, size_t pos) {
  size_t next = pos;
  char32_t code_point;
  // The width is in bytes: 1 for a space, 2 for U+00A0. Bytes that do not decode count as no white
  // space, which also ends the skipping loop.
  if (!decode_utf8(text, next, code_point) || !is_white_space(code_point)) return 0;
  return next - pos;
}

// Past every White_Space character from pos.
size_t skip_white_space(std::string_view text, size_t pos) {
  while (size_t width = white_space_at(text, pos)) pos += width;
  return pos;
}

size_t skip_word(std::string_view text, size_t pos) {
  while (pos < text.size() && is_word_byte(text[pos])) ++pos;
  return pos;
}

// Where the subcommand after the "cargo" at pos begins, or npos when the
// occurrence does not count.
size_t cargo_subcommand_start(std::string_view command, size_t pos) {
  // `my-cargo` does not count, but `/usr/bin/cargo` does, as '/' is not a word byte.
  if (pos > 0 && is_word_byte(command[pos - 1])) return std::string_view::npos;
  size_t at = pos + 5;
  size_t rest = skip_white_space(command, at);
  if (rest == at || rest == command.size()) return std::string_view::npos;
  // A leading '+' names a toolchain to step over: in `cargo +nightly test` rest is 6,
  // toolchain_end 14 and the subcommand starts at 15.
  if (command[rest] != '+') return rest;
  size_t toolchain_end = rest;
  while (toolchain_end < command.size() && white_space_at(command, toolchain_end) == 0) {
    ++toolchain_end;
  }
  size_t after = skip_white_space(command, toolchain_end);
  if (after == toolchain_end || after == command.size()) return std::string_view::npos;
  return after;
}

bool runs_cargo_test(std::string_view command) {
  // Every occurrence is tried, so `cargo fmt && cargo test` is found at the second.
  for (size_t pos = command.find("cargo"); pos != std::string_view::npos;
       pos = command.find("cargo", pos + 1)) {
    size_t start = cargo_subcommand_start(command, pos);
    if (start == std::string_view::npos) continue;
    std::string_view sub = command.substr(start);
    // The word must end after "test": `cargo test;` counts, `cargo tests` and `cargo test-all` do
    // not.
    if (sub.starts_with("test") && (sub.size() == 4 || !is_word_byte(sub[4]))) return true;
  }
  return false;
}

bool lists(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

std::vector<std::string> find_command_flag_values(std::string_view command,
                                                  std::string_view long_flag,
                                                  std::optional<std::string_view> short_flag) {
  std::vector<std::string> values;
  size_t pos = 0;
  while (pos < command.size()) {
    size_t flag_end = std::string_view::npos;
    // An empty long flag would match at every position, so it is passed over.
    if (!long_flag.empty() && command.substr(pos).starts_with(long_flag)) {
      flag_end = pos + long_flag.size();
    } else if (short_flag) {
      size_t width = white_space_at(command, pos);
      // The short flag needs white space before it, so the "-p" inside `a-p` is not taken for one.
      if (width > 0 && command.substr(pos + width).starts_with(*short_flag)) {
        flag_end = pos + width + short_flag->size();
      }
    }
    if (flag_end == std::string_view::npos) {
      ++pos;
      continue;
    }
    size_t value_start;
    if (flag_end < command.size() && command[flag_end] == '=') {
      value_start = flag_end + 1;
    } else {
      value_start = skip_white_space(command, flag_end);
      // Neither '=' nor white space follows, so this is a longer flag: `--test` must not match
      // within `--tests` or `--test-threads`.
      if (value_start == flag_end) {
        ++pos;
        continue;
      }
    }
    size_t value_end = skip_word(command, value_start);
    if (value_end == value_start) {
      ++pos;
      continue;
    }
    values.emplace_back(command.substr(value_start, value_end - value_start));
    // Resuming right at the value's end leaves the white space that a following short flag needs:
    // ` -p a -p b` gives both a and b.
    pos = value_end;
  }
  return values;
}

std::optional<CargoTestTarget> test_target_of(std::string_view path) {
  std::vector<std::string_view> pieces = split_pieces(path, '/');
  if (pieces.size() < 4 || pieces[0] != "crates" || pieces[2] != "tests") return std::nullopt;
  CargoTestTarget target{std::string(pieces[1]), std::nullopt};
  // `crates/core/tests/api.rs` gives test "api"; a deeper file such as
  // `crates/core/tests/common/mod.rs` names only the crate.
  if (pieces.size() == 4 && pieces[3].size() >= 3 && pieces[3].ends_with(".rs")) {
    target.test = std::string(pieces[3].substr(0, pieces[3].size() - 3));
  }
  return target;
}

bool command_runs_test_target(std::string_view command, const CargoTestTarget& target) {
  if (!runs_cargo_test(command)) return false;
  std::vector<std::string> packages = find_command_flag_values(command, "--package", "-p");
  if (!packages.empty() && !lists(packages, target.crate)) return false;
  // Without a single test to look for, a matching package is enough, whatever `--test` says.
  if (!target.test) return true;
  std::vector<std::string> tests = find_command_flag_values(command, "--test");
  // For crate core and test api, `cargo test -p core` is true and `cargo test -p core --test db`
  // is false.
  return tests.empty() || lists(tests, *target.test);
}

}  // namespace brackwell
