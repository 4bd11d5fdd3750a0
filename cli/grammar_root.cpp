/*
 * Assembles the full command tree: a root carrying the program name, version and global repository
 * option, with the verbs appended from their own builders. Parsing, help and matching are done
 * elsewhere from the returned value.
 */
#include "cli/grammar.h"

#include "cli/grammar_parts.h"
#include "core/config/config.h"

namespace brackwell {

// With the first setting on, render_usage writes `<COMMAND>` where it would otherwise write
// `[COMMAND]`.
Command require_subcommand(Command group) {
  group.subcommand_required = true;
  group.help_on_bare_call = true;
  return group;
}

namespace {

// The push order is the order in the root help. Each name also needs an entry in verb_matchers, or
// match_cli_args reports the verb as unrecognized.
void add_verb_subcommands(Command& root) {
  root.subcommands.push_back(capabilities_command());
  root.subcommands.push_back(compile_command());
  root.subcommands.push_back(check_command());
  root.subcommands.push_back(config_command());
  root.subcommands.push_back(content_command());
  root.subcommands.push_back(context_command());
  root.subcommands.push_back(registry_command());
  root.subcommands.push_back(index_command());
  root.subcommands.push_back(interface_command());
  root.subcommands.push_back(scope_command());
  root.subcommands.push_back(lint_command());
  root.subcommands.push_back(verify_command());
  root.subcommands.push_back(couple_command());
  root.subcommands.push_back(delta_command());
  root.subcommands.push_back(compact_command());
  root.subcommands.push_back(attest_command());
  root.subcommands.push_back(verify_attestation_command());
}

}  // namespace

Command build_cli_command() {
  Command root;
  root.name = "brackwell";
  root.version = std::string(kRunningVersion);
  root.about = "A typed, hash-verifiable authority ledger over a markdown spec corpus.";
  Arg repo = path_option("repo", "DIR", "Repository root (defaults to the current directory)");
  // Being global makes options_of list it for the commands below the root as well. It is set
  // before the move, since `repo` is not to be used afterwards.
  repo.global = true;
  root.args.push_back(std::move(repo));
  add_verb_subcommands(root);
  return require_subcommand(std::move(root));
}

}  // namespace brackwell
