/*
 * Evaluates one scope against the repository, or compares two scopes with each other. Both read
 * their input as text, parse it into a request, pass it to the core and print JSON or text.
 * Comparison takes no root and loads no configuration, so it depends on its two inputs alone.
 */
#include <string>
#include <vector>

#include "cli/read_answers.h"
#include "cli/runners.h"
#include "core/config/config.h"
#include "core/gates/scope_comparison.h"
#include "core/gates/scope_context.h"
#include "core/gates/scope_inputs.h"
#include "core/support/stdout.h"

namespace brackwell {
namespace {

RunResult run_scope_evaluate(const std::filesystem::path& root,
                             const ScopeVerb::Evaluate& evaluate) {
  bool stdin_taken = false;
  auto text = read_scope_inputs(evaluate.scope, stdin_taken);
  if (!text) return fail(std::move(text.error()));
  // Parsed before the configuration is loaded, so a malformed scope is reported even where the
  // configuration is broken.
  auto request = parse_scope_request(*text);
  if (!request) return fail(std::move(request.error()));
  auto config = load_repo_config(root);
  if (!config) return fail(std::move(config.error()));
  auto evaluation = load_scope_context(*config, root, *request);
  if (!evaluation) return fail(std::move(evaluation.error()));
  if (evaluate.json) return print_read_document(serialize_scope_evaluation(*evaluation));
  print_lines(render_scope_evaluation(*evaluation));
  return 0;
}

RunResult run_scope_compare(const ScopeVerb::Compare& compare) {
  // Refused before standard input is read, so that it cannot hang the run.
  if (compare.a == "-" && compare.b == "-")
    return fail(CommandError::usage("only one of the two scope arguments may read stdin ('-')"));
  // The same flag goes to both reads, so the second can know whether the first used standard
  // input. A flag for each would lose that.
  bool stdin_taken = false;
  auto first_text = read_scope_inputs(compare.a, stdin_taken);
  if (!first_text) return fail(std::move(first_text.error()));
  auto second_text = read_scope_inputs(compare.b, stdin_taken);
  if (!second_text) return fail(std::move(second_text.error()));
  // Both texts are read before either is parsed, so an unreadable second input is reported ahead
  // of a malformed first one.
  auto first = parse_scope_request(*first_text);
  if (!first) return fail(std::move(first.error()));
  auto second = parse_scope_request(*second_text);
  if (!second) return fail(std::move(second.error()));
  auto inputs = prepare_scope_comparison(*first, *second);
  if (!inputs) return fail(std::move(inputs.error()));
  if (compare.json) {
    // The writer is handed the print function and does the output itself, so only its error is
    // left to handle here.
    if (auto written = write_scope_comparison_document(*inputs, print_flush_text); !written)
      return fail(std::move(written.error()));
    return 0;
  }
  write_scope_conflicts_text(*inputs, print_flush_text);
  return 0;
}

}  // namespace

RunResult run_scope_command(const std::filesystem::path& root, const ScopeVerb& verb) {
  if (const auto* evaluate = std::get_if<ScopeVerb::Evaluate>(&verb.value))
    return run_scope_evaluate(root, *evaluate);
  // std::get throws if the verb holds neither of the two alternatives, so a third one needs its
  // own test above.
  return run_scope_compare(std::get<ScopeVerb::Compare>(verb.value));
}

}  // namespace brackwell
