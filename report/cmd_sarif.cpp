/*
 * Turns a JSON verdict, from a file or standard input, into a SARIF log on standard output.
 * run_sarif checks the options first, then reads and parses the verdict, then gathers in
 * SarifPlaces what the log needs besides it: owned line regions and head texts for a couple
 * verdict with a base, and the specs directory when a finding has no better location. The log is
 * rendered whole before it is printed, so a failure on the way leaves only error lines and a
 * nonzero exit code.
 */
#include "report/cmd_sarif.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/config/config.h"
#include "core/git/show_file.h"
#include "core/report/couple_regions.h"
#include "core/report/verdict_reader.h"
#include "core/support/file_text.h"
#include "core/support/json_write.h"
#include "core/support/stdout.h"
#include "report/report_cli.h"
#include "report/sarif_writer.h"
#include "report/source_links.h"

namespace brackwell::report {
namespace {

// Also returned when the options are refused, before a verdict is read.
constexpr int kUnreadableVerdict = 3;

constexpr std::string_view kRulePlaceholders[] = {"{rule}", "{anchor}"};

int refuse_verdict(std::string_view source, std::string_view why) {
  print_error_line(render_report_error(
      CommandError::usage(fmt::format("cannot read the verdict {}: {}", source, why))));
  return kUnreadableVerdict;
}

// Holds either text or why: read_verdict_input sets exactly one of them, and run_sarif tests text
// to tell which.
struct VerdictText {
  std::string source;  // how errors name it
  std::optional<std::string> text;
  std::string why;  // when text is absent
};

VerdictText read_verdict_input(const std::optional<std::filesystem::path>& input) {
  VerdictText out;
  out.source = input ? input->string() : std::string("on standard input");
  auto read = input ? read_utf8_file_text_within(*input, kMaxVerdictBytes)
                    : read_utf8_stdin_within(kMaxVerdictBytes);
  // Three outcomes: a failed read carries its own error, a read that succeeds without text means
  // the input passed the byte limit, and otherwise the text is moved out.
  if (!read) {
    out.why = read.error();
  } else if (!read->text) {
    out.why = fmt::format("it is larger than {} bytes, the most {} may hold", kMaxVerdictBytes,
                          kVerdictDocument);
  } else {
    out.text = std::move(read->text);
  }
  return out;
}

// Prints the error and then the remedy on a line of its own; the exit code comes from the error,
// unlike refuse_verdict with its fixed 3.
int report_failure(const CommandError& error, std::string_view remedy) {
  print_error_line(render_report_error(error));
  print_error_line(fmt::format("brackwell-report: {}", remedy));
  return exit_code(error);
}

// True when the verdict names no spec path and some finding has owners but no path. Only then is
// the configuration loaded, so other verdicts do not depend on it.
bool needs_specs_dir(const ReadVerdict& verdict) {
  if (verdict.spec_path && !verdict.spec_path->empty()) return false;
  for (const VerdictFinding& f : verdict.findings)
    if (!f.violation.path && !f.violation.owners.empty()) return true;
  return false;
}

}  // namespace

int run_sarif(const SarifOptions& options) {
  if (options.head && !options.base) {
    print_error_line(render_report_error(CommandError::usage(
        "--head needs --base: couple violations are placed on the lines of the change "
        "base...head, as `couple --base BASE --head HEAD` judged it")));
    return kUnreadableVerdict;
  }
  if (options.rules_url) {
    const UrlTemplateRule rule{
        .option = "--rules-url",
        .placeholders = kRulePlaceholders,
        .needs = kRulePlaceholders,
        .needs_why = "the template must say which rule a link is for",
        .scheme_hint = "give the URL of the rules' documentation, e.g. docs/rules.md on the forge"};
    if (auto fault = url_template_fault(*options.rules_url, rule)) {
      print_error_line(render_report_error(*fault));
      return kUnreadableVerdict;
    }
  }
  VerdictText input = read_verdict_input(options.input);
  if (!input.text) return refuse_verdict(input.source, input.why);
  ReadResult<ReadVerdict> verdict = read_verdict_text(*input.text);
  if (!verdict.ok()) return refuse_verdict(input.source, verdict.error());

  SarifPlaces places;
  places.rules_url = options.rules_url;
  // A base given with another verb's verdict is ignored here: only couple findings are placed on
  // changed lines, and only those with both a path and owners are asked about.
  if (options.base && verdict->verb == "couple") {
    std::vector<OwnedRegionQuery> queries;
    for (const VerdictFinding& f : verdict->findings)
      if (f.violation.path && !f.violation.owners.empty())
        queries.push_back({*f.violation.path, f.violation.owners});
    // With nothing to place, the repository is not queried, so an unusable base cannot fail the
    // run.
    if (!queries.empty()) {
      auto regions =
          couple_owned_regions(options.repo, *options.base, options.head.value_or("HEAD"), queries);
      if (!regions) {
        return report_failure(regions.error(),
                              "the couple violations could not be placed on their lines; run "
                              "without --base to locate them at their files");
      }
      places.regions = std::move(*regions);
      // The fingerprints read the lines from the head revision, as committed.
      const std::string head = options.head.value_or("HEAD");
      // Runs over the regions just stored, so each placed path gets an entry. A path that cannot
      // be shown at head gets an empty text instead of ending the run.
      for (const auto& [path, placed] : places.regions)
        places.head_texts.emplace(path, git_show_file(options.repo, head, path).value_or(""));
    }
  }
  if (needs_specs_dir(*verdict)) {
    // Without a readable configuration such findings lie at brackwell.toml.
    if (auto config = load_repo_config(options.repo)) places.specs_dir = config->layout.specs_dir;
  }
  auto text = render_pretty_json(build_sarif_log(*verdict, places));
  if (!text) return report_failure(text.error(), "the SARIF log could not be written");
  print_flush_text(*text);
  return 0;
}

}  // namespace brackwell::report
