/*
 * Turns a list of argument strings into a tree of ArgMatches, one node for each command entered,
 * or into one ParseMessage holding an error, help or version text. The parser reads tokens from
 * left to right and keeps a stack of levels from the root command down to the current one; a
 * subcommand word pushes a level, and options and positionals are stored in the matches of the
 * level that declares them. The first message ends the parse. Required arguments are checked and
 * defaults filled in only after the last token, so the getters give complete answers only on a
 * successful result.
 */
#include "cli/arg_parser.h"

#include <unistd.h>

#include <fmt/format.h>

#include "cli/help.h"
#include "core/support/text.h"  // escape_control_characters, is_valid_utf8

namespace brackwell {

// After a successful parse every flag the command declares has an entry, so nullopt then means
// that this level does not declare the id, not that the flag was absent.
std::optional<bool> ArgMatches::get_flag(std::string_view id) const {
  auto it = flags.find(id);
  if (it == flags.end()) return std::nullopt;
  return it->second;
}

// An absent id and an empty list both give nullopt; for a repeatable argument this is the first
// value given.
std::optional<std::string> ArgMatches::get_one(std::string_view id) const {
  auto it = values.find(id);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

std::vector<std::string> ArgMatches::get_many(std::string_view id) const {
  auto it = values.find(id);
  if (it == values.end()) return {};
  return it->second;
}

namespace {

// One command on the path being parsed. Both pointers are borrowed: matches points at the parser's
// result or at a node owned by the level above.
struct Level {
  const Command* command;
  ArgMatches* matches;
  size_t tokens = 0;  // arguments read at this level, for the bare-call setting
  // Positionals already filled, which is also the index of the next one to fill.
  size_t positionals = 0;
};

// Serves one run: the root level points at result_ inside this object, and run moves result_ out
// at the end.
class Parser {
 public:
  Parser(const Command& root, std::span<const std::string> args) : args_(args) {
    levels_.push_back({&root, &result_});
  }

  std::expected<ArgMatches, ParseMessage> run() {
    for (index_ = 0; index_ < args_.size(); ++index_) {
      const std::string& token = args_[index_];
      // Counted before dispatch, so a subcommand word belongs to its parent: after `tool sub` the
      // root has 1 token and sub has 0.
      ++levels_.back().tokens;
      std::optional<ParseMessage> message;
      // Only the first "--" is swallowed. A later one reaches word() as an ordinary value.
      if (!positional_only_ && token == "--") {
        positional_only_ = true;
      } else if (!positional_only_ && token.starts_with("--")) {
        message = long_option(token.substr(2));
      } else if (!positional_only_ && token.size() > 1 && token.front() == '-') {
        // The size test lets a lone "-" through as a word.
        message = short_option(token);
      } else {
        message = word(token);
      }
      if (message) return std::unexpected(std::move(*message));
    }
    if (auto message = finish()) return std::unexpected(std::move(*message));
    return std::move(result_);
  }

 private:
  CommandPath path() const {
    CommandPath commands;
    for (const Level& level : levels_) commands.push_back(level.command);
    return commands;
  }

  ParseMessage error(ParseMessageKind kind, std::string_view text) const {
    // path() is taken at the moment of failure, so the usage shown is that of the deepest command
    // entered so far.
    return {kind, render_usage_error(path(), text)};
  }

  ParseMessage help(const CommandPath& commands, bool long_form) const {
    return {ParseMessageKind::HelpDisplay, render_help(commands, long_form)};
  }

  // The option by long name on this command, else a global one declared above it.
  std::pair<const Arg*, ArgMatches*> find_option(std::string_view name) const {
    const Level& here = levels_.back();
    if (const Arg* arg = here.command->find_option(name)) return {arg, here.matches};
    // Searched from the root down, and the matches returned are those of the declaring level, so a
    // global option given after a subcommand is still recorded on the command that declares it.
    for (const Level& level : levels_) {
      const Arg* arg = level.command->find_option(name);
      if (arg && arg->global) return {arg, level.matches};
    }
    return {nullptr, nullptr};
  }

  std::optional<ParseMessage> long_option(std::string_view body) {
    size_t equals = body.find('=');
    // Splits at the first '=' only: "out=a=b" gives the name "out" and the value "a=b", and "out="
    // attaches an empty value, which differs from none. Without '=', the npos length takes the
    // whole body.
    std::string_view name = body.substr(0, equals);
    std::optional<std::string> attached;
    if (equals != std::string_view::npos) attached = std::string(body.substr(equals + 1));

    if (name == "help" && !attached) return help(path(), true);
    // Below the root, or for a root without a version, the name goes through the normal lookup
    // instead.
    if (name == "version" && !attached && levels_.size() == 1 &&
        !levels_[0].command->version.empty()) {
      return version();
    }
    auto [arg, matches] = find_option(name);
    if (!arg) {
      return error(
          ParseMessageKind::UnknownArgument,
          fmt::format("unexpected argument '--{}' found", escape_control_characters(body)));
    }
    if (arg->is_flag()) {
      if (attached) {
        return error(ParseMessageKind::UnexpectedValue,
                     fmt::format("unexpected value '{}' for '--{}' found; the flag takes no value",
                                 escape_control_characters(*attached), arg->long_name));
      }
      // Presence alone means the flag was given, because false entries are not added until
      // finish().
      if (matches->flags.contains(arg->id)) return repeated(*arg);
      matches->flags[arg->id] = true;
      return std::nullopt;
    }
    std::string value;
    if (attached) {
      value = std::move(*attached);
    } else if (index_ + 1 < args_.size() && !looks_like_option(args_[index_ + 1])) {
      // Moves index_ past the value so that the loop in run() does not read it again as a token of
      // its own.
      value = args_[++index_];
      ++levels_.back().tokens;
    } else {
      return error(
          ParseMessageKind::MissingValue,
          fmt::format("a value is required for '{}' but none was supplied", display_arg(*arg)));
    }
    return store(*arg, *matches, std::move(value));
  }

  // Such a token is never taken as the value of the option before it, so a value like "-5" has to
  // be attached: "--n=-5". A lone "-" is accepted.
  static bool looks_like_option(const std::string& token) {
    return token.size() > 1 && token.front() == '-';
  }

  // Only the exact tokens "-h" and "-V" are known; a cluster such as "-hV" is an unknown argument.
  std::optional<ParseMessage> short_option(const std::string& token) {
    if (token == "-h") return help(path(), false);
    if (token == "-V" && levels_.size() == 1 && !levels_[0].command->version.empty()) {
      return version();
    }
    return error(ParseMessageKind::UnknownArgument,
                 fmt::format("unexpected argument '{}' found", escape_control_characters(token)));
  }

  std::optional<ParseMessage> word(const std::string& token) {
    Level& level = levels_.back();
    const Command& command = *level.command;
    // A command with subcommands reads each word as a subcommand name; after "--" words go to its
    // positionals instead.
    if (!positional_only_ && !command.subcommands.empty()) {
      if (token == kHelpSubcommand) return help_subcommand();
      const Command* sub = command.find_subcommand(token);
      if (!sub) {
        return error(ParseMessageKind::InvalidSubcommand,
                     fmt::format("unrecognized subcommand '{}'", escape_control_characters(token)));
      }
      level.matches->subcommand_name = sub->name;
      level.matches->subcommand = std::make_unique<ArgMatches>();
      // push_back may move the elements of levels_, so the reference level must not be used after
      // this line.
      levels_.push_back({sub, level.matches->subcommand.get()});
      return std::nullopt;
    }
    // Finds the next unfilled positional by counting past options: with one already filled and
    // args of flag, A, B, the count is 0 at A and 1 at B, so B takes the word.
    size_t seen = 0;
    for (const Arg& arg : command.args) {
      if (!arg.is_positional()) continue;
      if (seen++ == level.positionals) {
        ++level.positionals;
        return store(arg, *level.matches, token);
      }
    }
    return error(ParseMessageKind::UnknownArgument,
                 fmt::format("unexpected argument '{}' found", escape_control_characters(token)));
  }

  // `help [COMMAND]...` shows the full help of the command the words name.
  std::optional<ParseMessage> help_subcommand() {
    CommandPath commands = path();
    for (size_t i = index_ + 1; i < args_.size(); ++i) {
      // Answered with a fixed text at once; words after this second help are not looked at.
      if (args_[i] == kHelpSubcommand && !commands.back()->subcommands.empty()) {
        std::string words;
        for (const Command* command : commands) words += command->name + " ";
        return ParseMessage{ParseMessageKind::HelpDisplay,
                            "Print this message or the help of the given sub-verb(s)\n\nUsage: " +
                                words + "help [COMMAND]...\n"};
      }
      const Command* sub = commands.back()->find_subcommand(args_[i]);
      if (!sub) {
        // Rendered from commands rather than through error(), because the words after help do not
        // extend levels_ and path() would miss them.
        return ParseMessage{
            ParseMessageKind::InvalidSubcommand,
            render_usage_error(commands, fmt::format("unrecognized subcommand '{}'",
                                                     escape_control_characters(args_[i])))};
      }
      commands.push_back(sub);
    }
    return help(commands, true);
  }

  // Shared end of options and positionals. The value is checked before it is stored, and the UTF-8
  // test applies to Text arguments only.
  std::optional<ParseMessage> store(const Arg& arg, ArgMatches& matches, std::string value) {
    if (arg.type == ValueType::Text && !is_valid_utf8(value)) {
      return error(ParseMessageKind::InvalidUtf8,
                   fmt::format("the value of '{}' is not valid UTF-8", display_arg(arg)));
    }
    if (arg.names_revision && value.empty()) {
      return error(ParseMessageKind::EmptyRevision,
                   fmt::format("the value of '{}' is empty; name a revision", display_arg(arg)));
    }
    // The lookup creates an empty list on first use, so a filled one means the argument was given
    // before.
    std::vector<std::string>& slot = matches.values[arg.id];
    if (!slot.empty() && !arg.repeatable) return repeated(arg);
    slot.push_back(std::move(value));
    return std::nullopt;
  }

  ParseMessage repeated(const Arg& arg) const {
    return error(ParseMessageKind::RepeatedArgument,
                 fmt::format("the argument '{}' cannot be used more than once", display_arg(arg)));
  }

  ParseMessage version() const {
    const Command& root = *levels_.front().command;
    return {ParseMessageKind::VersionDisplay, root.name + " " + root.version + "\n"};
  }

  // Sub-verbs and required arguments are checked once the line is read;
  // then every absent flag becomes false and every default is filled in.
  std::optional<ParseMessage> finish() {
    const Level& last = levels_.back();
    // Only the last level can lack a subcommand, since each one above it was left by entering one.
    if (last.command->subcommand_required && !last.matches->subcommand) {
      // Any token rules out the bare-call help, even a flag or "--"; the call then gets the error
      // below.
      if (last.command->help_on_bare_call && last.tokens == 0) {
        return ParseMessage{ParseMessageKind::HelpOnBareCall, render_help(path(), false)};
      }
      return error(
          ParseMessageKind::MissingSubcommand,
          fmt::format("'{}' requires a subcommand but one was not provided", command_words()));
    }
    // All missing arguments of one command are gathered into one message, and the outermost
    // command with a gap is reported first.
    for (const Level& level : levels_) {
      std::string missing;
      for (const Arg& arg : level.command->args) {
        bool given = arg.is_flag() ? level.matches->flags.contains(arg.id)
                                   : level.matches->values.contains(arg.id);
        if (arg.required && !given) missing += "\n  " + display_arg(arg);
      }
      if (!missing.empty()) {
        return error(ParseMessageKind::MissingRequiredArgument,
                     "the following required arguments were not provided:" + missing);
      }
    }
    // Has to follow the required check, which tests for presence: an entry filled in earlier would
    // pass as given. try_emplace leaves a flag that is already true alone.
    for (const Level& level : levels_) {
      for (const Arg& arg : level.command->args) {
        if (arg.is_flag()) {
          level.matches->flags.try_emplace(arg.id, false);
        } else if (arg.default_value && !level.matches->values.contains(arg.id)) {
          level.matches->values[arg.id].push_back(*arg.default_value);
        }
      }
    }
    return std::nullopt;
  }

  std::string command_words() const {
    std::string words;
    for (const Level& level : levels_) {
      if (!words.empty()) words += ' ';
      words += level.command->name;
    }
    return words;
  }

  // A view only, so the caller's strings must outlive the parser.
  std::span<const std::string> args_;
  size_t index_ = 0;
  bool positional_only_ = false;
  ArgMatches result_;
  // Root first, current command last; never empty once constructed.
  std::vector<Level> levels_;
};

// write may accept only part of the text, so the loop drops what was taken and goes on. An
// interrupted call is retried, and any other error abandons the rest silently.
void write_ignoring_failure(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::expected<ArgMatches, ParseMessage> parse_args(const Command& root,
                                                   std::span<const std::string> args) {
  return Parser(root, args).run();
}

void print_parse_message(const ParseMessage& message) {
  // Text the user asked for goes to stdout, where it can be piped; the rest goes to stderr.
  write_ignoring_failure(message.is_display() ? STDOUT_FILENO : STDERR_FILENO, message.text);
}

}  // namespace brackwell
