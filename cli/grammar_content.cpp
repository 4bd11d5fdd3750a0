/*
 * Declares the content, context and interface verbs, which do their work through a single sub-verb
 * each. A verb's builder names the parent, passes it by value through its add function to gain the
 * sub-verb, then through require_subcommand, and sets the about text last. Content and context
 * take their sub-verbs from one shared helper, so a change to its arguments affects both.
 */
#include "cli/grammar_parts.h"

namespace brackwell {

namespace {

// `content select` and `context packet` share their shape and differ in texts.
Command snapshot_subcommand(std::string name, std::string about, std::string request_help,
                            std::string repository_help, std::string json_help) {
  Command sub;
  sub.name = std::move(name);
  // request, repository and json must be given, json included although it is a flag. revision
  // stays optional because leaving it out has its own meaning: the clean working tree at HEAD. As
  // a revision option it refuses an empty value, so an unset shell variable is not taken for that
  // case.
  sub.args = {
      path_option("request", "FILE", std::move(request_help)).mark_required(),
      text_option("repository", "REPOSITORY", std::move(repository_help)).mark_required(),
      revision_option("revision", "REVISION",
                      "Commit-ish to export. Omit to bind the clean working tree at HEAD"),
      flag("json", std::move(json_help)).mark_required(),
  };
  sub.about = std::move(about);
  return sub;
}

}  // namespace

Command add_content_subcommands(Command content) {
  // The five strings are positional and all of one type, so swapping two would still compile:
  // name, about, then the help for request, repository and json.
  content.subcommands.push_back(snapshot_subcommand(
      "select", "Select bounded content from HEAD or one exact exported revision",
      "JSON content request document", "Opaque repository identity carried into the response",
      "Emit the canonical read document"));
  return content;
}

Command add_context_subcommands(Command context) {
  context.subcommands.push_back(snapshot_subcommand(
      "packet", "Assemble one bounded context packet from HEAD or one exported revision",
      "JSON context-packet request document", "Opaque repository identity carried into the packet",
      "Emit the canonical packet document"));
  return context;
}

Command add_interface_subcommands(Command interface) {
  Command verify;
  verify.name = "verify";
  // The id stays exports, while the override makes the user type --export once per corpus. Without
  // it the derived name would be --exports, which the help texts do not use. find_arg therefore
  // needs exports and find_option needs export.
  verify.args = {
      text_option("exports", "CORPUS=DIR",
                  "`<corpus>=<dir>`: a local directory the caller asserts is that corpus's "
                  "repository root. Repeat once per corpus")
          .with_long_name("export")
          .mark_repeatable(),
      text_option("spec", "ID",
                  "Check only the references this spec declares. Accepts the short id (`110`)"),
      flag("json", "Emit the report as a read document on stdout (spec 074)"),
  };
  verify.about =
      "Recompute every declared interface reference (spec 110) against local checkouts of the "
      "cited corpora. Exit 0 when every checked reference is `current` or `sections-current`, 1 "
      "when any is `stale`, `missing` or `unverified`, and 1 when the committed registry is "
      "stale (spec 132)";
  // Reads verify.about, so the short text has to be assigned first.
  verify.long_about = verify.about +
                      ".\n\nReads only the directories named by `--export`; fetches nothing and "
                      "writes nothing. A corpus with no `--export` is `unverified`, which "
                      "refuses: a citation nobody could check did not hold.";
  interface.subcommands.push_back(std::move(verify));
  return interface;
}

Command content_command() {
  Command content;
  content.name = "content";
  // The inner call runs first, so require_subcommand receives a command that already holds select.
  content = require_subcommand(add_content_subcommands(std::move(content)));
  content.about = "Select bounded text from one clean repository snapshot";
  return content;
}

Command context_command() {
  Command context;
  context.name = "context";
  context = require_subcommand(add_context_subcommands(std::move(context)));
  context.about = "Assemble one bounded context packet from one clean repository snapshot";
  return context;
}

Command interface_command() {
  Command interface;
  interface.name = "interface";
  // Same order as for content: verify is appended before the parent goes to require_subcommand.
  interface = require_subcommand(add_interface_subcommands(std::move(interface)));
  interface.about =
      "Cross-corpus interface references (spec 110): recompute each declared pin against a "
      "local checkout of the cited corpus. Reads only; fetches nothing";
  return interface;
}

}  // namespace brackwell
