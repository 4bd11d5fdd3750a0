#include "tools/docgen/man_page.h"

#include "tools/docgen/command_paths.h"

namespace brackwell::docgen {
namespace {

// One line of text made safe for roff: a backslash is printed, a leading
// dot or quote is no request, and a hyphen stays a hyphen.
std::string roff_text(std::string_view line) {
  std::string out;
  if (!line.empty() && (line.front() == '.' || line.front() == '\'')) out += "\\&";
  for (char c : line) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Paragraphs separated by blank lines, as --help writes them.
void append_paragraphs(std::string& out, std::string_view text) {
  size_t start = 0;
  bool pending_break = false;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.empty()) {
      pending_break = true;
    } else {
      if (pending_break) out += ".PP\n";
      pending_break = false;
      out += roff_text(line) + "\n";
    }
    start = end + 1;
  }
}

void append_entry(std::string& out, std::string_view left, std::string_view text) {
  out += ".TP\n\\fB" + roff_text(left) + "\\fR\n";
  if (text.empty()) {
    out += "\n";
  } else {
    append_paragraphs(out, text);
  }
}

}  // namespace

std::string render_man_page(const CommandPath& path, std::string_view version,
                            std::string_view date) {
  const Command& command = *path.back();
  const std::string name = page_name(path);
  std::string upper;
  for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);

  std::string out = ".\\\" Made at build time from the command tree; do not edit.\n";
  out += ".TH " + upper + " 1 \"" + std::string(date) + "\" \"" + path.front()->name + " " +
         std::string(version) + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + roff_text(name) + " \\- " + roff_text(command.about) + "\n";
  std::string usage = render_usage(path);
  if (usage.starts_with("Usage: ")) usage.erase(0, 7);
  out += ".SH SYNOPSIS\n.nf\n" + roff_text(usage) + "\n.fi\n";
  out += ".SH DESCRIPTION\n";
  append_paragraphs(out, command.long_about.empty() ? command.about : command.long_about);

  if (!command.subcommands.empty()) {
    out += ".SH COMMANDS\n";
    for (const Command& sub : command.subcommands) {
      append_entry(out, sub.name, sub.about + " (see " + name + "-" + sub.name + "(1))");
    }
  }
  bool any_positional = false;
  for (const Arg& arg : command.args) any_positional = any_positional || arg.is_positional();
  if (any_positional) {
    out += ".SH ARGUMENTS\n";
    for (const Arg& arg : command.args) {
      if (arg.is_positional()) append_entry(out, display_arg(arg), arg_help_text(arg, true));
    }
  }
  out += ".SH OPTIONS\n";
  for (const Arg* arg : options_of(path)) {
    append_entry(out, display_arg(*arg), arg_help_text(*arg, true));
  }
  append_entry(out, "-h, --help", "Print help (-h a summary, --help the full texts)");
  if (!command.version.empty()) append_entry(out, "-V, --version", "Print version");

  if (path.size() > 1) {
    out += ".SH SEE ALSO\n";
    CommandPath parent(path.begin(), path.end() - 1);
    out += "\\fB" + roff_text(page_name(parent)) + "\\fR(1)\n";
  }
  return out;
}

}  // namespace brackwell::docgen
