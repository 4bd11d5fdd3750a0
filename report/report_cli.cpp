/*
 * Defines the command line of the report program and runs it. The argument vector is parsed
 * against a freshly built command tree, and the matches go to a dispatcher that fills an options
 * struct for the chosen subcommand and calls its run function, whose return value becomes the exit
 * status. Tree and dispatcher are tied by strings: the ids given to the options are the keys
 * looked up later. Errors come back as values, apart from StdoutFailure, which is thrown and
 * caught at the entry.
 */
#include "report/report_cli.h"

#include <filesystem>
#include <string>
#include <vector>

#include "cli/arg_parser.h"
#include "core/config/config.h"
#include "core/support/stdout.h"
#include "core/support/text.h"
#include "report/cmd_html.h"
#include "report/cmd_sarif.h"

namespace brackwell::report {
namespace {

constexpr const char* kProgramName = "brackwell-report";

Arg path_positional(std::string id, std::string value_name, std::string help) {
  Arg arg;
  arg.id = std::move(id);
  arg.value_name = std::move(value_name);
  arg.type = ValueType::Path;
  arg.help = std::move(help);
  return arg;
}

Command html_command() {
  Command html;
  html.name = "html";
  html.args = {
      path_option("out", "DIR",
                  "Directory the site is written to. Written beside it and renamed into place; "
                  "an existing non-empty directory the report did not write is refused")
          .mark_required(),
      text_option("source_url", "TEMPLATE",
                  "Link claimed files and lines to a forge, e.g. "
                  "`https://host/{commit}/{path}#L{first}-L{last}`. Without it they link to the "
                  "file's path in the repository"),
  };
  html.about =
      "Write a static HTML site of the committed registry and index: an overview, a page per "
      "spec and per package, traceability matrices (also as CSV) and the relation graph";
  // Begins with the short text, so html.about has to be set before this.
  html.long_about =
      html.about +
      ".\n\nReads the committed registry and codebase index and runs `check`'s freshness in "
      "memory; a stale registry or index is said on every page. Writes nothing but the site. The "
      "site is self-contained (no network, no external fonts or scripts) and the same repository "
      "gives the same bytes.\n\n`--source-url` fills `{commit}`, `{path}`, `{first}` and "
      "`{last}`; for a claim without lines the template's `#` fragment is left out. Only an "
      "`https://` "
      "or `http://` template is taken.";
  return html;
}

Command sarif_command() {
  Command sarif;
  sarif.name = "sarif";
  sarif.args = {
      revision_option(
          "base", "BASE",
          "The couple run's base ref: a couple violation's changed lines that its owners "
          "hold become its regions"),
      revision_option("head", "HEAD",
                      "The couple run's head ref (default: HEAD; only with --base)"),
      text_option("rules_url", "TEMPLATE",
                  "Give each rule a link to its documentation, e.g. "
                  "`https://host/repo/blob/main/docs/rules.md#{anchor}`; `{rule}` is the code "
                  "(C-001), `{anchor}` its heading's anchor (c-001)"),
      path_positional("file", "FILE",
                      "The `--json` verdict of `couple`, `compile` or `lint` (default: standard "
                      "input)"),
  };
  sarif.about =
      "Write a gate's JSON verdict as SARIF 2.1.0 on stdout: one result per violation or finding, "
      "located in the file (and lines) it names";
  return sarif;
}

int report_failure(const CommandError& error) {
  print_error_line(render_report_error(error));
  return exit_code(error);
}

// Takes the repo option if given, else the working directory. The error_code overload does not
// throw; if the directory cannot be read, the relative path "." stands in for it.
std::filesystem::path repository_root(const ArgMatches& matches) {
  if (auto repo = matches.get_one("repo")) return *repo;
  std::error_code ec;
  std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) return ".";
  return current;
}

// Relies on the tree's subcommand_required: the subcommand and its name are dereferenced with no
// test. Any name but html runs as sarif, so a new subcommand needs its own branch here.
int dispatch(const ArgMatches& root) {
  const ArgMatches& sub = *root.subcommand;
  std::filesystem::path repo = repository_root(root);
  if (*root.subcommand_name == "html") {
    // The site is read from the ledger, so the ledger's pinned version holds.
    if (auto config = load_repo_config(repo)) {
      // Comes before run_html, so a version mismatch returns an error status with no site begun.
      // When the config does not load, this check is skipped and run_html is still called.
      if (auto pinned = check_required_version(*config, kRunningVersion); !pinned) {
        return report_failure(pinned.error());
      }
    }
    HtmlOptions options;
    options.repo = repo;
    // Dereferenced without a test because the option is marked required; source_url below is
    // passed on as it comes, set or not.
    options.out = *sub.get_one("out");
    options.source_url = sub.get_one("source_url");
    return run_html(options);
  }
  SarifOptions options;
  options.repo = repo;
  options.base = sub.get_one("base");
  options.head = sub.get_one("head");
  options.rules_url = sub.get_one("rules_url");
  if (auto file = sub.get_one("file")) options.input = *file;
  return run_sarif(options);
}

}  // namespace

Command build_report_command() {
  Command root;
  root.name = kProgramName;
  root.version = std::string(kRunningVersion);
  root.about =
      "Reports over a brackwell ledger: an HTML site people can read, and SARIF where reviewers "
      "look.";
  Arg repo = path_option("repo", "DIR", "Repository root (defaults to the current directory)");
  // dispatch reads this option from the root's matches, whichever subcommand runs.
  repo.global = true;
  root.args.push_back(std::move(repo));
  root.subcommands.push_back(html_command());
  root.subcommands.push_back(sarif_command());
  root.subcommand_required = true;
  root.help_on_bare_call = true;
  return root;
}

std::string render_report_error(const CommandError& error) {
  return std::string(kProgramName) + ": " +
         escape_control_characters_by_line(format_command_error(error));
}

int run_report_cli(int argc, char** argv) {
  // Covers parsing and its messages as well as the commands, so a StdoutFailure from either
  // becomes an exit status. Other exceptions pass through.
  try {
    // Leaves out the program's name. With argc at 0 there is none to skip, and the range is empty
    // instead of running backwards.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Command tree = build_report_command();
    auto matches = parse_args(tree, args);
    if (!matches) {
      print_parse_message(matches.error());
      return matches.error().exit_status();
    }
    return dispatch(*matches);
  } catch (const StdoutFailure& failure) {
    return stdout_failure_status(failure);
  }
}

}  // namespace brackwell::report
