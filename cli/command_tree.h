#pragma once
// The declarative command tree: one table that drives parsing, help, the
// typed matching and the catalog's walk of the verbs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brackwell {

enum class ValueType : unsigned char {
  Flag,  // takes no value; true when given
  Text,  // one value that must be UTF-8
  Path,  // one value taken as bytes
};

struct Arg {
  std::string id;          // the field it fills
  std::string long_name;   // without dashes; empty for a positional
  std::string value_name;  // shown as <VALUE>; empty for a flag
  ValueType type = ValueType::Flag;
  bool required = false;
  bool repeatable = false;
  bool global = false;  // accepted on every command below the one declaring it
  // A git revision: an empty value (an unset variable in `--base "$BASE"`)
  // is refused rather than left for git to read as something else.
  bool names_revision = false;
  std::optional<std::string> default_value;
  std::string help;
  std::string long_help;  // empty: --help shows `help`

  bool is_flag() const { return type == ValueType::Flag; }
  bool is_positional() const { return long_name.empty(); }

  Arg&& mark_required() && {
    required = true;
    return std::move(*this);
  }
  Arg&& mark_repeatable() && {
    repeatable = true;
    return std::move(*this);
  }
  Arg&& with_default(std::string value) && {
    default_value = std::move(value);
    return std::move(*this);
  }
  Arg&& with_long_help(std::string text) && {
    long_help = std::move(text);
    return std::move(*this);
  }
  Arg&& with_long_name(std::string name) && {
    long_name = std::move(name);
    return std::move(*this);
  }
};

struct Command {
  std::string name;
  std::string about;
  std::string long_about;  // empty: --help shows `about`
  std::string version;     // the root only
  bool subcommand_required = false;
  bool help_on_bare_call = false;
  std::vector<Arg> args;
  std::vector<Command> subcommands;

  const Command* find_subcommand(std::string_view sub_name) const;
  const Arg* find_option(std::string_view long_option) const;
  const Arg* find_arg(std::string_view arg_id) const;
};

// Declaration helpers; the long name is the id with '_' written '-'.
Arg flag(std::string id, std::string help = {});
Arg text_option(std::string id, std::string value_name, std::string help = {});
Arg path_option(std::string id, std::string value_name, std::string help = {});
// A text option that names a git revision.
Arg revision_option(std::string id, std::string value_name, std::string help = {});
Arg text_positional(std::string id, std::string value_name, std::string help = {});
Command subcommand(std::string name, std::string about, std::vector<Arg> args);

// The name of the parser's own sub-verb on every command with sub-verbs.
inline constexpr std::string_view kHelpSubcommand = "help";

}  // namespace brackwell
