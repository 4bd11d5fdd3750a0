#pragma once
// Matching a parse result into the typed command line.

#include <expected>
#include <string>
#include <string_view>

#include "cli/arg_parser.h"
#include "cli/cli.h"

namespace brackwell {

enum class MatchErrorKind { MissingSubcommand, InvalidSubcommand, MissingRequiredArgument };

struct MatchError {
  MatchErrorKind kind;
  std::string message;
};

std::expected<Cli, MatchError> match_cli_args(const ArgMatches& matches);

// True for the six sub-verb names of `index`, compared byte for byte.
bool has_index_subcommand(std::string_view name);

}  // namespace brackwell
