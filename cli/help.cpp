/*
 * Builds help, usage and error texts as strings from the command tree, without printing them. The
 * last command of a path supplies the arguments and sub-verbs, while the whole path supplies the
 * command words and the global options. render_help collects entries for commands, arguments and
 * options, and append_section lays them out; usage errors reuse render_usage. A path must hold at
 * least one command, because its front and back are read without a check.
 */
#include "cli/help.h"

#include <algorithm>

namespace brackwell {
namespace {

constexpr std::string_view kHelpAbout = "Print this message or the help of the given sub-verb(s)";

struct Entry {
  std::string left;
  std::string text;
};

// The path root, `registry`, `show` gives `brackwell registry show`. The separator is added once
// there is text before it, so there is no leading space.
std::string command_words(const CommandPath& path) {
  std::string words;
  for (const Command* command : path) {
    if (!words.empty()) words += ' ';
    words += command->name;
  }
  return words;
}

std::string value_display(const Arg& arg) {
  std::string text = "<" + arg.value_name + ">";
  if (arg.repeatable) text += "...";
  return text;
}

std::string positional_display(const Arg& arg) {
  return arg.required ? "<" + arg.value_name + ">" : "[" + arg.value_name + "]";
}

// g++ 12 at -O3 reports a false -Wrestrict overlap in the inlined string
// copies of a literal + string (GCC bug 105329), here and in render_usage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string option_left(const Arg& arg) {
  std::string left = "--" + arg.long_name;
  // A flag is its name alone. Other options add the value, with `...` when they can be repeated.
  if (!arg.is_flag()) left += " " + value_display(arg);
  return left;
}
#pragma GCC diagnostic pop

}  // namespace

std::string arg_help_text(const Arg& arg, bool long_form) {
  std::string text = long_form && !arg.long_help.empty() ? arg.long_help : arg.help;
  // A default is shown even for an argument without help text, and then without a leading space.
  if (arg.default_value) {
    if (!text.empty()) text += ' ';
    text += "[default: " + *arg.default_value + "]";
  }
  return text;
}

// The pointers refer to arguments inside the tree, so they hold only while the tree lives and its
// argument lists stay unchanged.
std::vector<const Arg*> options_of(const CommandPath& path) {
  std::vector<const Arg*> options;
  for (const Arg& arg : path.back()->args) {
    if (!arg.is_positional()) options.push_back(&arg);
  }
  for (const Command* command : path) {
    for (const Arg& arg : command->args) {
      // The shown command is itself the last one on the path, so its own globals come round a
      // second time. Comparing addresses keeps them from being listed twice.
      if (arg.global && !arg.is_positional() &&
          std::find(options.begin(), options.end(), &arg) == options.end()) {
        options.push_back(&arg);
      }
    }
  }
  return options;
}

namespace {

void append_paragraphs(std::string& out, std::string_view text, std::string_view indent) {
  size_t start = 0;
  // The bound is inclusive so that the piece after the last newline is handled too. An empty text
  // therefore still yields one newline, and "a\n" yields "a" and a blank line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Blank lines are written without the indent, so the output has no trailing spaces there.
    if (!line.empty()) {
      out += indent;
      out += line;
    }
    out += '\n';
    start = end + 1;
  }
}

// Short form: one aligned line per entry. Long form: the text below the name.
void append_section(std::string& out, std::string_view title, const std::vector<Entry>& entries,
                    bool long_form) {
  if (entries.empty()) return;
  out += '\n';
  out += title;
  out += ":\n";
  if (long_form) {
    for (size_t i = 0; i < entries.size(); ++i) {
      out += "  " + entries[i].left + "\n";
      if (!entries[i].text.empty()) append_paragraphs(out, entries[i].text, "      ");
      // A blank line separates long entries, but none follows the last entry or one without text.
      if (i + 1 < entries.size() && !entries[i].text.empty()) out += '\n';
    }
    return;
  }
  size_t width = 0;
  for (const Entry& entry : entries) width = std::max(width, entry.left.size());
  for (const Entry& entry : entries) {
    std::string line = "  " + entry.left;
    if (!entry.text.empty()) {
      // Pads to the widest name plus two spaces. With names of 6 and 12 bytes, the shorter gets 12
      // - 6 + 2 = 8 spaces, so both texts start after 16 bytes. Lengths are counted in bytes.
      line.append(width - entry.left.size() + 2, ' ');
      line += entry.text;
    }
    out += line + "\n";
  }
}

}  // namespace

// A positional gets angle brackets here even when it is optional, unlike in the usage line, where
// an optional one has square brackets.
std::string display_arg(const Arg& arg) {
  return arg.is_positional() ? "<" + arg.value_name + ">" : option_left(arg);
}

std::string render_usage(const CommandPath& path) {
  const Command& command = *path.back();
  std::string usage = "Usage: " + command_words(path) + " [OPTIONS]";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  for (const Arg& arg : command.args) {
    // Required options are spelled out ahead of the positionals, as `[OPTIONS]` alone would
    // suggest they can be left out.
    if (!arg.is_positional() && arg.required) usage += " " + option_left(arg);
  }
  for (const Arg& arg : command.args) {
    if (arg.is_positional()) usage += " " + positional_display(arg);
  }
#pragma GCC diagnostic pop
  if (!command.subcommands.empty()) {
    usage += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  }
  return usage;
}

std::string render_help(const CommandPath& path, bool long_form) {
  const Command& command = *path.back();
  std::string out;
  const std::string& about =
      long_form && !command.long_about.empty() ? command.long_about : command.about;
  if (!about.empty()) {
    append_paragraphs(out, about, "");
    out += '\n';
  }
  out += render_usage(path) + "\n";

  std::vector<Entry> commands;
  for (const Command& sub : command.subcommands) commands.push_back({sub.name, sub.about});
  // The `help` entry is added only beside real sub-verbs. A command without any keeps an empty
  // list, and append_section then writes no heading.
  if (!commands.empty())
    commands.push_back({std::string(kHelpSubcommand), std::string(kHelpAbout)});
  // Commands stay in the aligned one-line form even for --help, because each sub-verb has its long
  // text in its own help.
  append_section(out, "Commands", commands, false);

  std::vector<Entry> positionals;
  for (const Arg& arg : command.args) {
    if (arg.is_positional())
      positionals.push_back({positional_display(arg), arg_help_text(arg, long_form)});
  }
  append_section(out, "Arguments", positionals, long_form);

  std::vector<Entry> options;
  for (const Arg* arg : options_of(path))
    options.push_back({option_left(*arg), arg_help_text(*arg, long_form)});
  // These two are not arguments in the tree, so they are added by hand. The version line appears
  // only where a version is set, as build_cli_command does for the root.
  options.push_back({"-h, --help", "Print help (-h a summary, --help the full texts)"});
  if (!command.version.empty()) options.push_back({"-V, --version", "Print version"});
  append_section(out, "Options", options, long_form);
  return out;
}

// The message is prefixed with the program name alone, while the usage line and the --help hint
// name the full path down to the failing command.
std::string render_usage_error(const CommandPath& path, std::string_view message) {
  std::string out = path.front()->name + ": ";
  out += message;
  out += "\n\n" + render_usage(path) + "\n\nFor more information, try '" + command_words(path) +
         " --help'.\n";
  return out;
}

}  // namespace brackwell
