#pragma once
// The command-line parser: an argument vector read against a command tree.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_tree.h"

namespace brackwell {

// What the parser recorded for one command level, read back by id. After a
// successful parse every flag holds true or false and every defaulted value
// its default.
struct ArgMatches {
  std::map<std::string, bool, std::less<>> flags;
  std::map<std::string, std::vector<std::string>, std::less<>> values;
  std::optional<std::string> subcommand_name;
  std::unique_ptr<ArgMatches> subcommand;

  std::optional<bool> get_flag(std::string_view id) const;
  std::optional<std::string> get_one(std::string_view id) const;
  // Every value in command-line order; empty when none was given.
  std::vector<std::string> get_many(std::string_view id) const;
};

enum class ParseMessageKind {
  HelpDisplay,     // -h, --help or the help sub-verb
  VersionDisplay,  // -V, --version
  HelpOnBareCall,  // a command that shows its help when called with nothing
  MissingSubcommand,
  InvalidSubcommand,
  MissingRequiredArgument,
  UnknownArgument,
  MissingValue,
  UnexpectedValue,  // a value attached to a flag
  RepeatedArgument,
  InvalidUtf8,
  EmptyRevision,
};

struct ParseMessage {
  ParseMessageKind kind;
  std::string text;  // complete, ending in "\n"

  // Help and version displays go to stdout and end the run with 0.
  bool is_display() const {
    return kind == ParseMessageKind::HelpDisplay || kind == ParseMessageKind::VersionDisplay;
  }
  int exit_status() const { return is_display() ? 0 : 3; }
};

// `args` excludes the program's own name.
std::expected<ArgMatches, ParseMessage> parse_args(const Command& root,
                                                   std::span<const std::string> args);

// Displays on stdout, everything else on stderr; a failure to write is ignored.
void print_parse_message(const ParseMessage& message);

}  // namespace brackwell
