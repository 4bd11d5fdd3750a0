#include "tools/docgen/completions.h"

#include <set>

#include <fmt/format.h>

#include "tools/docgen/command_paths.h"

namespace brackwell::docgen {
namespace {

std::string path_words(const CommandPath& path) {
  std::string words;
  for (const Command* command : path) {
    if (!words.empty()) words += ' ';
    words += command->name;
  }
  return words;
}

// What the command offers at its place: sub-verbs (with the parser's own
// `help`), then every option --help lists.
std::string candidates_of(const CommandPath& path) {
  std::string out;
  auto add = [&out](std::string_view word) {
    if (!out.empty()) out += ' ';
    out += word;
  };
  const Command& command = *path.back();
  for (const Command& sub : command.subcommands) add(sub.name);
  if (!command.subcommands.empty()) add(kHelpSubcommand);
  for (const Arg* arg : options_of(path)) add("--" + arg->long_name);
  add("-h");
  add("--help");
  if (!command.version.empty()) {
    add("-V");
    add("--version");
  }
  return out;
}

struct CompletionTable {
  std::vector<std::pair<std::string, std::string>> paths;  // words, candidates
  std::string child_patterns;  // "brackwell index"|"brackwell index check"|…
  std::string path_options;    // options whose value is a file
  std::string text_options;    // options whose value is free text
};

std::string join_patterns(const std::set<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += '|';
    out += item;
  }
  return out;
}

CompletionTable completion_table(const Command& root) {
  CompletionTable table;
  std::set<std::string> children;
  std::set<std::string> path_options;
  std::set<std::string> text_options;
  for (const CommandPath& path : all_command_paths(root)) {
    table.paths.emplace_back(path_words(path), candidates_of(path));
    if (path.size() > 1) children.insert(fmt::format("\"{}\"", path_words(path)));
    for (const Arg& arg : path.back()->args) {
      if (arg.is_positional() || arg.is_flag()) continue;
      (arg.type == ValueType::Path ? path_options : text_options).insert("--" + arg.long_name);
    }
  }
  for (const std::string& name : path_options) text_options.erase(name);
  table.child_patterns = join_patterns(children);
  table.path_options = join_patterns(path_options);
  table.text_options = join_patterns(text_options);
  return table;
}

}  // namespace

std::string render_bash_completion(const Command& root) {
  const CompletionTable table = completion_table(root);
  const std::string fn = "_" + root.name;
  std::string out = "# bash completion for " + root.name +
                    "; made at build time from its command tree, do not edit.\n";
  out += fn + "_complete() {\n";
  out += "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  out += "  local cmdpath=" + root.name + " i\n";
  out += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  out += "    case \"$cmdpath ${COMP_WORDS[i]}\" in\n";
  out += "      " + table.child_patterns + ") cmdpath=\"$cmdpath ${COMP_WORDS[i]}\" ;;\n";
  out += "    esac\n  done\n";
  out += "  case \"$prev\" in\n";
  if (!table.path_options.empty())
    out += "    " + table.path_options + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  if (!table.text_options.empty())
    out += "    " + table.text_options + ") COMPREPLY=(); return ;;\n";
  out += "  esac\n  local words=\n  case \"$cmdpath\" in\n";
  for (const auto& [words, candidates] : table.paths)
    out += "    \"" + words + "\") words=\"" + candidates + "\" ;;\n";
  out += "  esac\n";
  out += "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n}\n";
  out += "complete -F " + fn + "_complete " + root.name + "\n";
  return out;
}

std::string render_zsh_completion(const Command& root) {
  const CompletionTable table = completion_table(root);
  const std::string fn = "_" + root.name;
  std::string out = "#compdef " + root.name + "\n# zsh completion for " + root.name +
                    "; made at build time from its command tree, do not edit.\n";
  out += fn + "() {\n";
  out += "  local cmdpath=" + root.name + " i\n";
  out += "  for ((i = 2; i < CURRENT; i++)); do\n";
  out += "    case \"$cmdpath ${words[i]}\" in\n";
  out += "      (" + table.child_patterns + ") cmdpath=\"$cmdpath ${words[i]}\" ;;\n";
  out += "    esac\n  done\n";
  out += "  case \"${words[CURRENT-1]}\" in\n";
  if (!table.path_options.empty()) out += "    (" + table.path_options + ") _files; return ;;\n";
  if (!table.text_options.empty()) out += "    (" + table.text_options + ") return ;;\n";
  out += "  esac\n  local -a candidates\n  case \"$cmdpath\" in\n";
  for (const auto& [words, candidates] : table.paths)
    out += "    (\"" + words + "\") candidates=(" + candidates + ") ;;\n";
  out += "  esac\n  compadd -a candidates\n}\n";
  out += fn + " \"$@\"\n";
  return out;
}

}  // namespace brackwell::docgen
